/*
 * Runs SQL straight on a SQLite connection and uses it to learn which ids were logged after a
 * given row. A RawStatement owns one compiled statement from construction to destruction, either
 * compiling it or borrowing it from a StatementShelf, and turns SQLite errors into SQLiteError.
 * readSearchLog first checks the two ends of the log for lost rows and only then gathers the ids,
 * so on false a caller cannot take `into` as complete.
 */
#include "Notes/Organizer/SearchLog.h"

#include <QSet>

#include <memory>

namespace vantel {

RawStatement::RawStatement(sqlite3* db, const char* sql) : db_(db) {
    if (const int code = sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr); code != SQLITE_OK) fail(code);
}

RawStatement::RawStatement(StatementShelf& shelf, sqlite3* db, const char* sql) : db_(db), sql_(sql) {
    statement_ = shelf.take(db, sql_);
    if (!statement_)
        if (const int code = sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr); code != SQLITE_OK)
            fail(code);
    shelf_ = &shelf;
}

RawStatement::~RawStatement() {
    if (shelf_)
        shelf_->giveBack(db_, sql_, statement_);
    else
        sqlite3_finalize(statement_);
}

void RawStatement::bind(int index, const QByteArray& text) {
    // SQLite refuses to bind to a statement that has been stepped and not reset.
    sqlite3_reset(statement_);
    if (const int code =
            sqlite3_bind_text(statement_, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        code != SQLITE_OK)
        fail(code);
}

void RawStatement::bind(int index, std::int64_t value) {
    sqlite3_reset(statement_);
    if (const int code = sqlite3_bind_int64(statement_, index, value); code != SQLITE_OK) fail(code);
}

bool RawStatement::step() {
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW) return true;
    if (code != SQLITE_DONE) fail(code);
    return false;
}

// Must come straight after the failed call, since sqlite3_errmsg tells of the connection's latest
// one.
void RawStatement::fail(int code) const {
    throw SQLiteError(code, QString::fromUtf8(sqlite3_errmsg(db_)));
}

std::optional<std::int64_t> searchLogEnd(sqlite3* db, StatementShelf* shelf) {
    constexpr const char* sql = "SELECT max(seq) FROM search_log";
    sqlite3_stmt* statement = shelf ? shelf->take(db, sql) : nullptr;
    if (!statement && sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return std::nullopt;
    std::optional<std::int64_t> end;
    // Empty: 0 (a NULL reads as 0).
    if (sqlite3_step(statement) == SQLITE_ROW) end = sqlite3_column_int64(statement, 0);
    if (shelf)
        shelf->giveBack(db, sql, statement);
    else
        sqlite3_finalize(statement);
    return end;
}

bool readSearchLog(sqlite3* db, std::int64_t after, TouchedRows& into, std::size_t most,
                   StatementShelf* shelf) {
    const auto statement = [&](const char* sql) {
        return shelf ? std::make_unique<RawStatement>(*shelf, db, sql)
                     : std::make_unique<RawStatement>(db, sql);
    };
    {
        // Apart: SQLite looks up a lone min() or max() in the key, where both together scan.
        const auto first = statement("SELECT min(seq) FROM search_log");
        const auto last = statement("SELECT max(seq) FROM search_log");
        if (!first->step() || !last->step()) return false;
        if (first->isNull(0)) {
            // Empty: nothing logged since `after`, unless the log started over.
            const auto sequence = statement("SELECT seq FROM sqlite_sequence WHERE name = 'search_log'");
            // The sequence outlives deleted rows: at 50 with `after` 40, rows 41 to 50 are gone
            // unread, so the answer is false; at 40, or with no sequence row, nothing was missed.
            return !sequence->step() || sequence->int64(0) <= after;
        }
        // With `after` 10 the log must begin at 11 or lower, since a first row of 12 means 11 was
        // dropped; a last row of 9 means the numbering began again.
        if (first->int64(0) > after + 1 || last->int64(0) < after) return false;
    }
    const auto owned = statement("SELECT kind, ref FROM search_log WHERE seq > ?");
    RawStatement& rows = *owned;
    rows.bind(1, after);
    // Ids may repeat in the log but count once here, and gathering them apart leaves `into`
    // untouched when one kind passes the limit.
    TouchedRows logged;
    while (rows.step()) {
        const std::int64_t kind = rows.int64(0);
        QSet<QByteArray>& set = kind == 0 ? logged.emails : kind == 1 ? logged.threads : logged.tags;
        set.insert(rows.bytes(1));
        if (std::size_t(set.size()) > most) return false;
    }
    into.add(logged);
    return !into.overflow;
}

}  // namespace vantel
