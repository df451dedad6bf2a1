// Compiled statements of one connection, kept by their SQL text for the next use: the
// search cache's reads after another connection's commit (the log, the touched rows, their
// places) and each search's own ran a dozen statements, and compiling them cost more than
// stepping them. A statement taken is off the shelf until given back, so two in use at once
// never share one. Finalize them (clear) before the connection closes.
#pragma once

#include <sqlite3.h>

#include <string>
#include <unordered_map>

namespace vantel {

class StatementShelf {
public:
    StatementShelf() = default;
    ~StatementShelf() { clear(); }
    StatementShelf(const StatementShelf&) = delete;
    StatementShelf& operator=(const StatementShelf&) = delete;

    // A kept statement of `sql` on `db`, else null (the caller compiles one). Another
    // connection than the kept ones' finalizes those first.
    sqlite3_stmt* take(sqlite3* db, const std::string& sql) {
        if (db != db_) {
            clear();
            db_ = db;
        }
        const auto kept = kept_.find(sql);
        if (kept == kept_.end()) return nullptr;
        sqlite3_stmt* statement = kept->second;
        kept_.erase(kept);
        return statement;
    }
    // Keeps a statement of `db` reset and unbound; a second of the same text is finalized.
    void giveBack(sqlite3* db, const std::string& sql, sqlite3_stmt* statement) {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        if (db != db_ || !kept_.emplace(sql, statement).second) sqlite3_finalize(statement);
    }
    void clear() {
        for (const auto& [sql, statement] : kept_) sqlite3_finalize(statement);
        kept_.clear();
        db_ = nullptr;
    }

private:
    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> kept_;
};

}  // namespace vantel
