#include "Notes/Stores/NoteSearchEngine.h"

#include "Markdown/MarkdownHighlighter.h"
#include "Support/Text.h"
#include "Support/TextSearch.h"

#include <algorithm>
#include <vector>

namespace vantel::NoteSearchEngine {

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
    case Tag::rule: return true;
    default: return false;
    }
}

bool isLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QStringList nonEmptyLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLineBreak(text.at(i))) continue;
        if (i > start) lines.append(text.mid(start, i - start));
        if (text.at(i) == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.append(text.mid(start));
    return lines;
}

}  // namespace

std::optional<QString> normalizedQuery(const QString& text) {
    QString trimmed = Text::trimmedWhitespaceAndNewlines(text);
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

std::optional<TextRange> firstMatch(const QString& query, const QString& note) {
    if (query.isEmpty()) return std::nullopt;
    return TextSearch::firstMatch(query, note);
}

QString strippingMarkdown(const QString& markdown) {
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
    QString text = markdown;
    for (auto it = merged.rbegin(); it != merged.rend(); ++it) {
        if (it->location < 0 || it->end() > text.size()) continue;
        text.remove(it->location, it->length);
    }
    return Text::collapseWhitespace(text);
}

QString preview(const QString& note, qsizetype limit) {
    for (const QString& line : nonEmptyLines(note)) {
        const QString trimmed = Text::trimmed(line, Text::isSpaceOrTab);
        if (trimmed.isEmpty() || trimmed.startsWith(QStringLiteral("```")) || trimmed.startsWith(QStringLiteral("~~~")))
            continue;
        const QString plain = strippingMarkdown(line);
        if (plain.isEmpty()) continue;
        if (Text::characterCount(plain) <= limit) return plain;
        return Text::trimmed(Text::characterPrefix(plain, limit), Text::isSpaceOrTab) + QStringLiteral("…");
    }
    return QStringLiteral("(No text)");
}

}  // namespace vantel::NoteSearchEngine
