/*
 * Keeps the search entries in one JSON file under the user's data folder: a rebuild encodes the
 * full list and puts it in place of the old file, and removal deletes that file.
 */
#include "Notes/Spotlight/FileSpotlightIndex.h"

#include "Support/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

namespace vantel {

QString FileSpotlightIndex::defaultFile() {
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME counts as unset: "data" leads to ~/.local/share just as an empty
    // value does.
    if (data.isEmpty() || !QDir::isAbsolutePath(data)) data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/Vantel/Search/vantel.notes.json");
}

QByteArray FileSpotlightIndex::encode(const std::vector<SpotlightEntry>& entries) {
    nlohmann::json items = nlohmann::json::array();
    for (const SpotlightEntry& entry : entries) {
        // The identifier is the bare UUID in upper case, so a comparison as plain text has to use
        // the same form.
        items.push_back({
            {"uniqueIdentifier", entry.emailID.toString(QUuid::WithoutBraces).toUpper().toStdString()},
            {"domainIdentifier", domain.toStdString()},
            {"contentType", "text/plain"},
            {"title", entry.title.toStdString()},
            {"contentDescription", entry.text.toStdString()},
            {"textContent", entry.text.toStdString()},
        });
    }
    return QByteArray::fromStdString(items.dump());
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
    // With no file there, remove() only returns false, so calling this twice does no harm.
    QFile::remove(file_);
}

}  // namespace vantel
