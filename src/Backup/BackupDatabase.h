// Moving data between a backup and the notes database. snapshot reads every backed-up
// table in one read transaction on a connection of its own, so it sees one consistent
// state while the stores keep writing through theirs.
#pragma once

#include "Backup/BackupDocument.h"
#include "Backup/BackupError.h"
#include "Backup/RestoreMode.h"
#include "Backup/RestoreResult.h"
#include "Support/Clock.h"

#include <QString>

#include <atomic>
#include <memory>
#include <vector>

#include <cstdint>
#include <functional>
#include <optional>

namespace vantel {

struct ValidatedBackup;
class SQLiteDatabase;

// The backed-up tables in one read transaction held open on a connection of its own, so that
// a writer can read each section as often as it needs, a batch of records at a time, and see
// the same rows each time. Throws BackupError as BackupDatabase::snapshot does; any thread.
class BackupStoreReading {
public:
    explicit BackupStoreReading(const QString& databasePath, const std::atomic<bool>* cancel = nullptr);
    ~BackupStoreReading();
    BackupStoreReading(const BackupStoreReading&) = delete;
    BackupStoreReading& operator=(const BackupStoreReading&) = delete;

    // The rows of the snapshot's section `member`.
    template <typename Record>
    std::size_t count(std::vector<Record> BackupSnapshot::* member) {
        return count(&(probe().*member));
    }
    // Its records in order, in snapshots holding that section alone, at most `most` a time.
    template <typename Record>
    void read(std::vector<Record> BackupSnapshot::* member, std::size_t most,
              const std::function<void(BackupSnapshot&)>& batch) {
        read(&(probe().*member), most, batch);
    }
    // Every section at once, as snapshot() reads them.
    BackupSnapshot whole();

    // A snapshot whose members name the sections.
    static const BackupSnapshot& probe();

private:
    std::size_t count(const void* member);
    void read(const void* member, std::size_t most, const std::function<void(BackupSnapshot&)>& batch);
    void guarded(const std::function<void()>& step);
    void end();

    std::unique_ptr<SQLiteDatabase> db_;
    const std::atomic<bool>* cancel_;
};

class BackupDatabase {
public:
    // Throws BackupError: noDatabase, unsupportedDatabase(found:), database(code:).
    // `cancel`, when set, stops the read at its next step with BackupCancelled.
    static BackupSnapshot snapshot(const QString& databasePath, const std::atomic<bool>* cancel = nullptr);
    // Which of the limits' record counts the database's tables pass, asked without reading
    // them: the sentence that names it, or none when every section fits. Each table is
    // counted only up to one past the limit. Throws BackupError as snapshot does.
    static std::optional<QString> recordLimitExceeded(const QString& databasePath,
                                                      const BackupLimits& limits);
    // Whether the backup would pass the limits' file size, asked without reading the rows
    // into memory: the bytes of the texts a backup carries whole, and attachments as the
    // base64 the document holds them in, summed by SQLite. The document is never smaller, so
    // a store refused here could never have been backed up. The sentence, or none.
    static std::optional<QString> sizeLimitExceeded(const QString& databasePath, const BackupLimits& limits);
    static std::int64_t noteCount(const QString& databasePath);

    // MARK: Restore

    // Observation points for tests; the application passes none. Each may throw.
    struct RestoreHooks {
        std::function<void(const QString& copyPath)> safetyCopyWritten;  // copy written, not yet verified
        std::function<void()> afterSafetyCopy;                           // copy verified, no transaction yet
        std::function<void()> beforeCommit;                              // every check passed
    };

    // Writes a checked backup into the database: refuses a database that fails its quick
    // check or has another schema version, makes a verified pre-restore safety copy (in
    // `safetyCopyFolder`, else "Backups" beside the database), then runs the mode's writer
    // in one immediate transaction that also checks foreign keys and counts before it
    // commits. Any failure leaves the database as it was. Throws BackupError: noDatabase,
    // database(code:), unhealthyDatabase, unsupportedDatabase(found:), safetyCopyFailed,
    // liveDataChangedDuringRestore, restoreFailed.
    static RestoreResult restore(const ValidatedBackup& backup, RestoreMode mode, const QString& databasePath,
                                 const std::optional<QString>& safetyCopyFolder = std::nullopt,
                                 const Clock& clock = Clock::system(), const RestoreHooks& hooks = {});

    // What a replace with `backup` would remove and not bring back, counted live so the
    // user can be warned before choosing it: the families the backup's format does not
    // hold, trackers shared with a team (they come back personal), and notes changed
    // after the backup was made. Read in one transaction.
    struct ReplaceLosses {
        std::int64_t noteTags = 0, noteStatuses = 0, followUpReminders = 0;
        std::int64_t companies = 0, items = 0, customTrackers = 0;
        std::int64_t checklistEntries = 0, trackerFields = 0, fieldValues = 0, itemEvents = 0;
        std::int64_t emailTags = 0, emailStatuses = 0, emailReminders = 0, emailPins = 0;
        std::int64_t noteVersions = 0, attachments = 0, emailViews = 0, personCards = 0;
        std::int64_t sharedTrackers = 0;
        std::int64_t notesChangedSinceBackup = 0;

        bool any() const;
        bool operator==(const ReplaceLosses&) const = default;
    };
    // Throws BackupError: noDatabase, unsupportedDatabase(found:), database(code:).
    static ReplaceLosses replaceLosses(const ValidatedBackup& backup, const QString& databasePath);
};

}  // namespace vantel
