#include "Markdown/Views/IncomingFile.h"

#include "Support/BoundedRead.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QMimeDatabase>

#include <optional>

namespace vantel {

namespace {

std::optional<IncomingFile> readFile(const QUrl& url, qint64 limit) {
    if (!url.isLocalFile()) return std::nullopt;
    const QFileInfo info(url.toLocalFile());
    // Measured on the open file: a FIFO or device put in the file's place is refused.
    std::optional<QByteArray> data = readRegularFile(info.filePath(), limit);
    if (!data) return std::nullopt;
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    return IncomingFile{
        info.fileName(),
        type.isValid() && !type.isDefault() ? type.name() : QStringLiteral("application/octet-stream"),
        std::move(*data)};
}

}  // namespace

QList<IncomingFile> IncomingFile::fromURLs(const QList<QUrl>& urls, qint64 limit) {
    QList<IncomingFile> files;
    for (const QUrl& url : urls) {
        if (auto file = readFile(url, limit)) files.append(std::move(*file));
    }
    return files;
}

QList<IncomingFile> IncomingFile::fromPaste(const QMimeData& data) {
    // File URLs decide alone, even when none of them could be read: a paste of folders
    // attaches nothing and is not tried as an image.
    QList<QUrl> local;
    for (const QUrl& url : data.urls())
        if (url.isLocalFile()) local.append(url);
    if (!local.isEmpty()) return fromURLs(local);
    if (!data.hasText() && data.hasImage()) {
        const QImage image = qvariant_cast<QImage>(data.imageData());
        QByteArray png;
        QBuffer buffer(&png);
        if (!image.isNull() && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG") &&
            png.size() <= sizeLimit) {
            return {IncomingFile{QStringLiteral("Pasted Image.png"), QStringLiteral("image/png"), png}};
        }
    }
    return {};
}

}  // namespace vantel
