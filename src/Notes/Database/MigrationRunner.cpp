#include "Notes/Database/MigrationRunner.h"

#include "Notes/Database/MigrationError.h"
#include "Notes/Database/SafetyCopyFailure.h"
#include "Notes/Database/StoredValueMend.h"

namespace vantel {

namespace {

void execQuietly(SQLiteDatabase& db, const QString& sql) noexcept {
    try {
        db.exec(sql);
    } catch (...) {
    }
}

// Inside the version's transaction: run it, stamp the version (and, after the last
// version of the application's own list, mend what older versions stored), then compare.
void applyAndVerify(SQLiteDatabase& db, const Migration& migration, bool mend) {
    const SafetyCopies::RowCounts before = SafetyCopies::tableRowCounts(db);
    const std::int64_t violationsBefore = db.foreignKeyViolations();

    for (const QString& statement : migration.statements) db.exec(statement);
    db.exec(QStringLiteral("PRAGMA user_version = ") + QString::number(migration.version));
    if (mend) StoredValueMend::apply(db);

    const SafetyCopies::RowCounts after = SafetyCopies::tableRowCounts(db);
    const std::int64_t violationsAfter = db.foreignKeyViolations();

    bool lostRows = false;
    for (const auto& [table, count] : before) {
        // The logs prune themselves as writes add to them: a version that writes many rows
        // leaves fewer of their entries, and no data is lost.
        if (table == QLatin1String("search_log") || table == QLatin1String("change_log")) continue;
        const auto found = after.find(table);
        if (found != after.end() && found->second < count) lostRows = true;
    }
    // Violations already in the file are tolerated; new ones are not.
    if ((lostRows && !migration.mayRemoveRows) || violationsAfter > violationsBefore)
        throw MigrationError::verificationFailed(migration.version);
}

// Adds the read indexes a file at the latest version lacks, all in one transaction: a
// crash leaves either all of them or none, and the next open adds them again. A file that
// cannot take them now (locked, full) opens all the same and reads slower.
void addReadIndexes(SQLiteDatabase& db) noexcept {
    try {
        const QStringList& indexes = Migrations::readIndexes();
        QStringList names;
        for (const QString& statement : indexes)
            names << statement.section(QLatin1Char(' '), 5, 5);  // CREATE INDEX IF NOT EXISTS <name>
        std::int64_t present = 0;
        for (const QString& name : names)
            present +=
                db.scalarInt(
                      QStringLiteral("SELECT COUNT(*) FROM sqlite_schema WHERE type = 'index' AND name = ?"),
                      {name})
                    .value_or(0);
        if (present == names.size()) return;
        db.exec(QStringLiteral("BEGIN IMMEDIATE"));
        try {
            for (const QString& statement : indexes) db.exec(statement);
            db.exec(QStringLiteral("COMMIT"));
        } catch (...) {
            execQuietly(db, QStringLiteral("ROLLBACK"));
        }
    } catch (...) {
    }
}

}  // namespace

MigrationRunner MigrationRunner::forDatabase(const QString& databasePath, const Clock& clock) {
    MigrationRunner runner;
    runner.backupDirectory = SafetyCopies::folderFor(databasePath);
    runner.clock = &clock;
    return runner;
}

MigrationReport MigrationRunner::migrate(SQLiteDatabase& db) const {
    for (std::size_t i = 0; i < migrations.size(); ++i) {
        if (migrations[i].version != static_cast<int>(i + 1)) throw MigrationError::invalidMigrationList();
    }
    const std::int64_t target = migrations.empty() ? 0 : migrations.back().version;

    const std::int64_t current = db.scalarInt(QStringLiteral("PRAGMA user_version")).value_or(0);
    if (current > target) throw MigrationError::unsupportedFutureSchema(current, target);

    MigrationReport report{current, current, std::nullopt};
    // The mend and the read indexes know the schema of the application's own last version only.
    const bool ownList = !migrations.empty() && migrations.back() == Migrations::all().back();
    if (current == target) {
        if (ownList) addReadIndexes(db);
        return report;
    }
    const int firstPending = static_cast<int>(current) + 1;
    const bool mends = ownList;

    if (current >= 1 && backupDirectory) {
        try {
            const SafetyCopies::MadeCopy copy = SafetyCopies::make(
                db, *backupDirectory, SafetyCopy::Kind::preMigration, current, *clock, copyWrittenHook);
            if (!copy.liveUnchanged) {
                // Another connection wrote while the copy was taken: its rows were not compared.
                SafetyCopies::discard(copy.path);
                throw MigrationError::preMigrationBackupUnverified(firstPending);
            }
            report.safetyCopyPath = copy.path;
            // One copy an upgrade: without a bound they would fill the disk over the years.
            SafetyCopies::keepNewest(*backupDirectory, SafetyCopy::Kind::preMigration,
                                     SafetyCopies::keptPerKind, copy.path);
        } catch (const SafetyCopyFailure& failure) {
            if (failure.stage() == SafetyCopyFailure::Stage::notWritten)
                throw MigrationError::preMigrationBackupFailed(failure.description());
            throw MigrationError::preMigrationBackupUnverified(firstPending);
        }
    }

    for (std::size_t index = static_cast<std::size_t>(current); index < migrations.size(); ++index) {
        const Migration& migration = migrations[index];
        // Must precede BEGIN: inside a transaction the pragma does nothing, and the table
        // rebuilds of some versions rely on it.
        db.exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
        bool begun = false;
        try {
            db.exec(QStringLiteral("BEGIN IMMEDIATE"));
            begun = true;
            applyAndVerify(db, migration, mends && index + 1 == migrations.size());
            db.exec(QStringLiteral("COMMIT"));
        } catch (const SQLiteError& error) {
            if (begun) execQuietly(db, QStringLiteral("ROLLBACK"));
            execQuietly(db, QStringLiteral("PRAGMA foreign_keys = ON"));
            throw MigrationError::failed(migration.version, error);
        } catch (...) {
            if (begun) execQuietly(db, QStringLiteral("ROLLBACK"));
            execQuietly(db, QStringLiteral("PRAGMA foreign_keys = ON"));
            throw;
        }
        execQuietly(db, QStringLiteral("PRAGMA foreign_keys = ON"));
        report.toVersion = migration.version;
    }
    if (ownList) addReadIndexes(db);
    return report;
}

}  // namespace vantel
