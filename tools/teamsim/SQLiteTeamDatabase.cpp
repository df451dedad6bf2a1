/*
 * Keeps the team data in an SQLite file behind the TeamDatabase interface. Opening it first brings
 * the tables up to date, one migration at a time, so later calls find the current schema. After
 * that the methods pass statements on to a single SQLiteDatabase, and rows come back through a
 * small adapter. Callers group statements themselves with begin, then commit or rollback.
 */
#include "SQLiteTeamDatabase.h"

#include "Notes/Database/SQLiteDatabase.h"

namespace vantel {

namespace {

// Each entry brings a file from the version before it to its own; user_version counts them.
const char* const migrations[] = {
    R"(
CREATE TABLE codes (email TEXT NOT NULL, code_hash TEXT NOT NULL, made_at INTEGER NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0);
CREATE TABLE throttle (kind TEXT NOT NULL, key TEXT NOT NULL, at INTEGER NOT NULL);
CREATE INDEX throttle_by_key ON throttle (kind, key, at);
CREATE TABLE outbox (id INTEGER PRIMARY KEY AUTOINCREMENT, email TEXT NOT NULL, kind TEXT NOT NULL,
  code TEXT, made_at INTEGER NOT NULL);
CREATE TABLE accounts (id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE);
CREATE TABLE devices (id TEXT PRIMARY KEY, account_id TEXT NOT NULL, public_key TEXT NOT NULL,
  app_version TEXT);
CREATE TABLE sessions (token_hash TEXT PRIMARY KEY, account_id TEXT NOT NULL, device_id TEXT NOT NULL);
CREATE TABLE teams (id TEXT PRIMARY KEY, name_sealed TEXT NOT NULL, generation INTEGER NOT NULL,
  email_domain TEXT, rotation_due INTEGER NOT NULL DEFAULT 0, last_seq INTEGER NOT NULL DEFAULT 0,
  bytes_used INTEGER NOT NULL DEFAULT 0);
CREATE TABLE members (team_id TEXT NOT NULL, account_id TEXT NOT NULL, role TEXT NOT NULL,
  PRIMARY KEY (team_id, account_id));
CREATE TABLE wraps (team_id TEXT NOT NULL, device_id TEXT NOT NULL, generation INTEGER NOT NULL,
  wrapped TEXT NOT NULL, PRIMARY KEY (team_id, device_id, generation));
CREATE TABLE links (team_id TEXT NOT NULL, generation INTEGER NOT NULL, previous TEXT NOT NULL,
  PRIMARY KEY (team_id, generation));
CREATE TABLE approvals (team_id TEXT NOT NULL, device_id TEXT NOT NULL, generation INTEGER NOT NULL,
  sealed TEXT NOT NULL, PRIMARY KEY (team_id, device_id, generation));
CREATE TABLE own_records (team_id TEXT NOT NULL, account_id TEXT NOT NULL, sealed TEXT NOT NULL,
  PRIMARY KEY (team_id, account_id));
CREATE TABLE proofs (team_id TEXT NOT NULL, device_id TEXT NOT NULL, proof TEXT NOT NULL,
  PRIMARY KEY (team_id, device_id));
CREATE TABLE events (id INTEGER PRIMARY KEY AUTOINCREMENT, team_id TEXT NOT NULL, at INTEGER NOT NULL,
  kind TEXT NOT NULL, actor TEXT, target TEXT, detail TEXT);
CREATE TABLE changes (team_id TEXT NOT NULL, seq INTEGER NOT NULL, device_id TEXT NOT NULL,
  account_id TEXT NOT NULL, generation INTEGER NOT NULL, sealed TEXT NOT NULL, at INTEGER NOT NULL,
  batch_key TEXT NOT NULL, PRIMARY KEY (team_id, seq));
CREATE TABLE invites (id TEXT PRIMARY KEY, team_id TEXT NOT NULL, email TEXT NOT NULL,
  sealed TEXT, invited_at INTEGER NOT NULL, accepted INTEGER NOT NULL DEFAULT 0);
CREATE INDEX changes_by_batch ON changes (team_id, batch_key);
)",
};

// Shows an SQLiteDatabase row as a TeamDatabase row. It holds a reference, not a copy, so it may
// be used only while the row it wraps is current.
class SQLiteRow : public TeamDatabase::Row {
public:
    explicit SQLiteRow(const SQLiteDatabase::Row& row) : row_(row) {}
    std::optional<QString> text(int column) const override { return row_.text(column); }
    std::int64_t integer(int column) const override { return row_.integer(column); }

private:
    const SQLiteDatabase::Row& row_;
};

}  // namespace

SQLiteTeamDatabase::SQLiteTeamDatabase(const QString& path)
    : database_(std::make_unique<SQLiteDatabase>(path)) {
    // SQLite reports 0 for a new file, so every migration runs on it.
    const std::int64_t version = database_->scalarInt(QStringLiteral("PRAGMA user_version")).value_or(0);
    const auto known = static_cast<std::int64_t>(std::size(migrations));
    // The version is also the index of the next entry to run. With one entry, a new file goes from
    // 0 to 1, and at the next opening the loop has nothing to do. New entries therefore belong at
    // the end: a change to an entry already applied would never reach existing files.
    for (std::int64_t next = version; next < known; ++next) {
        database_->exec(QStringLiteral("BEGIN IMMEDIATE"));
        try {
            database_->exec(QString::fromLatin1(migrations[next]));
            database_->exec(QStringLiteral("PRAGMA user_version = %1").arg(next + 1));
            database_->exec(QStringLiteral("COMMIT"));
        } catch (...) {
            // Undoes only the migration that failed; those committed before it stay, and the next
            // opening resumes from there. The exception goes on, so no object is made on a
            // half-updated file.
            database_->exec(QStringLiteral("ROLLBACK"));
            throw;
        }
    }
}

// Defined here, where SQLiteDatabase is a complete type, as unique_ptr needs that to delete it.
SQLiteTeamDatabase::~SQLiteTeamDatabase() = default;

// The adapter is a temporary made for each row, so `body` must take out the values it wants and
// keep no reference to the row.
void SQLiteTeamDatabase::forEachRow(const QString& sql, const SQLValues& values,
                                    const std::function<void(const Row&)>& body) {
    database_->query(sql, values, [&](const SQLiteDatabase::Row& row) {
        body(SQLiteRow(row));
        return 0;
    });
}

std::int64_t SQLiteTeamDatabase::run(const QString& sql, const SQLValues& values) {
    return database_->run(sql, values);
}

// IMMEDIATE takes the write lock at the start, so a transaction that reads first can't fail later
// when it turns to writing. SQLite doesn't nest these: each begin needs its commit or rollback
// before the next.
void SQLiteTeamDatabase::begin() { database_->exec(QStringLiteral("BEGIN IMMEDIATE")); }
void SQLiteTeamDatabase::commit() { database_->exec(QStringLiteral("COMMIT")); }
void SQLiteTeamDatabase::rollback() { database_->exec(QStringLiteral("ROLLBACK")); }

}  // namespace vantel
