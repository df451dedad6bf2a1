#include "Markdown/MarkdownPlainText.h"

#include "Markdown/MarkdownHighlighter.h"
#include "Support/Text.h"

#include <algorithm>
#include <vector>

namespace vantel::MarkdownPlainText {

namespace {

bool isRemovedKind(MarkdownSpan::Tag tag) {
    using Tag = MarkdownSpan::Tag;
    switch (tag) {
        case Tag::taskBox:
        case Tag::hangingPrefix:
        case Tag::listMarker:
        case Tag::quoteMarker:
        case Tag::linkTarget:
        case Tag::syntax:
        case Tag::rule:
            return true;
        default:
            return false;
    }
}

bool isEscapable(QChar c) {
    return c.unicode() < 128 && QStringLiteral("\\`*_{}[]()#+-.!|~<>\"'$%&,/:;=?@^").contains(c);
}

}  // namespace

QString line(const QString& markdown) {
    qint64 work = 0;
    std::vector<TextRange> ranges;
    for (const MarkdownSpan& span : MarkdownHighlighter::analyze(markdown, work))
        if (isRemovedKind(span.kind.tag)) ranges.push_back(span.range);
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const TextRange& a, const TextRange& b) { return a.location < b.location; });
    std::vector<TextRange> merged;
    for (const TextRange& range : ranges) {
        if (!merged.empty() && merged.back().end() >= range.location) {
            TextRange& last = merged.back();
            last.length = std::max(last.end(), range.end()) - last.location;
        } else {
            merged.push_back(range);
        }
    }
    // Kept text, with a backslash before punctuation dropped (the punctuation stays).
    QString text;
    text.reserve(markdown.size());
    auto range = merged.begin();
    for (qsizetype i = 0; i < markdown.size(); ++i) {
        while (range != merged.end() && range->end() <= i) ++range;
        if (range != merged.end() && range->location <= i) {
            i = range->end() - 1;
            continue;
        }
        const QChar c = markdown.at(i);
        if (c == QLatin1Char('\\') && i + 1 < markdown.size() && isEscapable(markdown.at(i + 1)) &&
            (range == merged.end() || range->location > i + 1)) {
            text.append(markdown.at(++i));
            continue;
        }
        text.append(c);
    }
    return Text::collapseWhitespace(text);
}

}  // namespace vantel::MarkdownPlainText
