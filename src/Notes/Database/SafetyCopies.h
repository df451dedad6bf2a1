// Verified copies of the whole notes database, taken with VACUUM INTO just before an
// operation rewrites much of it (a migration, the Message-ID repair, a restore), and
// the listing and deletion of those copies for the safety-copies window.
//
// Every copy file is created by us with O_EXCL and mode 0600 inside an owner-only
// (0700) folder before SQLite writes into it, so no copy is ever readable by others,
// not even for a moment. It is written under a hidden name that no copy has and takes
// its copy's name only once it is checked and on disk, so a killed maker never leaves a
// broken file under a copy's name. Only keepNewest deletes verified copies on its own. No
// state is kept between calls; everything blocks the caller. The live connection must
// belong to the caller and have no open transaction.
#pragma once

#include "Notes/Database/SQLiteDatabase.h"
#include "Notes/Database/SafetyCopy.h"
#include "Notes/Database/SafetyCopyDeletionPlan.h"
#include "Notes/Database/SafetyCopyDeletionResult.h"
#include "Notes/Database/SafetyCopyInventory.h"
#include "Support/Clock.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace vantel {

namespace SafetyCopies {

using RowCounts = std::map<QString, std::int64_t>;

// Called with a written copy's path before it is verified; throwing fails the copy.
using CopyWrittenHook = std::function<void(const QString& copyPath)>;

// "-wal", "-shm", "-journal": SQLite's side files, named after the main file.
const QStringList& companionSuffixes();

// The copies folder of a database file: "Backups" in the file's own folder.
QString folderFor(const QString& databasePath);

// Row count of every table but SQLite's own, by name. Throws SQLiteError.
RowCounts tableRowCounts(SQLiteDatabase& db);

// Checks a copy just written from `live`: quick_check "ok", the same user_version and,
// when nothing was committed elsewhere since `dataVersionBeforeCopy` was read, the same
// row counts. Returns true when fully verified, false when the live database changed
// meanwhile (the counts were then not compared). Throws SafetyCopyError
// (verificationFailed); the copy file is left for the caller to discard.
bool verifyFreshCopy(const QString& copyPath, SQLiteDatabase& live, std::int64_t dataVersionBeforeCopy);

// Removes a copy's main file and its companions; never fails.
void discard(const QString& copyPath) noexcept;

struct MadeCopy {
    QString path;
    QString name;
    bool liveUnchanged = false;  // verifyFreshCopy's answer; each maker decides what false means

    bool operator==(const MadeCopy&) const = default;
};

// Writes and verifies a copy of `live` into `folder`, named after `kind` (with
// `schemaVersion` for pre-migration copies), the clock's whole seconds and, when that
// name is taken, a counter from 2. `dataVersionBeforeCopy` is read here unless the
// caller read it already. The hook gets the copy under its hidden name. Throws
// SafetyCopyFailure after discarding the copy.
MadeCopy make(SQLiteDatabase& live, const QString& folder, SafetyCopy::Kind kind,
              std::optional<std::int64_t> schemaVersion, const Clock& clock, const CopyWrittenHook& hook = {},
              std::optional<std::int64_t> dataVersionBeforeCopy = std::nullopt);

// Removes what killed makers left in the folder: hidden unfinished copies (regular
// files of ours, never through a link) whose writing process is gone. Never fails.
void removeUnfinished(const QString& folder) noexcept;

// A copies folder opened once (read-only, as a directory, never through a symbolic
// link, close-on-exec); its entries are examined and removed relative to it.
class Folder {
public:
    // Nothing when the folder does not exist. Throws SafetyCopyError: notAFolder for a
    // file or a symbolic link, cannotRead for any other failure.
    static std::optional<Folder> open(const QString& path);

    Folder(Folder&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Folder& operator=(Folder&&) = delete;
    Folder(const Folder&) = delete;
    ~Folder();

    int fd() const { return fd_; }

private:
    explicit Folder(int fd) : fd_(fd) {}
    int fd_;
};

// The copies of a folder by their names; folders, symbolic links and special files
// named like copies are ignored. A missing folder is an empty inventory. Throws
// SafetyCopyError: notAFolder or cannotRead.
SafetyCopyInventory inventory(const QString& folder);

// Removes each planned copy's regular files relative to the folder; reports per copy.
// Throws SafetyCopyError (notAFolder, cannotRead) only when the folder cannot be opened.
SafetyCopyDeletionResult deleteCopies(const SafetyCopyDeletionPlan& plan);

// How many copies of one kind a maker keeps once its own copy is verified.
inline constexpr std::size_t keptPerKind = 5;

// Removes the copies of `kind` in the folder past the newest `keep` of them, the oldest
// first; never `made` (the copy just verified), nor the newest pre-migration copy.
// Never fails: a copy that cannot be listed or removed stays.
void keepNewest(const QString& folder, SafetyCopy::Kind kind, std::size_t keep, const QString& made) noexcept;

}  // namespace SafetyCopies

}  // namespace vantel
