/*
 * Finds the markup with MarkdownHighlighter::analyze, cuts the spans that are pure markers out of
 * the text, then resolves escapes and collapses whitespace. Text that can hold no markup skips the
 * analysis and is only collapsed. The removed spans are sorted and merged first, so that a single
 * forward walk can copy what lies between them.
 */
#include "Markdown/MarkdownPlainText.h"

#include "Markdown/MarkdownHighlighter.h"
#include "Support/Text.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace vantel::MarkdownPlainText {

namespace {

// Content kinds such as bold or linkText are kept, since they cover their delimiters too; those
// delimiters go through their own syntax spans.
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

// Whether the highlighter could find nothing to take out: no character that begins or ends
// markup (and no escape), nothing that starts a list item, one line only.
bool isPlain(const QString& markdown) {
    static constexpr char16_t markers[] = u"\\`*_[]~#>+-";
    for (const QChar c : markdown) {
        const char16_t u = c.unicode();
        // Line breaks are among the control characters refused here; a tab is let through. The
        // size less one leaves the literal's closing zero out of the search.
        if (u < 0x20 ? u != u'\t'
                     : std::char_traits<char16_t>::find(markers, std::size(markers) - 1, u) != nullptr)
            return false;
        if (u == 0x85 || u == 0x2028 || u == 0x2029) return false;
    }
    // "1. " or "1) ": a list item whatever the digits' script.
    qsizetype i = 0;
    while (i < markdown.size() && (markdown[i] == u' ' || markdown[i] == u'\t')) ++i;
    // A leading digit alone sends the text to the analysis, so "2024 plan" takes the slow way to
    // the same result.
    return i == markdown.size() || u_charType(Text::scalarAt(markdown, i)) != U_DECIMAL_DIGIT_NUMBER;
}

}  // namespace

QString line(const QString& markdown) {
    if (isPlain(markdown)) return Text::collapseWhitespace(markdown);
    qint64 work = 0;
    std::vector<TextRange> ranges;
    for (const MarkdownSpan& span : MarkdownHighlighter::analyze(markdown, work))
        if (isRemovedKind(span.kind.tag)) ranges.push_back(span.range);
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const TextRange& a, const TextRange& b) { return a.location < b.location; });
    std::vector<TextRange> merged;
    for (const TextRange& range : ranges) {
        // Touching ranges join as well as overlapping ones: 0 to 2 and 2 to 5 become 0 to 5. The
        // maximum keeps a long range whole when a shorter one lies inside it.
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
            // Stops on the last removed unit, because the loop's own increment then steps past it.
            i = range->end() - 1;
            continue;
        }
        const QChar c = markdown.at(i);
        // If a removed range starts right after the backslash, the backslash stays and the range
        // is still cut by the branch above.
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
