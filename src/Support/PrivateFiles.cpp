/*
 * Does its file work through POSIX calls on natively encoded paths and keeps no state between
 * calls. Both public writers go through replaceAtomically, whose temporary name is the form
 * removeAtomicWriteLeftover recognises, so the two must change together. The sweep filters a
 * folder's entries by name and age and leaves the final decision to that same check.
 * ensurePrivateFolder climbs to the nearest existing parent and creates downwards from there;
 * privateTemporaryRoot relies on it.
 */
#include "Support/PrivateFiles.h"

#include "Support/DatabaseFiles.h"
#include "Support/UnfinishedWrites.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

namespace vantel {

namespace {

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

void syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool moveWithoutReplacing(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL tells of a file system without the flag, ENOSYS of a kernel without the call. Any
    // other errno, such as EEXIST, is the answer itself and stays set for the caller.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: link(2) refuses a taken name too.
    if (::link(source.constData(), target.constData()) != 0) return false;
    ::unlink(source.constData());
    return true;
}

bool processIsRunning(qint64 pid) {
    // kill(2) reads 0 and negative ids as process groups, and an id too wide for pid_t would be
    // cut down to another process's: 4294967297 would become 1.
    if (pid <= 0 || pid != qint64(pid_t(pid))) return false;
    // Signal 0 delivers nothing and only tests for the process; EPERM still proves that it exists.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

bool writeAll(int fd, const char* bytes, qsizetype length) {
    qsizetype written = 0;
    // When 4 of 10 bytes are taken, the next round asks for 6 from offset 4; a length of 0 writes
    // nothing and succeeds.
    while (written < length) {
        const ssize_t n = ::write(fd, bytes + written, static_cast<size_t>(length - written));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        written += n;
    }
    return true;
}

FileError::FileError(const QString& path, int errorNumber, const QString& what)
    : std::runtime_error((what + QStringLiteral(": ") + path + QStringLiteral(" (") + errnoText(errorNumber) +
                          QStringLiteral(")"))
                             .toStdString()),
      path_(path),
      errorNumber_(errorNumber) {}

void ensurePrivateFolder(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    const QByteArray native = QFile::encodeName(clean);
    struct stat info{};
    // lstat describes a symbolic link itself, which lets the check below refuse it; stat would
    // report the folder behind it.
    if (::lstat(native.constData(), &info) != 0) {
        if (errno != ENOENT) throw FileError(clean, errno, QStringLiteral("cannot inspect folder"));
        const QString parent = QFileInfo(clean).path();
        // With only /a present, /a/b/c first recurses for /a/b. A parent that exists is neither
        // checked nor tightened, and the root, being its own parent, ends the climb.
        if (parent != clean && !QFileInfo::exists(parent)) ensurePrivateFolder(parent);
        // EEXIST is accepted because another process may have made the folder since the first
        // lstat; the second one then inspects whatever is there.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            throw FileError(clean, errno, QStringLiteral("cannot create folder"));
        if (::lstat(native.constData(), &info) != 0)
            throw FileError(clean, errno, QStringLiteral("cannot inspect folder"));
    }
    if (S_ISLNK(info.st_mode) || !S_ISDIR(info.st_mode))
        throw FileError(clean, ENOTDIR, QStringLiteral("not a folder"));
    if (info.st_uid != ::geteuid())
        throw FileError(clean, EPERM, QStringLiteral("folder owned by another user"));
    // The mask takes in the setuid, setgid and sticky bits, so 02700 also counts as different and
    // is reset.
    if ((info.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        throw FileError(clean, errno, QStringLiteral("cannot restrict folder"));
}

void createFileExclusively(const QString& path, int mode) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, static_cast<mode_t>(mode));
    if (fd < 0) throw FileError(path, errno, QStringLiteral("cannot create file"));
    ::fchmod(fd, static_cast<mode_t>(mode));  // the umask may have narrowed it; never widened past mode
    ::close(fd);
}

namespace {

constexpr qsizetype uuidDigits = 32;

void replaceAtomically(const QString& path, const QByteArray& bytes, int mode, bool noted) {
    // A rename over a file of the open database would swap its data under SQLite's feet.
    if (DatabaseFiles::areOpen(path))
        throw FileError(path, EPERM, QStringLiteral("the notes database is not replaced"));
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    // For notes.json this gives ".notes.json.", 32 hexadecimal digits and ".tmp". It must lie in
    // the target's own folder, as rename cannot cross file systems.
    const QString temporary = folder + QStringLiteral("/.") + target.fileName() + QStringLiteral(".") +
                              QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".tmp");
    const QByteArray nativeTemporary = QFile::encodeName(temporary);
    // Noted before the file exists, so a kill right after the open leaves no unnoted file; the
    // note lives until this function returns or throws.
    std::optional<UnfinishedWrites::Noted> note;
    if (noted) note.emplace(temporary);
    const int fd = ::open(nativeTemporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                          static_cast<mode_t>(mode));
    if (fd < 0) throw FileError(temporary, errno, QStringLiteral("cannot create temporary file"));
    // Takes errno first, since close and unlink may overwrite it. It always throws, so no step
    // after a failed one runs.
    auto fail = [&](const QString& what) {
        const int error = errno;
        ::close(fd);
        ::unlink(nativeTemporary.constData());
        throw FileError(path, error, what);
    };
    ::fchmod(fd, static_cast<mode_t>(mode));
    if (!writeAll(fd, bytes.constData(), bytes.size())) fail(QStringLiteral("cannot write file"));
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // incomplete contents.
    if (::fsync(fd) != 0) fail(QStringLiteral("cannot flush file"));
    // Does not go through fail: Linux releases the descriptor even when close reports an error,
    // and a second close could hit a file another thread has just opened.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(nativeTemporary.constData());
        throw FileError(path, error, QStringLiteral("cannot close file"));
    }
    if (::rename(nativeTemporary.constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        ::unlink(nativeTemporary.constData());
        throw FileError(path, error, QStringLiteral("cannot replace file"));
    }
    syncFolder(folder);
}

}  // namespace

void writeFileAtomically(const QString& path, const QByteArray& bytes, int mode) {
    replaceAtomically(path, bytes, mode, false);
}

void exportFileAtomically(const QString& path, const QByteArray& bytes) {
    replaceAtomically(path, bytes, 0600, true);
}

bool removeAtomicWriteLeftover(const QString& path) {
    // ".<target's name>.<32 hexadecimal digits>.tmp"
    const QString name = QFileInfo(path).fileName();
    if (!name.startsWith(QLatin1Char('.')) || !name.endsWith(QStringLiteral(".tmp"))) return false;
    const QString stem = name.chopped(4);
    // The shortest stem is 35 characters: a dot, one character of the target's name, a dot and 32
    // digits. In ".a." plus digits the second dot sits at 35 - 32 - 1 = 2.
    if (stem.size() < uuidDigits + 3 || stem[stem.size() - uuidDigits - 1] != QLatin1Char('.')) return false;
    for (const QChar c : stem.right(uuidDigits))
        if (!c.isDigit() && (c < QLatin1Char('a') || c > QLatin1Char('f'))) return false;
    const QByteArray native = QFile::encodeName(path);
    struct stat info{};
    if (::lstat(native.constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
        ::unlink(native.constData());
    // True speaks of the name alone: it is also the answer when the file was absent, not ours to
    // unlink, or could not be removed.
    return true;
}

int sweepAtomicWriteLeftovers(const QString& folder, const QString& target, std::chrono::seconds age) {
    const QString prefix = QStringLiteral(".") + target + QStringLiteral(".");
    // The temporary names begin with a dot, so without QDir::Hidden the listing would omit them.
    const QStringList names =
        QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    // With an age of 60 seconds, a file changed 61 seconds ago is taken and one changed 30 seconds
    // ago stays.
    const time_t before = ::time(nullptr) - static_cast<time_t>(age.count());
    int removed = 0;
    for (const QString& name : names) {
        if (!target.isEmpty() && !name.startsWith(prefix)) continue;
        const QString path = folder + QLatin1Char('/') + name;
        struct stat info{};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || info.st_mtime > before) continue;
        // A matching name does not prove removal, so only a path that is gone afterwards counts.
        if (removeAtomicWriteLeftover(path) && !QFileInfo::exists(path)) ++removed;
    }
    return removed;
}

QString privateTemporaryRoot() {
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QFileInfo(base).isDir())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString root = base + QStringLiteral("/vantel-tmp");
    ensurePrivateFolder(root);
    return root;
}

}  // namespace vantel
