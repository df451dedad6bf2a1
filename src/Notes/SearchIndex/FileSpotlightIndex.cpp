#include "Notes/SearchIndex/FileSpotlightIndex.h"

#include "Support/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vantel {

QString FileSpotlightIndex::defaultFile() {
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/Vantel/Search/vantel.notes.json");
}

namespace {

// A JSON string of UTF-8 text: quotes, backslashes and control characters escaped.
void appendString(QByteArray& out, const QByteArray& utf8) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    const char* run = utf8.constData();
    const char* const end = run + utf8.size();
    for (const char* at = run; at != end; ++at) {
        const auto byte = static_cast<unsigned char>(*at);
        if (byte != '"' && byte != '\\' && byte >= 0x20) continue;
        out.append(run, at - run);  // the plain run before it, in one copy
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += *at;
        } else {
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
        run = at + 1;
    }
    out.append(run, end - run);
    out += '"';
}

}  // namespace

// Written by hand: a rebuild encodes thousands of notes, and this is the one shape.
QByteArray FileSpotlightIndex::encode(const std::vector<SpotlightEntry>& entries) {
    QByteArray out;
    out.reserve(qsizetype(entries.size()) * 512);
    out += '[';
    const QByteArray domainText = domain.toUtf8();
    for (const SpotlightEntry& entry : entries) {
        if (out.size() > 1) out += ',';
        const QByteArray text = entry.text.toUtf8();
        out += "{\"contentDescription\":";
        appendString(out, text);
        out += ",\"contentType\":\"text/plain\",\"domainIdentifier\":";
        appendString(out, domainText);
        out += ",\"textContent\":";
        appendString(out, text);
        out += ",\"title\":";
        appendString(out, entry.title.toUtf8());
        out += ",\"uniqueIdentifier\":";
        appendString(out, entry.emailID.toString(QUuid::WithoutBraces).toUpper().toUtf8());
        out += '}';
    }
    out += ']';
    return out;
}

void FileSpotlightIndex::replaceAll(const std::vector<SpotlightEntry>& entries) {
    try {
        const QString folder = QFileInfo(file_).absolutePath();
        ensurePrivateFolder(folder);
        writeFileAtomically(file_, encode(entries), 0600);
    } catch (const std::exception&) {
        // Left as it was; the next rebuild writes the whole set again.
    }
}

void FileSpotlightIndex::removeAll() {
    QFile::remove(file_);
}

}  // namespace vantel
