// Turns the highlighter's spans into the display formats of a note: heading sizes, bold and
// italic faces, code fonts and shades, coloured markers and dimmed punctuation. The styler
// never changes a character or a character format of the document: character styling goes
// into each block's layout formats (display only, as a syntax highlighter does), paragraph
// spacing and hanging indents into the block formats. Formats are merged in four passes
// (blocks, inline faces, colours, punctuation), a later pass overriding what an earlier one set.
//
// A restyle covers the whole note or the blocks of a region (what an edit changed); of those,
// only blocks whose formats differ from what they already show are touched, in one edit
// block, so typing into a long note relays out the edited line only. What a block shows is recorded as its
// user data, so the document's own blocks must carry no other user data. Block format changes are document
// edits: the editor keeps the document's own undo stack off. Main thread only, like the document.
#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextLayout>

#include <optional>
#include <utility>
#include <vector>

#include "Markdown/MarkdownSpan.h"
#include "Markdown/Style/EditorColors.h"
#include "Markdown/Style/EditorStyle.h"

class QTextDocument;

namespace vantel {

class MarkdownStyler {
public:
    static constexpr double codeSizeFactor = 0.92;
    static constexpr double codeShade = 0.075;
    static constexpr double quietText = 0.62;
    static constexpr double punctuation = 0.4;

    // 1.5, 1.3, 1.15, 1.05, 1.0, 0.95 for levels 1 to 6; other levels are clamped into 1...6.
    static double headingScale(int level);

    // The body font: the chosen design at the body size; an own font that does not load falls
    // back to the serif design.
    static QFont bodyFont(const EditorStyle& style);
    // Bold, at headingScale(level) times the body size, in the design of the stored font style.
    static QFont headingFont(const EditorStyle& style, int level);
    // Always the monospaced design, at 0.92 times the body size.
    static QFont codeFont(const EditorStyle& style);

    // Body text: the body font in the text colour.
    static QTextCharFormat baseFormat(const EditorStyle& style, const EditorColors& colors);
    // Line spacing and paragraph spacing of the density, no indent.
    static QTextBlockFormat baseBlockFormat(const EditorStyle& style);

    // Paragraph formats to set later, by block position.
    using ParagraphChanges = std::vector<std::pair<int, QTextBlockFormat>>;

    // Sets the document's default font to the body font and gives every block its style; gives
    // the number of blocks that changed. With `deferred`, paragraph formats (which are edits of
    // the document) are handed back instead of set, so that the layout formats can be laid
    // while the document reports a change, before it lays the change out, and the
    // paragraphs once it has finished. With a `region`, only the blocks that hold a position
    // from its location to its end (both included) are styled, and `spans` need only cover them.
    static int apply(const std::vector<MarkdownSpan>& spans, QTextDocument& document,
                     const EditorStyle& style, const EditorColors& colors,
                     const std::vector<TextRange>& misspelled = {}, ParagraphChanges* deferred = nullptr,
                     std::optional<TextRange> region = std::nullopt);
    static void applyParagraphs(QTextDocument& document, const ParagraphChanges& changes);
};

}  // namespace vantel
