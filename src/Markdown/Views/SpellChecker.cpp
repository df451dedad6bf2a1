#include "Markdown/Views/SpellChecker.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace vantel {

namespace {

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

std::vector<TextRange> SpellChecker::misspelledRanges(const QString& text,
                                                      const std::vector<MarkdownSpan>& spans) {
    std::vector<TextRange> skipped;
    for (const MarkdownSpan& span : spans)
        if (isUnchecked(span.kind.tag)) skipped.push_back(span.range);
    std::sort(skipped.begin(), skipped.end(),
              [](const TextRange& a, const TextRange& b) { return a.location < b.location; });

    std::vector<TextRange> result;
    std::size_t next = 0;
    qsizetype skippedEnd = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    qsizetype start = 0;
    while (start >= 0 && start < text.size()) {
        const qsizetype end = finder.toNextBoundary();
        if (end < 0) break;
        if (finder.boundaryReasons() & QTextBoundaryFinder::EndOfItem) {
            while (next < skipped.size() && skipped[next].location < end) {
                skippedEnd = std::max(skippedEnd, skipped[next].end());
                ++next;
            }
            const QStringView word = QStringView(text).mid(start, end - start);
            if (start >= skippedEnd && isCheckedWord(word) && !isCorrect(word.toString()))
                result.push_back({start, end - start});
        }
        start = end;
    }
    return result;
}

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
