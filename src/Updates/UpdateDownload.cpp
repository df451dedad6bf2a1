/*
 * Does the file work around a download: the partial file is named and opened for the transfer,
 * then hashed, then moved to a free final name. The functions keep no state between calls, so the
 * order is the caller's to keep. Failures come back as -1 with errno, as none, or from sha256Hex
 * as a FileError.
 */
#include "Updates/UpdateDownload.h"

#include "Support/PrivateFiles.h"
#include "Updates/UpdateHost.h"

#include <QDir>
#include <QFile>

#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

namespace vantel::UpdateDownload {

namespace {

constexpr std::size_t checksumChunk = 1'048'576;
constexpr int maximumCopies = 1000;

QString fileBase(const SemanticVersion& version) {
    return QStringLiteral("Vantel-") + version.description();
}

const QString extension = QStringLiteral(".tar.gz");

// Moves without replacing: renameat2 where the file system knows it, else link and unlink.
bool moveNoReplace(const QByteArray& from, const QByteArray& to) {
    // The test for an existing target and the move are one atomic step here; a separate test would
    // leave a gap in which a new file could be overwritten.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return true;
    // These two errors mean the flag or the call is not supported, so the fallback is tried.
    // Others, such as EEXIST, stay in errno for moveIntoPlace.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // link also fails with EEXIST when the target exists, so the fallback replaces nothing either.
    if (::link(from.constData(), to.constData()) != 0) return false;
    ::unlink(from.constData());
    return true;
}

}  // namespace

QString fileName(const SemanticVersion& version) {
    return fileBase(version) + extension;
}

QString partialName(const SemanticVersion& version) {
    return QStringLiteral(".") + fileName(version) + QStringLiteral(".part");
}

QUrl url(const UpdateHost& host, const SemanticVersion& version) {
    return host.file(version);
}

QString sha256Hex(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw FileError(path, errno, QStringLiteral("cannot open the file"));
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        ::close(fd);
        throw FileError(path, 0, QStringLiteral("cannot start SHA-256"));
    }
    std::vector<unsigned char> chunk(checksumChunk);
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            // Saved first, because close may change errno.
            const int error = errno;
            ::close(fd);
            throw FileError(path, error, QStringLiteral("cannot read the file"));
        }
        if (got == 0) break;
        EVP_DigestUpdate(context.get(), chunk.data(), std::size_t(got));
    }
    ::close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    // SHA-256 gives 32 bytes, so 64 digits; toHex writes them in lower case.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

int openPartialFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // Non-blocking so that a planted pipe cannot hold the open; emptied only after the check.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    struct stat info{};
    // The check looks at the open descriptor, not the path, so it holds for the very file that
    // will be written even if the name is changed meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // Emptying drops what an earlier attempt left. Otherwise a shorter new body would keep an old
    // tail and fail its checksum.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || ::ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

std::optional<QString> moveIntoPlace(const QString& partial, const QString& folder,
                                     const SemanticVersion& version) {
    const QByteArray from = QFile::encodeName(partial);
    // Each round tries the move itself instead of asking whether the name is free. Only a taken
    // name leads to the next number; another error ends the search, as do 1000 taken names.
    for (int copy = 1; copy <= maximumCopies; ++copy) {
        const QString name =
            copy == 1 ? fileName(version) : fileBase(version) + QStringLiteral(" (%1)").arg(copy) + extension;
        const QString target = QDir(folder).filePath(name);
        if (moveNoReplace(from, QFile::encodeName(target))) return target;
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace vantel::UpdateDownload
