// The highlighter's analysis of one text, kept up to date through edits, so that a keystroke
// costs the lines it touches rather than the whole note. An edit is analysed again from the
// line before it up to the first line after it that starts in the fence state the previous
// analysis had there: every later line would come out as before, so its spans are kept and
// only moved by the edit's change of length. The spans given always equal
// MarkdownHighlighter::analyze() of the whole text.
//
// The stretches analysed again are also collected, so that the editor can restyle just them
// once it may (not during a composition). Main thread only, one per text.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "Markdown/MarkdownHighlighter.h"
#include "Markdown/MarkdownSpan.h"
#include "Markdown/TextRange.h"

namespace vantel {

class MarkdownAnalysis {
public:
    MarkdownAnalysis();
    ~MarkdownAnalysis();
    MarkdownAnalysis(const MarkdownAnalysis&) = delete;
    MarkdownAnalysis& operator=(const MarkdownAnalysis&) = delete;

    // Analyses `text` afresh; nothing counts as changed.
    void reset(const QString& text);

    // `removed`, a range of the previous text, was replaced by `insertedLength` characters,
    // which gave `text`. Gives the stretch of `text` whose lines were analysed again; it holds
    // the whole insertion. An edit that does not fit the previous text's length is taken as a
    // replacement of all of it.
    TextRange edit(const QString& text, TextRange removed, qsizetype insertedLength);

    // The stretch of the text that changed through the edits since the last call, or none.
    std::optional<TextRange> takeChanges();

    qsizetype length() const { return length_; }

    // The spans of the whole text.
    std::vector<MarkdownSpan> spans() const;
    // The spans of the lines that `range` touches (of the line at its location when it is
    // empty), with the span of a code block around them whole; ordered as analyze() orders.
    std::vector<MarkdownSpan> spans(TextRange range) const;

    // The steps taken by the analyses so far (MarkdownHighlighter's work counter).
    qint64 work() const { return work_; }

private:
    struct Line {
        qsizetype start = 0;
        qsizetype length = 0;                   // its terminator included
        MarkdownHighlighter::FenceState state;  // as the line starts
        MarkdownHighlighter::LineRole role = MarkdownHighlighter::LineRole::outside;
        std::vector<MarkdownSpan> spans;  // relative to `start`; a block's span has length 0
    };

    std::size_t lineAt(qsizetype position) const;
    qsizetype blockEnd(std::size_t opener) const;
    void append(const Line& line, std::vector<MarkdownSpan>& out, std::size_t index) const;

    qint64 work_ = 0;
    MarkdownHighlighter::LineAnalyser analyser_;
    std::vector<Line> lines_;
    qsizetype length_ = 0;
    std::optional<TextRange> changes_;
    std::vector<MarkdownSpan> scratch_;
};

}  // namespace vantel
