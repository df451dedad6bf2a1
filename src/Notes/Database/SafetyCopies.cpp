#include "Notes/Database/SafetyCopies.h"

#include "Notes/Database/SafetyCopyError.h"
#include "Notes/Database/SafetyCopyFailure.h"
#include "Support/PrivateFiles.h"

#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

namespace vantel::SafetyCopies {

namespace {

QString quotedIdentifier(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The size of a regular file in the folder, examined without following a symbolic link.
std::optional<std::int64_t> regularFileSize(const Folder& folder, const QByteArray& name) {
    struct stat info {};
    if (::fstatat(folder.fd(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    if (!S_ISREG(info.st_mode)) return std::nullopt;
    return static_cast<std::int64_t>(info.st_size);
}

// The names of the folder's entries, read through its descriptor.
QStringList entryNames(const Folder& folder) {
    const int listing = ::dup(folder.fd());
    if (listing < 0) throw SafetyCopyError(SafetyCopyError::Case::cannotRead);
    DIR* directory = ::fdopendir(listing);
    if (directory == nullptr) {
        ::close(listing);
        throw SafetyCopyError(SafetyCopyError::Case::cannotRead);
    }
    ::rewinddir(directory);
    QStringList names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(directory);
        if (entry == nullptr) break;
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..") continue;
        names.append(QFile::decodeName(name));
    }
    const int error = errno;
    ::closedir(directory);
    if (error != 0) throw SafetyCopyError(SafetyCopyError::Case::cannotRead);
    return names;
}

QString errorDescription(const std::exception& error) {
    if (const auto* sqlite = dynamic_cast<const SQLiteError*>(&error)) return sqlite->description();
    return QString::fromUtf8(error.what());
}

// Creates the copy's main file (O_EXCL, 0600) under the first free name.
QString createCopyFile(const QString& folder, const QString& stem) {
    for (int counter = 1;; ++counter) {
        const QString name =
            counter == 1 ? stem + QStringLiteral(".sqlite")
                         : stem + QStringLiteral("-") + QString::number(counter) + QStringLiteral(".sqlite");
        const QString path = folder + QLatin1Char('/') + name;
        try {
            createFileExclusively(path, 0600);
            return path;
        } catch (const FileError& error) {
            if (error.errorNumber() != EEXIST) throw;
        }
    }
}

void restrictToOwner(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw FileError(path, errno, QStringLiteral("cannot open the safety copy"));
    const int result = ::fchmod(fd, 0600);
    const int error = errno;
    ::close(fd);
    if (result != 0) throw FileError(path, error, QStringLiteral("cannot restrict the safety copy"));
}

}  // namespace

const QStringList& companionSuffixes() {
    static const QStringList suffixes{"-wal", "-shm", "-journal"};
    return suffixes;
}

QString folderFor(const QString& databasePath) {
    return QFileInfo(databasePath).absolutePath() + QStringLiteral("/Backups");
}

RowCounts tableRowCounts(SQLiteDatabase& db) {
    const auto names = db.query(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"),
        {}, [](const SQLiteDatabase::Row& row) { return row.text(0).value_or(QString()); });
    RowCounts counts;
    for (const QString& name : names)
        counts[name] =
            db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM ") + quotedIdentifier(name)).value_or(0);
    return counts;
}

bool verifyFreshCopy(const QString& copyPath, SQLiteDatabase& live, std::int64_t dataVersionBeforeCopy) {
    const SafetyCopyError failure(SafetyCopyError::Case::verificationFailed);
    std::int64_t liveVersion = 0;
    RowCounts liveCounts;
    std::optional<std::int64_t> dataVersion;
    try {
        live.exec(QStringLiteral("BEGIN"));
        liveVersion = live.scalarInt(QStringLiteral("PRAGMA user_version")).value_or(0);
        liveCounts = tableRowCounts(live);
        dataVersion = live.scalarInt(QStringLiteral("PRAGMA data_version"));
        live.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            live.exec(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
        throw failure;
    }
    // Only another connection's commit moves the data version.
    const bool liveUnchanged = dataVersion.has_value() && *dataVersion == dataVersionBeforeCopy;

    try {
        SQLiteDatabase copy(copyPath, true);
        const auto check = copy.query(
            QStringLiteral("PRAGMA quick_check"), {},
            [](const SQLiteDatabase::Row& row) { return row.text(0).value_or(QStringLiteral("?")); });
        if (check != std::vector<QString>{QStringLiteral("ok")}) throw failure;
        if (copy.scalarInt(QStringLiteral("PRAGMA user_version")).value_or(0) != liveVersion) throw failure;
        if (liveUnchanged && tableRowCounts(copy) != liveCounts) throw failure;
    } catch (...) {
        throw failure;
    }
    return liveUnchanged;
}

void discard(const QString& copyPath) noexcept {
    const QByteArray path = QFile::encodeName(copyPath);
    ::unlink(path.constData());
    for (const QString& suffix : companionSuffixes()) ::unlink((path + suffix.toLatin1()).constData());
}

MadeCopy make(SQLiteDatabase& live, const QString& folder, SafetyCopy::Kind kind,
              std::optional<std::int64_t> schemaVersion, const Clock& clock, const CopyWrittenHook& hook,
              std::optional<std::int64_t> dataVersionBeforeCopy) {
    using Stage = SafetyCopyFailure::Stage;
    QString path;
    try {
        ensurePrivateFolder(folder);
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(clock.now().time_since_epoch()).count();
        QString stem = SafetyCopy::prefix(kind);
        if (kind == SafetyCopy::Kind::preMigration)
            stem += QString::number(schemaVersion.value_or(0)) + QStringLiteral("-");
        stem += QString::number(seconds);
        path = createCopyFile(QFileInfo(folder).absoluteFilePath(), stem);
    } catch (const std::exception& error) {
        throw SafetyCopyFailure(Stage::notWritten, errorDescription(error));
    }

    std::optional<std::int64_t> dataVersion = dataVersionBeforeCopy;
    try {
        if (!dataVersion) dataVersion = live.scalarInt(QStringLiteral("PRAGMA data_version"));
        live.run(QStringLiteral("VACUUM INTO ?"), {SQLValue::text(path)});
        restrictToOwner(path);
    } catch (const std::exception& error) {
        discard(path);
        throw SafetyCopyFailure(Stage::notWritten, errorDescription(error));
    }

    try {
        if (hook) hook(path);
        const bool liveUnchanged = verifyFreshCopy(path, live, dataVersion.value_or(0));
        return {path, QFileInfo(path).fileName(), liveUnchanged};
    } catch (const std::exception& error) {
        discard(path);
        throw SafetyCopyFailure(Stage::notVerified, errorDescription(error));
    } catch (...) {
        discard(path);
        throw SafetyCopyFailure(Stage::notVerified, QStringLiteral("the safety copy could not be verified"));
    }
}

// MARK: Folder

std::optional<Folder> Folder::open(const QString& path) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return Folder(fd);
    switch (errno) {
        case ENOENT:
            return std::nullopt;
        case ENOTDIR:
        case ELOOP:
            throw SafetyCopyError(SafetyCopyError::Case::notAFolder);
        default:
            throw SafetyCopyError(SafetyCopyError::Case::cannotRead);
    }
}

Folder::~Folder() {
    if (fd_ >= 0) ::close(fd_);
}

// MARK: Inventory and deletion

SafetyCopyInventory inventory(const QString& folderPath) {
    SafetyCopyInventory result{folderPath, {}};
    const std::optional<Folder> folder = Folder::open(folderPath);
    if (!folder) return result;

    for (const QString& entry : entryNames(*folder)) {
        const auto recognised = SafetyCopy::recognise(entry);
        if (!recognised) continue;
        const auto size = regularFileSize(*folder, QFile::encodeName(entry));
        if (!size) continue;
        auto existing = std::find_if(result.copies.begin(), result.copies.end(),
                                     [&](const SafetyCopy& copy) { return copy.name == recognised->name; });
        if (existing == result.copies.end())
            existing = result.copies.insert(result.copies.end(), *recognised);
        existing->size += *size;
    }
    std::sort(result.copies.begin(), result.copies.end(), [](const SafetyCopy& a, const SafetyCopy& b) {
        if (a.createdAt != b.createdAt) return a.createdAt > b.createdAt;
        return a.name > b.name;
    });
    return result;
}

SafetyCopyDeletionResult deleteCopies(const SafetyCopyDeletionPlan& plan) {
    SafetyCopyDeletionResult result;
    const std::optional<Folder> folder = Folder::open(plan.directory);
    if (!folder) {
        for (const SafetyCopy& copy : plan.copies) result.notDeleted.append(copy.name);
        return result;
    }

    for (const SafetyCopy& copy : plan.copies) {
        const auto recognised = SafetyCopy::recognise(copy.name);
        if (!recognised || recognised->name != copy.name) {
            result.notDeleted.append(copy.name);
            continue;
        }
        std::vector<std::pair<QByteArray, std::int64_t>> kept;
        const QByteArray mainName = QFile::encodeName(copy.name);
        QList<QByteArray> candidates{mainName};
        for (const QString& suffix : companionSuffixes()) candidates.append(mainName + suffix.toLatin1());
        for (const QByteArray& candidate : candidates) {
            if (const auto size = regularFileSize(*folder, candidate)) kept.emplace_back(candidate, *size);
        }
        if (kept.empty()) {
            result.notDeleted.append(copy.name);
            continue;
        }
        bool removedAll = true;
        for (const auto& [name, size] : kept) {
            if (::unlinkat(folder->fd(), name.constData(), 0) == 0) {
                result.freedBytes += size;
            } else {
                removedAll = false;
            }
        }
        (removedAll ? result.deleted : result.notDeleted).append(copy.name);
    }
    return result;
}

}  // namespace vantel::SafetyCopies
