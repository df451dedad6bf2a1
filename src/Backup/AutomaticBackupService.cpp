/*
 * Writes one sealed backup of the database into a private folder and then thins out the older
 * ones. createBackup leads: it prepares the folder, clears old temporary files, may skip when
 * nothing changed, checks the limits, exports, and prunes last. The date in each file name is the
 * only record of when a backup was made, and the listing, the change test and the pruning all rely
 * on it. A failure before pruning therefore leaves the existing backups as they were.
 */
#include "Backup/AutomaticBackupService.h"

#include "Backup/AutomaticBackupFailure.h"
#include "Backup/BackupCrypto.h"
#include "Backup/BackupDatabase.h"
#include "Backup/BackupError.h"
#include "Backup/BackupExporter.h"
#include "Backup/SafeFileWriter.h"
#include "Support/Allocator.h"
#include "Support/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

namespace vantel {

namespace {

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

// Always in UTC, so names do not shift with the time zone. A four-digit year gives exactly 20
// characters, such as 20250309T140507.042Z, and backups() cuts that many out of a name.
QString timeStamp(const QDateTime& date) {
    const QDateTime utc = date.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    return QString::asprintf("%04d%02d%02dT%02d%02d%02d.%03dZ", d.year(), d.month(), d.day(), t.hour(),
                             t.minute(), t.second(), t.msec());
}

std::optional<QDateTime> parseTimeStamp(QStringView text) {
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})T(\\d{2})(\\d{2})(\\d{2})\\.(\\d{3})Z$"));
    const auto match = pattern.match(text.toString());
    if (!match.hasMatch()) return std::nullopt;
    const auto number = [&](int i) { return match.capturedView(i).toInt(); };
    const QDate day(number(1), number(2), number(3));
    const QTime time(number(4), number(5), number(6), number(7));
    // The pattern only counts digits; this refuses dates that do not exist, such as month 13 or 30
    // February.
    if (!day.isValid() || !time.isValid()) return std::nullopt;
    return QDateTime(day, time, QTimeZone::utc());
}

// The names in a folder; throws FileError when it cannot be read.
QStringList namesIn(const QString& directory) {
    DIR* folder = ::opendir(nativePath(directory).constData());
    if (!folder) throw FileError(directory, errno, QStringLiteral("cannot list folder"));
    QStringList names;
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // must be zero before the loop.
    errno = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String("..")) names.append(name);
    }
    // Saved first, because closedir may set errno itself.
    const int error = errno;
    ::closedir(folder);
    if (error != 0) throw FileError(directory, error, QStringLiteral("cannot list folder"));
    return names;
}

}  // namespace

QString AutomaticBackupService::defaultDirectory(const std::optional<QString>& demoDatabase) {
    if (demoDatabase) return QFileInfo(*demoDatabase).absolutePath() + QStringLiteral("/Vantel/Backups");
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as the XDG rules ask; otherwise the folder would depend
    // on the working directory.
    if (data.isEmpty() || !QDir::isAbsolutePath(data)) {
        const QString home = QDir::homePath();
        // QDir::homePath gives "/" when HOME is not set, and backups must not end up under the
        // root folder.
        if (home.isEmpty() || home == QLatin1String("/"))
            throw AutomaticBackupFailure(AutomaticBackupFailure::Case::cannotPrepareFolder);
        data = home + QStringLiteral("/.local/share");
    }
    return QDir::cleanPath(data) + QStringLiteral("/Vantel/Backups");
}

void AutomaticBackupService::prepareDirectory(const QString& directory) {
    try {
        // Every missing folder is made 0700 by mkdir itself, never opened up first.
        ensurePrivateFolder(directory);
    } catch (...) {
        throw AutomaticBackupFailure(AutomaticBackupFailure::Case::cannotPrepareFolder);
    }
    struct stat info{};
    // The folder may have existed before, so its state is checked and not assumed. lstat does not
    // follow a symbolic link, which then fails as not a folder. The mask 07777 takes in the set-id
    // and sticky bits, so 02700 is refused just like 0755.
    if (::lstat(nativePath(directory).constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid() || (info.st_mode & 07777) != 0700)
        throw AutomaticBackupFailure(AutomaticBackupFailure::Case::cannotPrepareFolder);
}

// Best effort: an unreadable folder or a file that cannot be removed does not stop the backup.
void AutomaticBackupService::removeStaleTemporaryFiles(const QString& directory, const QDateTime& now) {
    QStringList names;
    try {
        names = namesIn(directory);
    } catch (...) {
        return;
    }
    for (const QString& name : names) {
        if (!name.startsWith(QLatin1String(SafeFileWriter::temporaryPrefix)) ||
            !name.endsWith(QLatin1String(SafeFileWriter::temporarySuffix)))
            continue;
        const QByteArray path = nativePath(directory + QLatin1Char('/') + name);
        struct stat info{};
        if (::lstat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        const qint64 age = now.toSecsSinceEpoch() - static_cast<qint64>(info.st_mtim.tv_sec);
        // A younger file may belong to a backup still being written. One aged 599 seconds stays
        // and one aged 600 goes; a file dated in the future has a negative age and stays.
        if (age >= 600) ::unlink(path.constData());
    }
}

// The random UUID keeps two backups of the same millisecond from sharing a name.
QString AutomaticBackupService::fileName(const QDateTime& date) {
    return QLatin1String(namePrefix) + timeStamp(date) + QLatin1Char('-') +
           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QLatin1String(nameSuffix);
}

// Dates come from the names, not from the file times, so copying or touching a file does not
// change its place in the order.
std::vector<AutomaticBackupService::Listed> AutomaticBackupService::backups(const QString& directory) {
    std::vector<Listed> listed;
    const qsizetype prefix = static_cast<qsizetype>(std::strlen(namePrefix));
    for (const QString& name : namesIn(directory)) {
        if (!name.startsWith(QLatin1String(namePrefix)) || !name.endsWith(QLatin1String(nameSuffix)))
            continue;
        const auto date = parseTimeStamp(QStringView(name).mid(prefix, 20));
        // A file whose name holds no real date is not listed, so prune never deletes it.
        if (!date) continue;
        const QString path = directory + QLatin1Char('/') + name;
        struct stat info{};
        // Symbolic links and folders are left out, whatever their names.
        if (::lstat(nativePath(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        listed.push_back({path, *date});
    }
    std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
        if (a.date != b.date) return a.date > b.date;
        // Equal dates are settled by name, so the order, and with it what prune removes, does not
        // depend on how the folder lists its files.
        return QFileInfo(a.path).fileName() > QFileInfo(b.path).fileName();
    });
    return listed;
}

// Nothing stands both for a folder without backups and for one that cannot be read. In
// createBackup either leads towards a new backup, never to a skip.
std::optional<QDateTime> AutomaticBackupService::newestBackupDate(const QString& directory) {
    try {
        const auto listed = backups(directory);
        if (listed.empty()) return std::nullopt;
        return listed.front().date;
    } catch (...) {
        return std::nullopt;
    }
}

// True only when all the signs agree that nothing changed. Any doubt gives false, which costs one
// more backup instead of missing a change.
bool AutomaticBackupService::isUnchangedSinceNewestBackup(const QString& databasePath,
                                                          const QString& directory, const QDateTime& now) {
    const auto newest = newestBackupDate(directory);
    // A newest backup dated over a minute ahead suggests the clock was set back. Trusting it would
    // make later changes look older than the backup, and they would be skipped until the clock
    // caught up.
    if (!newest || *newest > now.addSecs(60)) return false;
    struct stat database{};
    if (::stat(nativePath(databasePath).constData(), &database) != 0) return false;
    // In whole milliseconds (rounded down, which compares the same against a whole
    // millisecond): nanoseconds since 1970 end in 2262, and a file may be dated later.
    qint64 modifiedMs = 0;
    if (__builtin_mul_overflow(qint64(database.st_mtim.tv_sec), qint64(1000), &modifiedMs)) return false;
    modifiedMs += database.st_mtim.tv_nsec / 1'000'000;
    // Equal counts as changed, since a write in the same millisecond may have come after. A file
    // modified at 5000.7 ms becomes 5000 and is not older than a backup dated 5000. A backup
    // carries the `now` given to createBackup before the export, so a later write to the file
    // counts too.
    if (modifiedMs >= newest->toMSecsSinceEpoch()) return false;
    // In SQLite's WAL mode committed changes can sit in the "-wal" file while the main file keeps
    // its old time. A missing or empty one holds no changes; any other error counts as changed.
    struct stat wal{};
    if (::stat(nativePath(databasePath + QStringLiteral("-wal")).constData(), &wal) != 0)
        return errno == ENOENT;
    return wal.st_size == 0;
}

void AutomaticBackupService::prune(const QString& directory, int keeping, const QDateTime& now) {
    const auto listed = backups(directory);
    // Backups dated more than a day ahead are moved behind all the others and so go first. With 30
    // ordinary ones and 2 dated next year, keeping 30 removes those 2; by date alone they would
    // stay for good and push out 2 real ones.
    const QDateTime horizon = now.addSecs(86'400);
    std::vector<Listed> ordered;
    std::copy_if(listed.begin(), listed.end(), std::back_inserter(ordered),
                 [&](const Listed& b) { return b.date <= horizon; });
    std::copy_if(listed.begin(), listed.end(), std::back_inserter(ordered),
                 [&](const Listed& b) { return b.date > horizon; });
    // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
    // number and keep everything. The first failed removal ends the loop and leaves the rest for a
    // later run.
    for (std::size_t i = static_cast<std::size_t>(std::max(keeping, 0)); i < ordered.size(); ++i)
        if (::unlink(nativePath(ordered[i].path).constData()) != 0)
            throw FileError(ordered[i].path, errno, QStringLiteral("cannot remove backup"));
}

std::optional<AutomaticBackupFailure> AutomaticBackupService::limitFailure(const QString& databasePath) {
    try {
        // The same default limits the export is given, so both judge by the same numbers. Records
        // are checked before size, and only the first excess is reported.
        const BackupLimits limits;
        if (const auto exceeded = BackupDatabase::recordLimitExceeded(databasePath, limits))
            return AutomaticBackupFailure(AutomaticBackupFailure::Case::cannotWrite, *exceeded);
        if (const auto exceeded = BackupDatabase::sizeLimitExceeded(databasePath, limits))
            return AutomaticBackupFailure(AutomaticBackupFailure::Case::cannotWrite, *exceeded);
        return std::nullopt;
    } catch (...) {
        return AutomaticBackupFailure(AutomaticBackupFailure::Case::cannotWrite);
    }
}

AutomaticBackupService::LaunchOutcome AutomaticBackupService::createBackup(
    const QString& databasePath, const QString& directory, const QString& appVersion,
    const AutomaticBackupCredential& credential, const std::optional<QDateTime>& keyReplacedAfter,
    const QDateTime& now, BackupEnvelope::Parameters parameters, std::uint32_t minimumIterations,
    const std::atomic<bool>* cancel) {
    const auto newest = newestBackupDate(directory);
    // Older backups were not sealed with a new key, so one is made even if the database is
    // unchanged. After a replacement this holds until a backup is later than that moment: with
    // keyReplacedAfter at 10:00, a newest of 10:00 still forces one and 10:01 does not.
    const bool forced = credential.isNew || (keyReplacedAfter && (!newest || *newest <= *keyReplacedAfter));
    prepareDirectory(directory);
    removeStaleTemporaryFiles(directory, now);
    if (!forced && isUnchangedSinceNewestBackup(databasePath, directory, now))
        return {LaunchOutcome::Kind::skippedUnchanged, {}};
    // A store past the format's limits is told so before any of it is read.
    if (auto failure = limitFailure(databasePath)) throw *failure;

    // What the backup reads (the whole store, where it leaves records out) goes back after.
    const HeapTrim::WhenDone trim;
    const QString destination = directory + QLatin1Char('/') + fileName(now);
    const SecretBytes passphrase(credential.key.data(), static_cast<std::size_t>(credential.key.size()));
    QString leftOut;
    try {
        if (BackupExporter::isLiveDatabase(destination, databasePath))
            throw BackupError(BackupError::Case::destinationIsTheDatabase);
        leftOut = BackupExporter::exportStore(
                      databasePath, destination, appVersion, now, BackupLimits{},
                      BackupExporter::Encryption{&passphrase, parameters, minimumIterations, cancel}, cancel)
                      .leftOut;
    } catch (const BackupCancelled&) {
        // Must stay ahead of the catch-all, which would report a cancelled run as a failed write.
        throw;
    } catch (const BackupError& error) {
        // A stored value no backup could carry is named, so the user can mend it.
        throw AutomaticBackupFailure(
            AutomaticBackupFailure::Case::cannotWrite,
            error.kind() == BackupError::Case::storedValueRefused ? error.message() : QString());
    } catch (...) {
        throw AutomaticBackupFailure(AutomaticBackupFailure::Case::cannotWrite);
    }
    // The new backup's name is on disk (the writer synced the folder) before any older one goes.
    try {
        // The new backup counts among those kept: with 30 already there, the oldest goes.
        prune(directory, kept, now);
    } catch (...) {
        // A case of its own, because by now the new backup has been written and only the clearing
        // of old ones failed.
        throw AutomaticBackupFailure(AutomaticBackupFailure::Case::cannotApplyRetention);
    }
    return {LaunchOutcome::Kind::created, now, leftOut};
}

}  // namespace vantel
