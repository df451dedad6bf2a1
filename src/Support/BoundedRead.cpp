/*
 * Reads a whole regular file into memory under a byte limit and, on top of that, decodes it
 * strictly as UTF-8. The check against open databases must come before the open, since closing a
 * second descriptor would drop SQLite's locks. Type and size are taken from the descriptor and not
 * from the path, so they describe the very file that is read.
 */
#include "Support/BoundedRead.h"

#include "Support/DatabaseFiles.h"

#include <QFile>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

namespace vantel {

std::optional<QByteArray> readRegularFile(const QString& path, qsizetype limit) {
    if (DatabaseFiles::areOpen(path)) return std::nullopt;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > limit) return std::nullopt;
    // Room for what the file holds now and one byte more; it grows, up to one byte past
    // the limit, only for a file that grew meanwhile.
    QByteArray bytes(qsizetype(std::min<qint64>(info.st_size, limit)) + 1, Qt::Uninitialized);
    qsizetype total = 0;
    for (;;) {
        if (total == bytes.size()) {
            // A full buffer of limit + 1 bytes already proves the file too long, so reading stops
            // and the check after the loop refuses it.
            if (bytes.size() > limit) break;
            bytes.resize(std::min<qsizetype>(limit + 1, bytes.size() * 2));
        }
        const ssize_t got = ::read(fd, bytes.data() + total, std::size_t(bytes.size() - total));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        total += got;
    }
    if (total > limit) return std::nullopt;
    bytes.truncate(total);
    bytes.squeeze();
    return bytes;
}

std::optional<QString> readUtf8File(const QString& path, qsizetype limit) {
    const std::optional<QByteArray> bytes = readRegularFile(path, limit);
    if (!bytes) return std::nullopt;
    // Stateless makes a sequence cut off at the end of the bytes an error instead of holding it
    // back for a next chunk.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(*bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

}  // namespace vantel
