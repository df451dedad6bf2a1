// The formatting commands of the note editor. Each is a pure function of the note text and the
// selection that yields one TextEdit; the editor applies it through its ordinary editing path, so
// undo and autosave follow as for typing. Every location counts UTF-16 code units, and a
// selection outside the text is clamped into it first. Safe from any thread.
#pragma once

#include <QString>
#include <optional>

#include "Markdown/TextEdit.h"
#include "Markdown/TextRange.h"

namespace vantel {

class TextRegex;

class MarkdownFormatting {
public:
    enum class Inline { bold, italic, strikethrough, inlineCode };
    enum class LineList { bullet, numbered, task };

    // "^ {0,3}(#{1,6})[ \t]+": group 1 the number signs.
    static const TextRegex& headingLine();
    // Groups: 1 indentation, 2 marker, 3 number, 4 delimiter, 5 spacing, 6 task box with its
    // spacing, 7 body.
    static const TextRegex& listLine();

    // Wraps the selection in the style's markers, or removes them when they are already there.
    static TextEdit toggle(Inline style, const QString& text, TextRange selection);
    // "[selection](https://)", with the placeholder address selected (or the caret in the brackets).
    static TextEdit link(const QString& text, TextRange selection);
    // Makes the caret's line a heading of `level`, or plain again when it already is one.
    static TextEdit heading(int level, const QString& text, TextRange selection);
    // Marks the selected lines as a list of `kind`, or unmarks them when all already are.
    static TextEdit lineList(LineList kind, const QString& text, TextRange selection);
    // Return at the end of a list item: the next item's marker, or ends the list on an empty item.
    // None when Return should insert an ordinary line break.
    static std::optional<TextEdit> continueList(const QString& text, qsizetype caret);
    // Ticks or unticks the task box under `index`; none when the index is not on a box.
    static std::optional<TextEdit> toggleTask(const QString& text, qsizetype index);
    // The line at `index` without its terminators.
    static TextRange lineContent(const QString& text, qsizetype index);
};

}  // namespace vantel
