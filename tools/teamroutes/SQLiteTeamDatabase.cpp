#include "SQLiteTeamDatabase.h"

#include "Notes/Database/SQLiteDatabase.h"
#include "TeamSchema.h"

namespace vantel {

namespace {

// Each version brings a file from the one before it to its own; user_version counts them.
std::string migration(std::int64_t version) {
    switch (version) {
        case 0:
            // The outbox holds what the stand-in "mails", for `vantel-teamsim code`.
            return teamSchema("INTEGER PRIMARY KEY AUTOINCREMENT") +
                   "CREATE TABLE outbox (id INTEGER PRIMARY KEY AUTOINCREMENT, email TEXT NOT NULL, "
                   "kind TEXT NOT NULL, code TEXT, made_at INTEGER NOT NULL);";
        case 1:
            // Which device wrote each wrap: NULL for those written before.
            return "ALTER TABLE wraps ADD COLUMN given_by TEXT;";
    }
    return {};
}
constexpr std::int64_t schemaVersion = 2;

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
    const auto version = [&] {
        return database_->scalarInt(QStringLiteral("PRAGMA user_version")).value_or(0);
    };
    while (version() < schemaVersion) {
        database_->exec(QStringLiteral("BEGIN IMMEDIATE"));
        try {
            // Read again under the write lock: another process opening the file at the same
            // time may have taken it this far already.
            const std::int64_t next = version();
            if (next < schemaVersion) {
                database_->exec(QString::fromStdString(migration(next)));
                database_->exec(QStringLiteral("PRAGMA user_version = %1").arg(next + 1));
            }
            database_->exec(QStringLiteral("COMMIT"));
        } catch (...) {
            database_->exec(QStringLiteral("ROLLBACK"));
            throw;
        }
    }
}

SQLiteTeamDatabase::~SQLiteTeamDatabase() = default;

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

void SQLiteTeamDatabase::begin() {
    database_->exec(QStringLiteral("BEGIN IMMEDIATE"));
}
void SQLiteTeamDatabase::commit() {
    database_->exec(QStringLiteral("COMMIT"));
}
void SQLiteTeamDatabase::rollback() {
    database_->exec(QStringLiteral("ROLLBACK"));
}

}  // namespace vantel
