// Recognises the Markdown of a note as MarkdownSpan values; it styles nothing and never changes
// the text. A small line-based dialect with fixed precedence: each line is classified by four
// regular expressions (heading, rule, quote, list), fenced code is tracked across lines, and
// inline code, links and emphasis come from one scan of the line followed by matching with
// cursors that never move back, so the work grows linearly with the text. Safe from any thread.
#pragma once

#include <QString>
#include <QStringView>
#include <memory>
#include <vector>

#include "Markdown/MarkdownSpan.h"
#include "Markdown/TextRange.h"

namespace vantel {

class MarkdownHighlighter {
    class Recogniser;  // the line and inline rules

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

    // Where a line stands with fenced code as it starts: outside, or inside a block that a
    // fence of `character` and `runLength` opened.
    struct FenceState {
        bool inside = false;
        char16_t character = u'`';
        qsizetype runLength = 0;

        bool operator==(const FenceState&) const = default;
    };

    // What a line is to fenced code.
    enum class LineRole : unsigned char { outside, opensBlock, insideBlock, closesBlock };

    // Analyses a text line after line as analyze() does, keeping its matchers and lists from
    // line to line. The owner of the spans places the code blocks: a line that opens one gives
    // its `codeBlock` span with length 0, to be stretched to the end of the line that closes it
    // (or of the text).
    class LineAnalyser {
    public:
        explicit LineAnalyser(qint64& work);
        ~LineAnalyser();
        LineAnalyser(const LineAnalyser&) = delete;
        LineAnalyser& operator=(const LineAnalyser&) = delete;

        // The line `full` of `text` (its terminator included) that starts in `state`: appends
        // its spans to `out`, in the order analyze() gives them, and moves `state` past it.
        LineRole next(QStringView text, TextRange full, FenceState& state, std::vector<MarkdownSpan>& out);

    private:
        std::unique_ptr<Recogniser> recogniser_;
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
