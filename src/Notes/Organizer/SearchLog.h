// What the search copy and the search cache share: statements stepped on the raw connection
// (they want the stored UTF-8 bytes, not texts converted to UTF-16 and back), and the reading
// of `search_log`, where every connection's writes leave the ids of what searches match.
#pragma once

#include "Notes/Database/SQLiteDatabase.h"
#include "Notes/Database/WriteWatch.h"
#include "Notes/Organizer/StatementShelf.h"

#include <QByteArray>

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantel {

class RawStatement {
public:
    RawStatement(sqlite3* db, const char* sql);
    // Taken from `shelf` when it keeps one, and given back to it at the end.
    RawStatement(StatementShelf& shelf, sqlite3* db, const char* sql);
    ~RawStatement();
    RawStatement(const RawStatement&) = delete;
    RawStatement& operator=(const RawStatement&) = delete;

    // Binding resets the statement first.
    void bind(int index, const QByteArray& text);
    void bind(int index, std::int64_t value);
    bool step();
    void reset() { sqlite3_reset(statement_); }
    bool isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
    sqlite3_stmt* handle() const { return statement_; }
    bool isInteger(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_INTEGER; }
    std::int64_t int64(int column) const { return sqlite3_column_int64(statement_, column); }
    // Valid until the next step.
    std::string_view view(int column) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return text ? std::string_view(text, std::size_t(sqlite3_column_bytes(statement_, column)))
                    : std::string_view();
    }
    QByteArray bytes(int column) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        const int length = sqlite3_column_bytes(statement_, column);
        return text ? QByteArray(text, length) : QByteArray("");
    }

private:
    [[noreturn]] void fail(int code) const;
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
    StatementShelf* shelf_ = nullptr;
    std::string sql_;  // with a shelf
};

// The last row of the search log in the current read; none without a log.
std::optional<std::int64_t> searchLogEnd(sqlite3* db, StatementShelf* shelf = nullptr);

// Adds the ids logged after row `after` to `into`; false when the log no longer holds every
// row after it (pruned, or started over), when there is no log, or when more than `most`
// ids of one kind were logged.
bool readSearchLog(sqlite3* db, std::int64_t after, TouchedRows& into, std::size_t most,
                   StatementShelf* shelf = nullptr);

}  // namespace vantel
