/*
 * Makes, checks, lists and deletes copies of a database in a folder beside it. make writes to a
 * hidden unfinished name, has verifyFreshCopy compare the result with the live database, flushes
 * it, and only then gives it a visible name, so a listed name stands for a finished copy.
 * removeUnfinished clears what an interrupted make left behind. inventory, deleteCopies and
 * keepNewest work on names that SafetyCopy::recognise accepts, and reach the files through an open
 * Folder descriptor instead of a path.
 */
#include "Notes/Database/SafetyCopies.h"

#include "Notes/Database/SafetyCopyError.h"
#include "Notes/Database/SafetyCopyFailure.h"
#include "Support/PrivateFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <limits>

namespace vantel::SafetyCopies {

namespace {

// Doubles inner quotes, so a table named a"b becomes "a""b". Identifiers cannot be bound as
// parameters, which is why the name goes into the SQL text.
QString quotedIdentifier(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The size of a regular file in the folder, examined without following a symbolic link.
std::optional<std::int64_t> regularFileSize(const Folder& folder, const QByteArray& name) {
    // Absent for a missing entry, a folder, a symbolic link or any other special file, so callers
    // skip these alike.
    struct stat info{};
    if (::fstatat(folder.fd(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    if (!S_ISREG(info.st_mode)) return std::nullopt;
    return static_cast<std::int64_t>(info.st_size);
}

// The names of the folder's entries, read through its descriptor.
QStringList entryNames(const Folder& folder) {
    // closedir closes the descriptor it works on, so the listing uses a duplicate and the Folder
    // keeps its own. Both share one read position, hence the rewind, without which a second
    // listing could start at the end.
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
        // readdir returns null both at the end and on an error, and errno alone tells them apart,
        // so it is cleared before each call.
        errno = 0;
        const dirent* entry = ::readdir(directory);
        if (entry == nullptr) break;
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..") continue;
        names.append(QFile::decodeName(name));
    }
    // Saved before closedir, which may overwrite errno.
    const int error = errno;
    ::closedir(directory);
    if (error != 0) throw SafetyCopyError(SafetyCopyError::Case::cannotRead);
    return names;
}

QString errorDescription(const std::exception& error) {
    if (const auto* sqlite = dynamic_cast<const SQLiteError*>(&error)) return sqlite->description();
    return QString::fromUtf8(error.what());
}

// Where a copy is written until it is complete and checked: a hidden name that no copy
// ever has, telling the process that writes it, e.g.
// ".pre-restore-1700000000.sqlite.4242-0a1b2c3d.tmp".
QString unfinishedName(const QString& stem) {
    // The eight random hex digits keep two copies apart when the same process writes them with the
    // same stem.
    return QStringLiteral(".") + stem + QStringLiteral(".sqlite.") + QString::number(::getpid()) +
           QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128).left(8) + QStringLiteral(".tmp");
}

// The process that wrote an unfinished copy (or one of its companions), from its name.
std::optional<pid_t> writerOfUnfinished(QString name) {
    // Traced for ".pre-restore-1700000000.sqlite.4242-0a1b2c3d.tmp-wal": "-wal" is cut, then the
    // leading dot and ".tmp". The last dot left splits off "4242-0a1b2c3d", and the result is
    // 4242. A name that misses any part of this shape gives nothing, so removeUnfinished leaves
    // that file alone.
    if (!name.startsWith(QLatin1Char('.'))) return std::nullopt;
    for (const QString& suffix : companionSuffixes())
        if (name.endsWith(QStringLiteral(".tmp") + suffix)) {
            name.chop(suffix.size());
            break;
        }
    if (!name.endsWith(QStringLiteral(".tmp"))) return std::nullopt;
    // Five characters go: the leading dot and the four of ".tmp".
    name = name.mid(1, name.size() - 5);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return std::nullopt;
    const QString main = name.left(dot);
    const QStringList writer = name.mid(dot + 1).split(QLatin1Char('-'));
    const auto copy = SafetyCopy::recognise(main);
    // The middle part must be a copy's own name; a name that recognise maps to a different one is
    // refused.
    if (!copy || copy->name != main || writer.size() != 2 || writer[1].size() != 8) return std::nullopt;
    for (const QChar c : writer[1])
        if (!c.isDigit() && (c < QLatin1Char('a') || c > QLatin1Char('f'))) return std::nullopt;
    bool number = false;
    const qlonglong pid = writer[0].toLongLong(&number);
    // Zero and negative numbers name no single process, and the upper bound keeps the cast to
    // pid_t from changing the value.
    if (!number || pid <= 0 || pid > std::numeric_limits<pid_t>::max() || writer[0].size() > 10)
        return std::nullopt;
    return pid_t(pid);
}

// Gives the verified copy its name: the first of "<stem>.sqlite", "<stem>-2.sqlite", …
// that is free, taken without ever replacing a file.
QString place(const QString& folder, const QString& stem, const QString& unfinished) {
    // With "<stem>.sqlite" and "<stem>-2.sqlite" taken, the third pass tries "<stem>-3.sqlite".
    // The move itself detects a taken name, so no other process can slip in between a check and
    // the move.
    for (int counter = 1;; ++counter) {
        const QString name =
            counter == 1 ? stem + QStringLiteral(".sqlite")
                         : stem + QStringLiteral("-") + QString::number(counter) + QStringLiteral(".sqlite");
        const QString path = folder + QLatin1Char('/') + name;
        if (moveWithoutReplacing(unfinished, path)) return path;
        // An existing name leads to the next counter; any other error would repeat for each name,
        // so it ends the search.
        if (errno != EEXIST) throw FileError(path, errno, QStringLiteral("cannot name the safety copy"));
    }
}

void syncFile(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw FileError(path, errno, QStringLiteral("cannot open the safety copy"));
    const int result = ::fsync(fd);
    // Kept before close, which may set errno itself.
    const int error = errno;
    ::close(fd);
    if (result != 0) throw FileError(path, error, QStringLiteral("cannot flush the safety copy"));
}

}  // namespace

const QStringList& companionSuffixes() {
    // The endings SQLite appends to a database's file name for its write-ahead log, shared memory
    // and rollback journal.
    static const QStringList suffixes{"-wal", "-shm", "-journal"};
    return suffixes;
}

// "/data/notes.sqlite" gives "/data/Backups". The path is only computed here; make creates the
// folder.
QString folderFor(const QString& databasePath) {
    return QFileInfo(databasePath).absolutePath() + QStringLiteral("/Backups");
}

// The names are read to the end before counting starts. Without a surrounding transaction each
// count could see a different state of the database, so verifyFreshCopy opens one for the live
// side.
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

// Returns true when row counts were compared and matched, and false when another connection
// committed since dataVersionBeforeCopy was read, which makes the counts incomparable. Each
// mismatch or error is thrown as verificationFailed. Call it with no transaction open on live,
// because BEGIN cannot be nested.
bool verifyFreshCopy(const QString& copyPath, SQLiteDatabase& live, std::int64_t dataVersionBeforeCopy) {
    const SafetyCopyError failure(SafetyCopyError::Case::verificationFailed);
    std::int64_t liveVersion = 0;
    RowCounts liveCounts;
    std::optional<std::int64_t> dataVersion;
    try {
        // One read transaction makes the version, the counts and the data version describe the
        // same state.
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
        // Opened read-only, so checking cannot alter the copy.
        SQLiteDatabase copy(copyPath, true);
        const auto check = copy.query(
            QStringLiteral("PRAGMA quick_check"), {},
            [](const SQLiteDatabase::Row& row) { return row.text(0).value_or(QStringLiteral("?")); });
        // A sound database answers with exactly one row, "ok". Comparing the whole list also
        // rejects an empty answer and a list of problems.
        if (check != std::vector<QString>{QStringLiteral("ok")}) throw failure;
        if (copy.scalarInt(QStringLiteral("PRAGMA user_version")).value_or(0) != liveVersion) throw failure;
        if (liveUnchanged && tableRowCounts(copy) != liveCounts) throw failure;
    } catch (...) {
        throw failure;
    }
    return liveUnchanged;
}

// Removes the file and its companions. Failures are ignored, a missing file being the usual case,
// so it can be called on each error path and also after the move.
void discard(const QString& copyPath) noexcept {
    const QByteArray path = QFile::encodeName(copyPath);
    ::unlink(path.constData());
    for (const QString& suffix : companionSuffixes()) ::unlink((path + suffix.toLatin1()).constData());
}

// Runs in four stages, each turning its errors into a SafetyCopyFailure that says whether writing
// or verifying failed. Once the hidden file exists, the later stages discard it before they throw.
MadeCopy make(SQLiteDatabase& live, const QString& folder, SafetyCopy::Kind kind,
              std::optional<std::int64_t> schemaVersion, const Clock& clock, const CopyWrittenHook& hook,
              std::optional<std::int64_t> dataVersionBeforeCopy) {
    using Stage = SafetyCopyFailure::Stage;
    QString directory, stem, unfinished;
    try {
        ensurePrivateFolder(folder);
        directory = QFileInfo(folder).absoluteFilePath();
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(clock.now().time_since_epoch());
        stem = SafetyCopy::prefix(kind);
        // Schema version 7 adds "7-" between the prefix and the time; an absent version is written
        // as 0.
        if (kind == SafetyCopy::Kind::preMigration)
            stem += QString::number(schemaVersion.value_or(0)) + QStringLiteral("-");
        stem += SafetyCopy::timeInName(kind, std::chrono::sys_seconds(seconds));
        // Created by us, owner-only, before SQLite writes into it.
        unfinished = directory + QLatin1Char('/') + unfinishedName(stem);
        // VACUUM INTO accepts an existing target if it is empty, so the file can be created with
        // its final permissions first.
        createFileExclusively(unfinished, 0600);
    } catch (const std::exception& error) {
        throw SafetyCopyFailure(Stage::notWritten, errorDescription(error));
    }

    std::optional<std::int64_t> dataVersion = dataVersionBeforeCopy;
    try {
        // Must be read before the copy starts. Read afterwards, it would hide a commit made by
        // another connection while the copy was being written.
        if (!dataVersion) dataVersion = live.scalarInt(QStringLiteral("PRAGMA data_version"));
        live.run(QStringLiteral("VACUUM INTO ?"), {SQLValue::text(unfinished)});
        if (::chmod(QFile::encodeName(unfinished).constData(), 0600) != 0)
            throw FileError(unfinished, errno, QStringLiteral("cannot restrict the safety copy"));
    } catch (const std::exception& error) {
        discard(unfinished);
        throw SafetyCopyFailure(Stage::notWritten, errorDescription(error));
    }

    bool liveUnchanged = false;
    try {
        // Runs between writing and checking, so whatever the hook does to the file is covered by
        // the verification.
        if (hook) hook(unfinished);
        liveUnchanged = verifyFreshCopy(unfinished, live, dataVersion.value_or(0));
    } catch (const std::exception& error) {
        discard(unfinished);
        throw SafetyCopyFailure(Stage::notVerified, errorDescription(error));
    } catch (...) {
        discard(unfinished);
        throw SafetyCopyFailure(Stage::notVerified, QStringLiteral("the safety copy could not be verified"));
    }

    // Only a complete, checked copy that has reached the disk takes a copy's name.
    try {
        // The contents are flushed before the rename, so a crash cannot leave a visible name on
        // data that never reached the disk.
        syncFile(unfinished);
        const QString path = place(directory, stem, unfinished);
        discard(unfinished);  // companions a check may have left under the hidden name
        // The new name is an entry of the folder, which needs a flush of its own to survive a
        // crash.
        syncFolder(directory);
        return {path, QFileInfo(path).fileName(), liveUnchanged};
    } catch (const std::exception& error) {
        discard(unfinished);
        throw SafetyCopyFailure(Stage::notWritten, errorDescription(error));
    }
}

// Best effort: an error ends the sweep quietly and leaves the remaining files for a later call. A
// missing folder is nothing to do.
void removeUnfinished(const QString& folderPath) noexcept {
    try {
        const std::optional<Folder> folder = Folder::open(folderPath);
        if (!folder) return;
        for (const QString& entry : entryNames(*folder)) {
            const auto writer = writerOfUnfinished(entry);
            // A copy that a running process (this one included) is still writing stays.
            if (!writer || processIsRunning(*writer)) continue;
            const QByteArray name = QFile::encodeName(entry);
            struct stat info{};
            if (::fstatat(folder->fd(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
            // Limits removal to regular files owned by the effective user, so a link or another
            // user's file with a matching name stays.
            if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
            ::unlinkat(folder->fd(), name.constData(), 0);
        }
    } catch (...) {
    }
}

// MARK: Folder

std::optional<Folder> Folder::open(const QString& path) {
    // O_NOFOLLOW refuses a symbolic link as the last part of the path. Later calls use the
    // descriptor, so they stay in this folder even if its path is renamed or replaced.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return Folder(fd);
    switch (errno) {
        // A missing folder is an ordinary state, not an error: inventory reports it as empty.
        case ENOENT:
            return std::nullopt;
        // A plain file gives ENOTDIR, and a symbolic link gives one of these two.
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
    // Entries for which recognise gives the same name merge into one copy, whichever is read
    // first. A main file of 4096 bytes and a log of 512 add 4608 to its size.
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
        // Newest first, which keepNewest relies on. Equal times are ordered by name, so the result
        // does not depend on the order in which the folder lists its entries.
        if (a.createdAt != b.createdAt) return a.createdAt > b.createdAt;
        return a.name > b.name;
    });
    return result;
}

// Files the copies of the plan under deleted or notDeleted by name, and carries on after a
// failure. If the main file goes but a companion cannot be removed, the copy counts as not
// deleted, while freedBytes still includes the main file.
SafetyCopyDeletionResult deleteCopies(const SafetyCopyDeletionPlan& plan) {
    SafetyCopyDeletionResult result;
    const std::optional<Folder> folder = Folder::open(plan.directory);
    if (!folder) {
        for (const SafetyCopy& copy : plan.copies) result.notDeleted.append(copy.name);
        return result;
    }

    for (const SafetyCopy& copy : plan.copies) {
        const auto recognised = SafetyCopy::recognise(copy.name);
        // The plan's names are checked again here, so a name that is not exactly a copy's own
        // cannot lead to a deletion.
        if (!recognised || recognised->name != copy.name) {
            result.notDeleted.append(copy.name);
            continue;
        }
        std::vector<std::pair<QByteArray, std::int64_t>> kept;
        const QByteArray mainName = QFile::encodeName(copy.name);
        QList<QByteArray> candidates{mainName};
        for (const QString& suffix : companionSuffixes()) candidates.append(mainName + suffix.toLatin1());
        for (const QByteArray& candidate : candidates) {
            // Sizes are taken before the deletion, since an unlinked name can no longer be
            // measured. Entries that are absent or not regular files drop out here.
            if (const auto size = regularFileSize(*folder, candidate)) kept.emplace_back(candidate, *size);
        }
        // Nothing was found under this name, so the copy is reported as not deleted rather than as
        // a success.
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

// Copies of other kinds are not touched. More than keep may remain, because a protected copy is
// passed over without another being deleted in its place.
void keepNewest(const QString& folderPath, SafetyCopy::Kind kind, std::size_t keep,
                const QString& made) noexcept {
    try {
        const SafetyCopyInventory listed = inventory(folderPath);
        const std::optional<SafetyCopy> newestPreMigration = listed.newestPreMigrationCopy();
        std::vector<SafetyCopy> ofKind;  // newest first, as listed
        for (const SafetyCopy& copy : listed.copies)
            if (copy.kind == kind) ofKind.push_back(copy);
        SafetyCopyDeletionPlan plan;
        plan.directory = listed.directory;
        // Walks from the oldest towards the newest. With 5 copies and keep 3, i takes 5 and 4,
        // which picks indexes 4 and 3; with keep or fewer copies the loop does not run.
        for (std::size_t i = ofKind.size(); i > keep; --i) {
            const SafetyCopy& copy = ofKind[i - 1];
            // Spares the copy just made, even if a clock set back sorts it among the old ones, and
            // the newest pre-migration copy.
            if (QFileInfo(made).fileName() == copy.name ||
                (newestPreMigration && newestPreMigration->name == copy.name))
                continue;
            plan.copies.push_back(copy);
        }
        if (!plan.copies.empty()) deleteCopies(plan);
    } catch (...) {
        // Older copies stay; the one just made is what the caller needs.
    }
}

}  // namespace vantel::SafetyCopies
