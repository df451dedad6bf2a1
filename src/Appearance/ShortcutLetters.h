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
    // Needs exactly the six keys, each a text; anything else gives none.
    static std::optional<ShortcutLetters> decode(const QByteArray& data);
};

}  // namespace vantel
