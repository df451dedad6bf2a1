// The search index on this computer as a file that desktop search tools can read:
// $XDG_DATA_HOME/Vantel/Search/vantel.notes.json, an array with one object per note
// (its id as upper-case UUID text, the domain "vantel.notes", the content type, the
// title, the content description and the text content), owner-only and replaced
// atomically. Removing every item removes the file.
#pragma once

#include "Notes/SearchIndex/SpotlightIndexing.h"

#include <QByteArray>
#include <QString>

namespace vantel {

class FileSpotlightIndex final : public SpotlightIndexing {
public:
    static inline const QString domain = QStringLiteral("vantel.notes");

    // The standard file's place.
    static QString defaultFile();

    explicit FileSpotlightIndex(QString file = defaultFile()) : file_(std::move(file)) {}

    void replaceAll(const std::vector<SpotlightEntry>& entries) override;
    void removeAll() override;

    // The file's bytes for the entries.
    static QByteArray encode(const std::vector<SpotlightEntry>& entries);
    const QString& file() const { return file_; }

private:
    QString file_;
};

}  // namespace vantel
