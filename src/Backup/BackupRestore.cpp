// The frame around every restore: the database's own checks, a verified safety copy
// made before anything changes, one immediate transaction that first makes sure no one
// committed since the copy, and the foreign-key and count checks before the commit.
// Any failure leaves the database as it was; a verified copy stays in its folder.
#include "Backup/BackupDatabase.h"
#include "Backup/RestoreWriters.h"

#include "Notes/Database/Migrations.h"
#include "Notes/Database/SafetyCopies.h"
#include "Support/Allocator.h"

#include <QFileInfo>

#include <memory>

namespace vantel {

namespace {

// A missing file is reported as noDatabase before SQLite is asked, and a failed open keeps the
// SQLite code, so the caller can tell the two apart.
std::unique_ptr<SQLiteDatabase> openLive(const QString& path) {
    if (!QFileInfo::exists(path)) throw BackupError(BackupError::Case::noDatabase);
    try {
        return std::make_unique<SQLiteDatabase>(path, false);
    } catch (const SQLiteError& error) {
        throw BackupError::database(error.code());
    }
}

// Closes the connection when the restore leaves, on every path.
struct Closing {
    // A reference, so the object must be declared after the database it closes: locals are
    // destroyed in reverse order, and close then runs while the connection still exists.
    SQLiteDatabase& db;
    ~Closing() { db.close(); }
};

// Passes just when the check reports nothing and the schema is the one this program writes. SQLite
// errors other than damage leave as they are, for the caller to translate.
void requireHealthy(SQLiteDatabase& db) {
    std::vector<QString> rows;
    try {
        rows = db.query(QStringLiteral("PRAGMA quick_check"), {}, [](const SQLiteDatabase::Row& row) {
            return row.text(0).value_or(QStringLiteral("?"));
        });
    } catch (const SQLiteError& error) {
        // A page too damaged for the check to walk is as unhealthy as one it reports.
        const int primary = error.code() & 0xff;
        // The low byte of an extended SQLite code is the primary one: 267 & 0xff gives 11, so the
        // finer corruption codes are recognised as well.
        if (primary == 11 || primary == 26)
            throw BackupError(BackupError::Case::unhealthyDatabase);  // corrupt, not a database
        throw;
    }
    // A sound database answers with exactly one row, ok. Problems come as other rows, and a null
    // text was turned into ? above so that it fails here.
    if (rows.size() != 1 || rows.front() != QLatin1String("ok"))
        throw BackupError(BackupError::Case::unhealthyDatabase);
    const std::int64_t version = db.scalarInt(QStringLiteral("PRAGMA user_version")).value_or(0);
    // An older schema is refused as much as a newer one, since the restore statements name the
    // tables and columns of the latest version.
    if (version != Migrations::latestVersion()) throw BackupError::unsupportedDatabase(version);
}

// Runs `body` between `begin` and "COMMIT"; any failure rolls back and is passed on.
template <typename Body>
void inTransaction(SQLiteDatabase& db, const char* begin, Body&& body) {
    // Stands outside the try: if the transaction cannot begin there is nothing to roll back. The
    // commit is inside, so a failed commit is rolled back too.
    db.exec(QLatin1String(begin));
    try {
        body();
        db.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        // An error from the rollback is dropped so that the rethrow below passes on the first
        // failure, which tells what went wrong.
        try {
            db.exec(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
        throw;
    }
}

// SQLite changes this number on a connection when another connection commits, not for the
// connection's own writes. Readings compare just within one connection, so the restore must keep
// the same one open from the first reading to the last.
std::int64_t dataVersion(SQLiteDatabase& db) {
    return db.scalarInt(QStringLiteral("PRAGMA data_version")).value_or(0);
}

void writeAndCheck(const ValidatedBackup& backup, RestoreMode mode, SQLiteDatabase& db, RestoreResult& result,
                   std::int64_t versionBeforeCopy, const Clock& clock) {
    using restore::count;
    // The write lock is already held, so nobody can commit after this comparison. Before the lock,
    // a change could slip in between the test and the first write and be missing from the safety
    // copy.
    if (dataVersion(db) != versionBeforeCopy)
        throw BackupError(BackupError::Case::liveDataChangedDuringRestore);
    restore::BeforeCounts before;
    before.notes = count(db, QStringLiteral("SELECT COUNT(*) FROM notes"));
    before.chains = count(db, QStringLiteral("SELECT COUNT(*) FROM chains"));
    before.chainItems = count(db, QStringLiteral("SELECT COUNT(*) FROM chain_items"));
    before.emailLabels = count(db, QStringLiteral("SELECT COUNT(*) FROM email_labels"));
    before.tags = count(db, QStringLiteral("SELECT COUNT(*) FROM tags"));

    if (mode == RestoreMode::replaceAll) {
        // Written inside the transaction, so a rollback removes the row with the rest. OR IGNORE
        // keeps a row that is already there from failing the statement.
        db.run(QStringLiteral("INSERT OR IGNORE INTO sync_applying (flag) VALUES (1)"));
        restore::replaceAll(backup, db, result, before);
    } else {
        restore::merge(backup, db, result, clock);
    }
    if (db.foreignKeyViolations() > 0) throw BackupError(BackupError::Case::restoreFailed);

    const std::int64_t notes = count(db, QStringLiteral("SELECT COUNT(*) FROM notes"));
    if (mode == RestoreMode::merge) {
        // With 10 notes before and 3 reported as added, the table must hold 13. A wrong count
        // undoes the whole merge.
        if (notes != before.notes + result.added) throw BackupError(BackupError::Case::restoreFailed);
    } else {
        if (notes != static_cast<std::int64_t>(backup.notes.size()))
            throw BackupError(BackupError::Case::restoreFailed);
        // Runs before the folding below, which moves note-level rows to their emails and would
        // upset a comparison with the sections of the file.
        restore::verifyReplace(backup, db, result, before);
    }
    // A backup from before emails had one set of tags and one status brings note-level rows;
    // they join their email's, as the schema's migration did for the live file.
    for (const QString& statement : Migrations::foldNoteOrganiser()) db.exec(statement);
    result.notesAfter = notes;
}

}  // namespace

RestoreResult BackupDatabase::restore(const ValidatedBackup& backup, RestoreMode mode,
                                      const QString& databasePath,
                                      const std::optional<QString>& safetyCopyFolder, const Clock& clock,
                                      const RestoreHooks& hooks) {
    // Declared first and so destroyed last, after the connection has been closed and freed.
    const HeapTrim::WhenDone trim;
    const auto db = openLive(databasePath);
    const Closing closing{*db};
    RestoreResult result;

    std::int64_t versionBeforeCopy = 0;
    try {
        requireHealthy(*db);
        // Read before the copy is made, not after it, so that a commit during the copying is
        // noticed as well.
        versionBeforeCopy = dataVersion(*db);
    } catch (const SQLiteError& error) {
        throw BackupError::database(error.code());
    }

    // The database has not been changed yet. Whatever fails in here, the removal of older copies
    // included, ends the restore with safetyCopyFailed before a transaction is opened.
    try {
        const QString folder = safetyCopyFolder.value_or(SafetyCopies::folderFor(databasePath));
        const SafetyCopies::MadeCopy copy =
            SafetyCopies::make(*db, folder, SafetyCopy::Kind::preRestore, std::nullopt, clock,
                               hooks.safetyCopyWritten, versionBeforeCopy);
        result.safetyCopyName = copy.name;
        SafetyCopies::keepNewest(folder, SafetyCopy::Kind::preRestore, SafetyCopies::keptPerKind, copy.path);
    } catch (...) {
        throw BackupError(BackupError::Case::safetyCopyFailed);
    }

    try {
        // Runs with no transaction open, so a commit that another connection makes at this point
        // is caught by the version comparison.
        if (hooks.afterSafetyCopy) hooks.afterSafetyCopy();
        inTransaction(*db, "BEGIN IMMEDIATE", [&] {
            writeAndCheck(backup, mode, *db, result, versionBeforeCopy, clock);
            if (hooks.beforeCommit) hooks.beforeCommit();
        });
    } catch (const BackupError&) {
        throw;
    } catch (...) {
        throw BackupError(BackupError::Case::restoreFailed);
    }

    // The restore is committed by now. A failed checkpoint is ignored, because reporting it would
    // call a finished restore a failure.
    try {
        db->checkpointTruncate();
    } catch (...) {
    }
    return result;
}

// MARK: Losses of a replace

bool BackupDatabase::ReplaceLosses::any() const {
    // Equality with a fresh value means no losses, so one count above zero is enough to answer
    // true.
    return *this != ReplaceLosses{};
}

// Counts what replaceAll would drop from the live database, without changing it.
BackupDatabase::ReplaceLosses BackupDatabase::replaceLosses(const ValidatedBackup& b,
                                                            const QString& databasePath) {
    const auto db = openLive(databasePath);
    const Closing closing{*db};
    ReplaceLosses losses;
    try {
        // One transaction gives all the counts the same snapshot, even while another connection
        // writes. A plain BEGIN is enough, since nothing is written.
        inTransaction(*db, "BEGIN", [&] {
            const std::int64_t version = db->scalarInt(QStringLiteral("PRAGMA user_version")).value_or(0);
            if (version != Migrations::latestVersion()) throw BackupError::unsupportedDatabase(version);
            // A section that the backup's format carries counts as 0 lost. For a file without
            // format 2, four rows in note_tags give 4. The table name is joined into the statement
            // because SQL cannot bind names; the callers pass literals.
            const auto rows = [&](const char* table, bool lost) {
                return lost ? restore::count(*db,
                                             QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table))
                            : 0;
            };
            losses.noteTags = rows("note_tags", !b.isFormat2);
            losses.noteStatuses = rows("note_status", !b.isFormat2);
            losses.followUpReminders = rows("follow_up_reminders", !b.isFormat3);
            losses.companies = rows("threads", !b.isFormat4);
            losses.items = rows("applications", !b.isFormat5);
            // Counts the custom trackers alone, so the built-in one is not reported as a loss.
            losses.customTrackers = b.isFormat9
                                        ? 0
                                        : restore::count(*db, QStringLiteral("SELECT COUNT(*) FROM trackers "
                                                                             "WHERE kind = 'custom'"));
            losses.checklistEntries = rows("item_checklist", !b.isFormat11);
            losses.trackerFields = rows("tracker_fields", !b.isFormat11);
            losses.fieldValues = rows("item_field_values", !b.isFormat11);
            losses.itemEvents = rows("item_events", !b.isFormat11);
            losses.emailTags = rows("email_tags", !b.isFormat6);
            losses.emailStatuses = rows("email_status", !b.isFormat7);
            losses.emailReminders = rows("email_reminders", !b.isFormat7);
            losses.emailPins = rows("email_pins", !b.isFormat7);
            losses.noteVersions = rows("note_versions", !b.isFormat8);
            losses.attachments = rows("note_attachments", !b.isFormat8);
            losses.emailViews = rows("email_views", !b.isFormat8);
            losses.personCards = rows("person_cards", !b.isFormat8);
            // Counted whatever the format of the backup, unlike the counts above it.
            losses.sharedTrackers = restore::count(
                *db, QStringLiteral("SELECT COUNT(*) FROM trackers WHERE team_id IS NOT NULL"));
            // Both sides are in milliseconds. A note changed at the very moment of the export is
            // not counted.
            losses.notesChangedSinceBackup =
                restore::count(*db, QStringLiteral("SELECT COUNT(*) FROM notes WHERE updated_at > ?"),
                               {b.exportedAt.toMSecsSinceEpoch()});
        });
    } catch (const BackupError&) {
        throw;
    } catch (const SQLiteError& error) {
        throw BackupError::database(error.code());
    }
    return losses;
}

}  // namespace vantel
