// One file pasted or dropped into a note, handed to the note's attachments. Files are read
// whole but never past the size limit: a file that is not a regular file, cannot be read or
// holds more than 10,485,760 bytes is skipped without a message.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

class QMimeData;

namespace vantel {

struct IncomingFile {
    static constexpr qint64 sizeLimit = 10'485'760;

    QString name;  // the file's name, without folders
    QString type;  // a MIME type name; "application/octet-stream" when unknown
    QByteArray data;

    bool operator==(const IncomingFile&) const = default;

    // The readable regular files among the URLs, in order, each at most `limit` bytes.
    static QList<IncomingFile> fromURLs(const QList<QUrl>& urls, qint64 limit = sizeLimit);
    // What a paste offers as files: its file URLs; when there are none and it holds no text but
    // an image, that image as "Pasted Image.png"; otherwise nothing (the text is pasted).
    static QList<IncomingFile> fromPaste(const QMimeData& data);
};

}  // namespace vantel
