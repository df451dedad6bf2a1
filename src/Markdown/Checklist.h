// The one reader of open task items ("- [ ] item") in note text, used outside the editor: the
// organiser counts and lists a note's open tasks, and the note store ticks one of them without
// opening the note. Lines are the pieces between line feeds; task lines inside fenced code
// ("```" or "~~~") are not tasks. Items compare as canonically equivalent text. Safe from any thread.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace vantel {

class TextRegex;

class Checklist {
public:
    struct OpenItem {
        QString text;
        int occurrence = 0;  // how many earlier open items have the same text
        bool operator==(const OpenItem&) const = default;
    };

    // "^[ \t]*(?:[-+*]|\d{1,9}[.)])[ \t]+\[ \][ \t]+(.*)$": group 1 the item text.
    static const TextRegex& openTask();

    // The texts of the unticked task items, in order; items without text are left out.
    static QStringList openLines(const QString& text);
    static std::vector<OpenItem> openItems(const QString& text);
    // The text with the `occurrence`-th open item of text `item` ticked, or none when there is
    // no such item (any more).
    static std::optional<QString> tick(const QString& item, int occurrence, const QString& text);
};

}  // namespace vantel
