// The six global hot-key letters, stored as a JSON object with one text per command.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vantel {

struct ShortcutLetters {
    QString home = QStringLiteral("H");
    QString search = QStringLiteral("S");
    QString note = QStringLiteral("N");
    QString backup = QStringLiteral("B");
    QString capture = QStringLiteral("A");
    QString code = QStringLiteral("C");

    bool operator==(const ShortcutLetters&) const = default;

    // Every letter upper-cased; one that is then not a single "A" to "Z" is replaced by
    // that command's own default letter. Duplicates are allowed.
    ShortcutLetters validated() const;

    QByteArray encoded() const;
    // A missing or null key keeps its default and other keys are ignored; a member that
    // is there but not a text, or a document that is not an object, gives none. The
    // letters are not checked here (validated() does that).
    static std::optional<ShortcutLetters> decode(const QByteArray& data);
};

}  // namespace vantel
