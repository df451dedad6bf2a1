/*
 * Compiles one SQL text for repeated use: bind the positions, call run, then bind again for the
 * next row. run resets the statement and clears its bindings on success and on failure, so no
 * value carries over to the next row and a position left unbound is NULL. The statement is private
 * to the object and does not enter the connection's cache.
 */
#include "Notes/Database/SQLiteStatement.h"

#include <sqlite3.h>

namespace vantel {

namespace {

QString statementErrorMessage(sqlite3* handle) {
    return QString::fromUtf8(sqlite3_errmsg(handle));
}

}  // namespace

SQLiteStatement::SQLiteStatement(SQLiteDatabase& db, const char* sql) : db_(db.handle()) {
    if (db_ == nullptr) throw SQLiteError::closed();
    const int result = sqlite3_prepare_v2(db_, sql, -1, &statement_, nullptr);
    // The destructor will not run after this throw, and need not: a failed prepare leaves no
    // statement behind.
    if (result != SQLITE_OK) throw SQLiteError(result, statementErrorMessage(db_));
    if (statement_ == nullptr) throw SQLiteError(0, statementErrorMessage(db_));  // only blanks or comments
}

SQLiteStatement::~SQLiteStatement() {
    sqlite3_finalize(statement_);
}

// A failed bind throws but leaves the earlier bindings in place until the next run clears them.
void SQLiteStatement::check(int code) {
    if (code != SQLITE_OK) throw SQLiteError(code, statementErrorMessage(db_));
}

void SQLiteStatement::bindText(int position, std::string_view utf8) {
    // A null pointer would bind NULL; the empty text must stay ''.
    check(utf8.empty()
              ? sqlite3_bind_text(statement_, position, "", 0, SQLITE_STATIC)
              : sqlite3_bind_text64(statement_, position, utf8.data(),
                                    static_cast<sqlite3_uint64>(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8));
}

void SQLiteStatement::bindBlob(int position, const QByteArray& bytes) {
    check(bytes.isEmpty() ? sqlite3_bind_zeroblob(statement_, position, 0)
                          : sqlite3_bind_blob64(statement_, position, bytes.constData(),
                                                static_cast<sqlite3_uint64>(bytes.size()), SQLITE_TRANSIENT));
}

void SQLiteStatement::bindInt(int position, std::int64_t value) {
    check(sqlite3_bind_int64(statement_, position, value));
}

void SQLiteStatement::bindNull(int position) {
    check(sqlite3_bind_null(statement_, position));
}

std::int64_t SQLiteStatement::run() {
    // Result rows, such as those of a RETURNING clause, are stepped over and dropped.
    int result = sqlite3_step(statement_);
    while (result == SQLITE_ROW) result = sqlite3_step(statement_);
    if (result != SQLITE_DONE) {
        // The message is copied before the reset, which could change what the connection reports.
        const SQLiteError error(result, statementErrorMessage(db_));
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
        throw error;
    }
    const std::int64_t changes = sqlite3_changes64(db_);
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
    return changes;
}

}  // namespace vantel
