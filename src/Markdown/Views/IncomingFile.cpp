#include "Markdown/Views/IncomingFile.h"

#include <QBuffer>
#include <QFile>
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
    if (!info.isFile() || info.size() > limit) return std::nullopt;
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // One byte past the limit tells a file that grew since it was measured.
    QByteArray data = file.read(limit + 1);
    if (data.size() > limit || file.error() != QFileDevice::NoError) return std::nullopt;
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    return IncomingFile{
        info.fileName(),
        type.isValid() && !type.isDefault() ? type.name() : QStringLiteral("application/octet-stream"),
        std::move(data)};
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
    if (data.hasUrls()) {
        QList<IncomingFile> files = fromURLs(data.urls());
        if (!files.isEmpty()) return files;
    }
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
