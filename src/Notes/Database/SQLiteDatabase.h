// The one layer through which every store talks to SQLite. One object owns one
// connection to one file, opened with fixed flags and pragmas. Compiled statements are
// kept by their SQL text and handed out again once reset and unbound, so a statement run
// for every row of a large write is compiled once; nothing that points into SQLite memory
// escapes an operation. No transactions (see WriteTransaction.h), no pool. Use one object
// from one thread at a time.
// Every failure throws SQLiteError; a closed connection fails with 21 "database is closed".
#pragma once

#include "Notes/Database/SQLValue.h"
#include "Notes/Database/SQLiteError.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vantel {

class SQLiteDatabase {
public:
    // The current result row of a statement being stepped; valid only during one
    // call of a row mapper.
    class Row {
    public:
        std::optional<QString> text(int column) const;  // invalid UTF-8 becomes U+FFFD
        std::optional<QByteArray> blob(int column) const;
        // The stored bytes of a text or blob without a copy, valid until the next row.
        QByteArrayView bytes(int column) const;
        std::int64_t integer(int column) const;  // NULL reads as 0
        std::optional<std::int64_t> int64(int column) const;
        bool isNull(int column) const;

    private:
        friend class SQLiteDatabase;
        explicit Row(sqlite3_stmt* statement) : statement_(statement) {}
        sqlite3_stmt* statement_;
    };

    // How long a statement waits for another connection's lock before it fails.
    static constexpr int busyTimeoutMilliseconds = 2000;

    // Opens (read-write creates a missing file; read-only never does). Throws SQLiteError.
    SQLiteDatabase(const QString& path, bool readOnly = false);
    ~SQLiteDatabase();
    SQLiteDatabase(const SQLiteDatabase&) = delete;
    SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;

    const QString& path() const { return path_; }
    bool isOpen() const { return handle_ != nullptr; }

    // Runs a text of one or more statements, without binds or rows.
    void exec(const QString& sql);

    // Compiles the first statement of `sql`, binds `values` at positions 1, 2, ...,
    // and maps every row in order. A mapper that throws stops the query: its error
    // propagates unchanged and no partial result is returned.
    template <typename Mapper>
    auto query(const QString& sql, const SQLValues& values, Mapper&& mapper)
        -> std::vector<std::invoke_result_t<Mapper&, const Row&>> {
        std::vector<std::invoke_result_t<Mapper&, const Row&>> rows;
        forEachRow(sql, values, [&](const Row& row) { rows.push_back(mapper(row)); });
        return rows;
    }

    // Steps the first statement to its end; returns the connection's change count.
    std::int64_t run(const QString& sql, const SQLValues& values = {});

    // Column 0 of the first row; absent with no row or a NULL there.
    std::optional<std::int64_t> scalarInt(const QString& sql, const SQLValues& values = {});

    // Rows of "PRAGMA foreign_key_check" over the whole database.
    std::int64_t foreignKeyViolations();

    // "PRAGMA wal_checkpoint(TRUNCATE)": true only when it completed. False, without
    // throwing, when another connection keeps it from completing.
    bool checkpointTruncate();
    // The same checkpoint without waiting on anyone: with a reader or writer in the log it
    // copies what it can and leaves the log for a later commit to truncate.
    bool checkpointWithoutWaiting();

    // Closes the connection (deferred close); a second call does nothing.
    void close();

    // Reads the file through a mapping of up to `bytes` of it (the library caps it), so a
    // page the cache does not hold costs no copy. 0 reads through the cache alone.
    void mapFile(std::int64_t bytes);
    // Gives back the pages the connection's cache holds unused, and the mapping's pages; later
    // reads take them from the file again.
    void releaseCache();
    // Gives back the mapping's pages alone (they count as the process's memory once read);
    // the next read maps the file again.
    void releaseMapping();
    // Bytes the connection's page cache holds now.
    std::int64_t cacheBytes() const;

    // The raw handle, for registering functions or collations on this connection.
    sqlite3* handle() const { return handle_; }

    // Finalizes every kept statement; the next use of each compiles it again.
    void clearStatementCache();
    std::size_t cachedStatements() const { return std::size_t(cache_.size()); }

    // Statements kept at most; beyond, the cache starts over.
    static constexpr qsizetype statementCacheLimit = 128;

private:
    class Checkout;
    sqlite3_stmt* prepare(const QString& sql, const SQLValues& values);
    sqlite3_stmt* compile(const QString& sql);
    void giveBack(const QString& sql, sqlite3_stmt* statement, bool reusable);
    void forEachRow(const QString& sql, const SQLValues& values, const std::function<void(const Row&)>& body);
    [[noreturn]] void failWithConnectionError(int code);

    sqlite3* handle_ = nullptr;
    QString path_;
    std::int64_t mappedBytes_ = 0;
    // Statements not in use, by SQL text. One in use is taken out, so a nested run of the
    // same text compiles its own.
    QHash<QString, sqlite3_stmt*> cache_;
};

}  // namespace vantel
