/*
 * Replaces a file so that its name leads to either the old content or the complete new one.
 * replaceStreamed() writes a temporary file beside the destination, syncs it, sets its permissions
 * and has the caller verify it by reading it back, all before the destination's content is
 * touched. An existing file is then kept under a second hard link while a rename puts the new one
 * in place, and is renamed back if the new one does not end up owner-only. Errors leave as
 * BackupError, and a cancellation leaves unchanged. replace() is the same path for bytes already
 * in memory, and removeLeftover() clears temporary files that an interrupted run left behind.
 */
#include "Backup/SafeFileWriter.h"

#include "Backup/BackupCrypto.h"
#include "Backup/BackupError.h"
#include "Support/DatabaseFiles.h"
#include "Support/PrivateFiles.h"
#include "Support/UnfinishedWrites.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QUuid>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace vantel {

namespace {

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// Describes the link itself when the path is a symbolic link, where statOf() describes what the
// link points to. The checks below depend on which of the two they use.
bool lstatOf(const QString& path, struct stat& info) {
    return ::lstat(native(path).constData(), &info) == 0;
}
bool statOf(const QString& path, struct stat& info) {
    return ::stat(native(path).constData(), &info) == 0;
}
// A link whose target is gone still counts as existing, since its name is taken.
bool exists(const QString& path) {
    struct stat info{};
    return lstatOf(path, info);
}

bool isRegularFileOwnedByCurrentUser(const QString& path) {
    struct stat info{};
    return lstatOf(path, info) && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

QString randomName() {
    if (SafeFileWriter::temporaryNameSource()) return SafeFileWriter::temporaryNameSource()();
    // The first 8 characters of a UUID are hex digits before its first dash. removeLeftover()
    // accepts exactly 8, so another length here would leave files it does not recognise.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().left(8);
}

// The item lies in the destination's own folder because link() and rename() work only within one
// file system.
QString itemName(const QString& folder) {
    return folder + QLatin1Char('/') + QLatin1String(SafeFileWriter::temporaryPrefix) + randomName() +
           QLatin1String(SafeFileWriter::temporarySuffix);
}

void removeQuietly(const QString& path) {
    ::unlink(native(path).constData());
}

// Removes the file; if that fails, at least makes it owner-only.
void discardOrSecure(const QString& path) {
    if (::unlink(native(path).constData()) != 0) ::chmod(native(path).constData(), 0600);
}

void ownerOnly(const QString& path) {
    if (::chmod(native(path).constData(), 0600) != 0) throw BackupError(BackupError::Case::cannotWrite);
}

// The written file, through a descriptor that does not follow a link, to `verify`.
void verifyBack(const QString& path, const SafeFileWriter::VerifyFile& verify) {
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) throw BackupError(BackupError::Case::verificationFailed);
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    // The check is made on the open descriptor, so it concerns the very file that is then read,
    // even if the path changes meanwhile.
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        throw BackupError(BackupError::Case::verificationFailed);
    verify(fd);
}

}  // namespace

// The source is one object for the whole process, so assigning it changes the names drawn by every
// later write.
std::function<QString()>& SafeFileWriter::temporaryNameSource() {
    static std::function<QString()> source;
    return source;
}

bool SafeFileWriter::isOwnerOnlyRegularFile(const QString& path) {
    struct stat info{};
    // The mask includes the set-id and sticky bits, so the mode must be exactly 0600; 0640 and
    // 0400 both fail.
    return lstatOf(path, info) && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 07777) == 0600;
}

QString SafeFileWriter::resolvedPath(const QString& path) {
    return DatabaseFiles::resolvedPath(path);
}

// The result says whether the name has the form of a temporary file, not whether anything was
// deleted.
bool SafeFileWriter::removeLeftover(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    // After the prefix is cut, 8 random characters and the suffix must remain, which is why the
    // length test adds the two.
    const QString random = name.mid(qsizetype(std::strlen(temporaryPrefix)));
    if (!name.startsWith(QLatin1String(temporaryPrefix)) ||
        !random.endsWith(QLatin1String(temporarySuffix)) ||
        random.size() != 8 + qsizetype(std::strlen(temporarySuffix)))
        return false;
    // A link, a folder or another user's file under such a name is left in place, and the answer
    // is still true.
    if (isRegularFileOwnedByCurrentUser(path)) removeQuietly(path);
    return true;
}

// Reads from the descriptor's current position to the end. A piece can be shorter than `size`, and
// pieces already handed over are not taken back when a later read fails.
bool SafeFileWriter::readPieces(int fd, const Output& piece, std::size_t size) {
    QByteArray buffer(static_cast<qsizetype>(size), Qt::Uninitialized);
    while (true) {
        const ssize_t n = ::read(fd, buffer.data(), size);
        if (n < 0) {
            // A signal can interrupt a read before it delivers any data, so the read is tried
            // again.
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        piece(buffer.constData(), static_cast<std::size_t>(n));
    }
}

// Going back to the start makes the result independent of earlier reads. A failure part of the way
// gives no value, never the bytes read so far.
std::optional<QByteArray> SafeFileWriter::readWhole(int fd) {
    QByteArray whole;
    if (::lseek(fd, 0, SEEK_SET) != 0 || !readPieces(fd, [&](const char* data, std::size_t size) {
            whole.append(data, static_cast<qsizetype>(size));
        }))
        return std::nullopt;
    return whole;
}

void SafeFileWriter::replace(const QString& destination, const QByteArray& bytes, const Verify& verify,
                             const SetPermissions& setPermissions) {
    replaceStreamed(
        destination,
        [&](const Output& write) { write(bytes.constData(), static_cast<std::size_t>(bytes.size())); },
        [&](int fd) {
            const auto back = readWhole(fd);
            if (!back) throw BackupError(BackupError::Case::verificationFailed);
            verify(*back);
        },
        setPermissions);
}

void SafeFileWriter::replaceStreamed(const QString& destinationPath, const Produce& produce,
                                     const VerifyFile& verify, const SetPermissions& setPermissions) {
    const auto cannotWrite = [] { return BackupError(BackupError::Case::cannotWrite); };
    const SetPermissions permit = setPermissions ? setPermissions : SetPermissions(ownerOnly);
    try {
        const QString destination = QDir::cleanPath(QFileInfo(destinationPath).absoluteFilePath());
        // This refusal comes before anything is created, so it leaves the folder untouched.
        if (DatabaseFiles::areOpen(destination)) throw cannotWrite();
        const QString folder = QFileInfo(destination).absolutePath();
        struct stat info{};
        // stat follows links, so a folder reached through a symbolic link is accepted.
        if (!statOf(folder, info) || !S_ISDIR(info.st_mode)) throw cannotWrite();
        if (statOf(destination, info) && S_ISDIR(info.st_mode)) throw cannotWrite();

        // 2.-3. The temporary file, 0600 from its creation; never redrawn.
        const QString temporary = itemName(folder);
        // Noted first, so the next launch removes what a kill would leave.
        const UnfinishedWrites::Noted temporaryNote(temporary);
        // O_EXCL makes the open fail if the name exists, so a file already there is never
        // overwritten or reused.
        const int fd =
            ::open(native(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) throw cannotWrite();
        off_t length = 0;
        try {
            produce([&](const char* data, std::size_t size) {
                if (!writeAll(fd, data, static_cast<qsizetype>(size))) throw cannotWrite();
                // Counts the bytes handed over, to be compared with the size the file system
                // reports.
                length += static_cast<off_t>(size);
            });
        } catch (...) {
            ::close(fd);
            // The partial file goes, and the exception travels on as it is, so a cancellation from
            // the producer stays a cancellation.
            removeQuietly(temporary);
            throw;
        }
        struct stat written{};
        // Syncing comes first so that the data is on disk before the rename can make it the
        // destination. The size must equal the bytes produced, which catches a file cut short or
        // extended.
        const bool ok = ::fsync(fd) == 0 && ::fstat(fd, &written) == 0 && S_ISREG(written.st_mode) &&
                        written.st_uid == ::geteuid() && (written.st_mode & 07777) == 0600 &&
                        written.st_size == length;
        // close() stands on the left so that it runs even when the checks failed; the other way
        // round the descriptor would leak.
        if (::close(fd) != 0 || !ok) {
            removeQuietly(temporary);
            throw cannotWrite();
        }
        try {
            // 4.-7.
            permit(temporary);
            // The permission step may be the caller's own function, so its result is checked and
            // not assumed.
            if (!isOwnerOnlyRegularFile(temporary)) throw cannotWrite();
            verifyBack(temporary, verify);
        } catch (...) {
            removeQuietly(temporary);
            throw;
        }

        // 8.-9. The swap: the old file stays reachable as a second link until the new
        // one is in place and owner-only.
        std::optional<QString> kept;
        std::optional<UnfinishedWrites::Noted> keptNote;
        if (statOf(destination, info)) {
            try {
                // The test above follows links but this one does not, so a destination that is a
                // symbolic link to a file is refused.
                if (!isRegularFileOwnedByCurrentUser(destination)) throw cannotWrite();
                // The mode belongs to the file and not to its name, so the second link made below
                // has it too. If the swap is undone, the old file can then pass the owner-only
                // check.
                permit(destination);
                if (!isOwnerOnlyRegularFile(destination)) throw cannotWrite();
            } catch (...) {
                removeQuietly(temporary);
                throw;
            }
            // link() does not replace an existing name, so names are drawn until one is free.
            QString item = itemName(folder);
            while (item == temporary || exists(item)) item = itemName(folder);
            keptNote.emplace(item);
            if (::link(native(destination).constData(), native(item).constData()) != 0) {
                removeQuietly(temporary);
                throw cannotWrite();
            }
            kept = item;
            // The rename replaces the destination in one step, and the old content lives on under
            // the second link. If it fails, the destination is still the old file and both extra
            // names are removed.
            if (::rename(native(temporary).constData(), native(destination).constData()) != 0) {
                removeQuietly(temporary);
                removeQuietly(item);
                throw cannotWrite();
            }
        } else if (!moveWithoutReplacing(temporary, destination)) {
            removeQuietly(temporary);
            throw cannotWrite();
        }
        // The new name must reach the disk before anyone relies on it (and prunes older files).
        syncFolder(folder);

        // 10.-11.
        bool placed = false;
        // An exception here must not leave the function, as the new file is already in place. It
        // leaves `placed` false, and the code below undoes the swap.
        try {
            permit(destination);
            placed = isOwnerOnlyRegularFile(destination);
        } catch (...) {
        }
        if (placed) {
            // The old content goes only now, when its replacement is in place, synced and
            // owner-only.
            if (kept) removeQuietly(*kept);
            return;
        }
        // With no old file to bring back, the new one is deleted. Otherwise the old file is
        // renamed over it, which restores the earlier content in one step.
        if (!kept || !exists(*kept)) {
            discardOrSecure(destination);
        } else if (::rename(native(*kept).constData(), native(destination).constData()) != 0 ||
                   !isOwnerOnlyRegularFile(destination)) {
            discardOrSecure(destination);
        }
        // The undone swap changed the folder again, so it is synced again. The error follows even
        // when the old file is back, because the new content was not stored.
        syncFolder(folder);
        throw cannotWrite();
    } catch (const BackupError&) {
        throw;
    } catch (const BackupCancelled&) {
        // This must stay ahead of the general handlers, which would turn a cancellation into a
        // write error.
        throw;
    } catch (const std::exception& error) {
        throw BackupError::from(error);
    } catch (...) {
        throw cannotWrite();
    }
}

}  // namespace vantel
