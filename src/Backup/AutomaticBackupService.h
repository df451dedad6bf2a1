// The folder of automatic backups and one backup made in it: finding and preparing the
// folder (0700 from creation), naming each backup after its moment, listing the ones that
// belong to it, telling whether the database changed since the newest, writing a sealed
// backup, and keeping the 30 most recent. Stateless: every decision comes from the
// folder and the database file at the time of the call. Blocking and slow (the key
// derivation): never on the GUI thread.
#pragma once

#include "Backup/AutomaticBackupFailure.h"
#include "Backup/AutomaticBackupKeyStore.h"
#include "Backup/BackupEnvelope.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <optional>
#include <vector>

namespace vantel {

class AutomaticBackupService {
public:
    static constexpr const char* namePrefix = "Vantel-Auto-Backup-";
    static constexpr const char* nameSuffix = ".tobrenzbackup";
    static constexpr int kept = 30;

    struct LaunchOutcome {
        enum class Kind { created, skippedUnchanged };
        Kind kind = Kind::skippedUnchanged;
        QDateTime date;        // created only
        QString leftOut = {};  // created: the emails left out of it, when any (BackupExporter::Result)
        bool operator==(const LaunchOutcome&) const = default;
    };
    struct Listed {
        QString path;
        QDateTime date;
        bool operator==(const Listed&) const = default;
    };

    // $XDG_DATA_HOME/Vantel/Backups, or beside the demo database in demo mode; not
    // created. Throws AutomaticBackupFailure(cannotPrepareFolder).
    static QString defaultDirectory(const std::optional<QString>& demoDatabase = std::nullopt);
    // Throws AutomaticBackupFailure(cannotPrepareFolder).
    static void prepareDirectory(const QString& directory);
    static void removeStaleTemporaryFiles(const QString& directory, const QDateTime& now);
    static QString fileName(const QDateTime& date);
    // Newest first. Throws FileError when the folder cannot be listed.
    static std::vector<Listed> backups(const QString& directory);
    static std::optional<QDateTime> newestBackupDate(const QString& directory);
    static bool isUnchangedSinceNewestBackup(const QString& databasePath, const QString& directory,
                                             const QDateTime& now);
    // Throws FileError, the first failed listing or deletion.
    static void prune(const QString& directory, int keeping, const QDateTime& now);

    // The failure a backup of the database would meet at the backup format's record limits,
    // found by counting (each table only up to one past its limit), or at its file size,
    // found by summing the lengths of what it would carry, before anything is read; none
    // when it fits. A database that cannot be asked gives cannotWrite.
    static std::optional<AutomaticBackupFailure> limitFailure(const QString& databasePath);

    // Throws AutomaticBackupFailure, or BackupCancelled when `cancel` stopped it.
    static LaunchOutcome createBackup(
        const QString& databasePath, const QString& directory, const QString& appVersion,
        const AutomaticBackupCredential& credential, const std::optional<QDateTime>& keyReplacedAfter,
        const QDateTime& now, BackupEnvelope::Parameters parameters,
        std::uint32_t minimumIterations = BackupEnvelope::standardMinimumIterations,
        const std::atomic<bool>* cancel = nullptr);
};

}  // namespace vantel
