/*
 * Finds misspelled words in Markdown text and reports them as ranges of that text. A request is
 * widened to whole lines, each line is cut around code and link targets, and the remaining pieces
 * are split at Unicode word boundaries and judged by isCorrect. Results are remembered in lines_
 * by the piece's text alone, so if isCorrect starts to answer differently, the change shows only
 * once lines_ is emptied.
 */
#include "Markdown/Views/SpellChecker.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace vantel {

namespace {

// A digit or underscore anywhere exempts the word, so "v2" and "foo_bar" are never reported.
bool isCheckedWord(QStringView word) {
    bool hasLetter = false;
    for (const QChar c : word) {
        if (c.isDigit() || c == u'_') return false;
        hasLetter = hasLetter || c.isLetter();
    }
    return hasLetter;
}

bool isUnchecked(MarkdownSpan::Tag tag) {
    return tag == MarkdownSpan::Tag::inlineCode || tag == MarkdownSpan::Tag::codeBlock ||
           tag == MarkdownSpan::Tag::linkTarget;
}

}  // namespace

std::vector<TextRange> SpellChecker::misspelledIn(QStringView text) {
    std::vector<TextRange> result;
    const QString owned = text.toString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, owned);
    qsizetype start = 0;
    while (start < owned.size()) {
        const qsizetype end = finder.toNextBoundary();
        if (end < 0) break;
        // Stretches of spaces or punctuation do not end with EndOfItem, so they are passed over.
        if (finder.boundaryReasons() & QTextBoundaryFinder::EndOfItem) {
            const QStringView word = QStringView(owned).mid(start, end - start);
            if (isCheckedWord(word) && !isCorrect(word.toString())) result.push_back({start, end - start});
        }
        start = end;
    }
    return result;
}

std::vector<TextRange> SpellChecker::misspelledRanges(const QString& text,
                                                      const std::vector<MarkdownSpan>& spans,
                                                      std::optional<TextRange> region) {
    std::vector<TextRange> skipped;
    for (const MarkdownSpan& span : spans)
        if (isUnchecked(span.kind.tag)) skipped.push_back(span.range);
    // The scan below moves forward through the spans only once, which needs them in order of
    // location.
    std::sort(skipped.begin(), skipped.end(),
              [](const TextRange& a, const TextRange& b) { return a.location < b.location; });

    // Checked once per call, so a single long text can still take the memory past this size.
    if (lines_.size() > 20'000) lines_.clear();
    std::vector<TextRange> result;
    std::size_t nextSkipped = 0;
    qsizetype lineStart = 0;
    qsizetype stop = text.size();
    if (region) {
        const qsizetype from = std::clamp<qsizetype>(region->location, 0, text.size());
        // Position 0 is handled apart because lastIndexOf takes -1 as the last character. For
        // "ab\ncd\nef" and region {4, 1}, lineStart becomes 3 and stop 5, so only "cd" is checked.
        lineStart = from == 0 ? 0 : text.lastIndexOf(u'\n', from - 1) + 1;
        stop = std::clamp<qsizetype>(region->end(), from, text.size());
    }
    while (lineStart <= stop) {
        qsizetype lineEnd = text.indexOf(u'\n', lineStart);
        if (lineEnd < 0) lineEnd = text.size();
        while (nextSkipped < skipped.size() && skipped[nextSkipped].end() <= lineStart) ++nextSkipped;
        // Words in code and link targets stay unchecked: the line is checked piece by piece.
        std::vector<TextRange> pieces;
        qsizetype from = lineStart;
        for (std::size_t k = nextSkipped; k < skipped.size() && skipped[k].location < lineEnd; ++k) {
            if (skipped[k].location > from) pieces.push_back({from, skipped[k].location - from});
            // The maximum keeps a span nested in an earlier one from moving the start back into
            // skipped text.
            from = std::max(from, skipped[k].end());
        }
        if (from < lineEnd) pieces.push_back({from, lineEnd - from});
        // A word cut by the edge of code is no word to check, so each piece is checked on its
        // own, and answered from memory once seen, as a line without code is.
        for (const TextRange& piece : pieces) {
            const QString key = text.mid(piece.location, piece.length);
            auto known = lines_.constFind(key);
            if (known == lines_.cend()) known = lines_.insert(key, misspelledIn(key));
            for (const TextRange& word : *known)
                result.push_back({piece.location + word.location, word.length});
        }
        lineStart = lineEnd + 1;
    }
    return result;
}

// Both ends count as inside: in "cat dog", index 3 gives {0, 3} and index 4 gives {4, 3}. An index
// that touches no word gives an empty range.
TextRange SpellChecker::wordAt(const QString& text, qsizetype index) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype end = finder.toNextBoundary();
        if (end < 0) break;
        if ((finder.boundaryReasons() & QTextBoundaryFinder::EndOfItem) && start <= index && index <= end)
            return {start, end - start};
        if (end > index) break;
        start = end;
    }
    return {};
}

}  // namespace vantel
