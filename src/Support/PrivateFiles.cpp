#include "Support/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantel {

namespace {

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace

void syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool writeAll(int fd, const char* bytes, qsizetype length) {
    qsizetype written = 0;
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
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0) {
        if (errno != ENOENT) throw FileError(clean, errno, QStringLiteral("cannot inspect folder"));
        const QString parent = QFileInfo(clean).path();
        if (parent != clean && !QFileInfo::exists(parent)) ensurePrivateFolder(parent);
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            throw FileError(clean, errno, QStringLiteral("cannot create folder"));
        if (::lstat(native.constData(), &info) != 0)
            throw FileError(clean, errno, QStringLiteral("cannot inspect folder"));
    }
    if (S_ISLNK(info.st_mode) || !S_ISDIR(info.st_mode))
        throw FileError(clean, ENOTDIR, QStringLiteral("not a folder"));
    if (info.st_uid != ::geteuid()) throw FileError(clean, EPERM, QStringLiteral("folder owned by another user"));
    if ((info.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        throw FileError(clean, errno, QStringLiteral("cannot restrict folder"));
}

void createFileExclusively(const QString& path, int mode) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                          static_cast<mode_t>(mode));
    if (fd < 0) throw FileError(path, errno, QStringLiteral("cannot create file"));
    ::fchmod(fd, static_cast<mode_t>(mode));  // the umask may have narrowed it; never widened past mode
    ::close(fd);
}

void writeFileAtomically(const QString& path, const QByteArray& bytes, int mode) {
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    const QString temporary = folder + QStringLiteral("/.") + target.fileName() + QStringLiteral(".") +
                              QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".tmp");
    const QByteArray nativeTemporary = QFile::encodeName(temporary);
    const int fd = ::open(nativeTemporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                          static_cast<mode_t>(mode));
    if (fd < 0) throw FileError(temporary, errno, QStringLiteral("cannot create temporary file"));
    auto fail = [&](const QString& what) {
        const int error = errno;
        ::close(fd);
        ::unlink(nativeTemporary.constData());
        throw FileError(path, error, what);
    };
    ::fchmod(fd, static_cast<mode_t>(mode));
    if (!writeAll(fd, bytes.constData(), bytes.size())) fail(QStringLiteral("cannot write file"));
    if (::fsync(fd) != 0) fail(QStringLiteral("cannot flush file"));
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

QString privateTemporaryRoot() {
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QFileInfo(base).isDir())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString root = base + QStringLiteral("/vantel-tmp");
    ensurePrivateFolder(root);
    return root;
}

}  // namespace vantel
