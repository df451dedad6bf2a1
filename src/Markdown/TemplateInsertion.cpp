/*
 * Clamps a selection to the text, then moves its ends outward to grapheme boundaries, all found
 * with one QTextBoundaryFinder that each lambda repositions before it reads.
 */
#include "Markdown/TemplateInsertion.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <limits>

namespace vantel {

TextRange TemplateInsertion::snapped(TextRange range, const QString& text) {
    const qsizetype n = text.size();
    const qsizetype location = range.location == notFound ? n : range.location;
    const qsizetype start = std::clamp<qsizetype>(location, 0, n);
    qsizetype end = location;
    // Compared by subtraction, because location + length could overflow. The end is reckoned from
    // the unclamped location, so {-5, 8} covers 0 to 3, not 0 to 8.
    if (range.length > 0)
        end = location > std::numeric_limits<qsizetype>::max() - range.length ? n : location + range.length;
    end = std::min(std::max(end, start), n);

    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const auto isBoundary = [&](qsizetype at) {
        finder.setPosition(at);
        return finder.isAtBoundary();
    };
    const auto following = [&](qsizetype at) {
        finder.setPosition(at);
        const qsizetype next = finder.toNextBoundary();
        return next < 0 ? n : next;
    };
    const auto preceding = [&](qsizetype at) {
        finder.setPosition(at);
        const qsizetype previous = finder.toPreviousBoundary();
        return previous < 0 ? 0 : previous;
    };
    if (start == end) {
        // Both ends of the text count as boundaries without asking the finder. In "e" plus a
        // combining accent, a caret at 1 moves to 2.
        if (start == 0 || start == n || isBoundary(start)) return {start, 0};
        const qsizetype after = following(start);
        return {after, 0};
    }
    const qsizetype from = isBoundary(start) ? start : preceding(start);
    const qsizetype to = isBoundary(end) ? end : following(end);
    return {from, to - from};
}

}  // namespace vantel
