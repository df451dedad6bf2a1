// Recognises the Markdown of a note as MarkdownSpan values; it styles nothing and never changes
// the text. A small line-based dialect with fixed precedence: each line is classified by four
// regular expressions (heading, rule, quote, list), fenced code is tracked across lines, and
// inline code, links and emphasis come from one scan of the line followed by matching with
// cursors that never move back, so the work grows linearly with the text. Safe from any thread.
#pragma once

#include <QString>
#include <QStringView>
#include <vector>

#include "Markdown/MarkdownSpan.h"
#include "Markdown/TextRange.h"

namespace vantel {

class MarkdownHighlighter {
public:
    // What a fence line ("```" or "~~~", 3 or more) reports.
    struct Fence {
        char16_t character = u'`';
        qsizetype runLength = 0;
        qsizetype leadingSpaces = 0;  // 0 to 3
        bool closes = false;          // nothing but spaces and tabs follows the run
        bool opens = false;           // a tilde fence always; a backtick fence when no backtick follows

        bool operator==(const Fence&) const = default;
    };

    // The spans of the whole text, sorted by location and then by length (shorter first; equal
    // ranges keep the order in which they were made). `work` grows by the steps taken, so the cost
    // can be measured; callers that do not measure pass 0 and ignore it.
    static std::vector<MarkdownSpan> analyze(const QString& text, qint64& work);

    // The spans of one line's content (no terminator) that starts at `base` in the text.
    static std::vector<MarkdownSpan> lineSpans(QStringView line, qsizetype base, qint64& work);

    // The inline spans (code, links, emphasis) of `line` from `range` on, the line at `base`.
    static std::vector<MarkdownSpan> inlineSpans(QStringView line, TextRange range, qsizetype base,
                                                 qint64& work);
};

}  // namespace vantel
