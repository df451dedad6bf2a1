/*
 * Builds each formatting command as a replacement range, its new text and the selection to leave
 * behind, all in offsets of the text before or after the edit, without changing the text itself.
 * Inline styles look for their markers around the caret, inside the selection and just outside it
 * before adding new ones. List commands share one pattern, listLine, whose group numbers the
 * parsing, continuing and ticking code rely on, so a change to the pattern must keep them in step.
 * Line commands work on content without terminators, which leaves the line endings as they were.
 */
#include "Markdown/MarkdownFormatting.h"

#include <QStringList>
#include <QStringView>

#include "Markdown/TextScanning.h"

namespace vantel {

namespace {

// The location is bounded first, so size - location cannot be negative. With size 10, a selection
// of 5 at 8 becomes 2 at 8, and a negative length becomes 0.
TextRange clamped(TextRange selection, qsizetype size) {
    const qsizetype location = qBound<qsizetype>(0, selection.location, size);
    const qsizetype length = qBound<qsizetype>(0, selection.length, size - location);
    return TextRange{location, length};
}

QString marker(MarkdownFormatting::Inline style) {
    switch (style) {
        case MarkdownFormatting::Inline::bold:
            return QStringLiteral("**");
        case MarkdownFormatting::Inline::italic:
            return QStringLiteral("*");
        case MarkdownFormatting::Inline::strikethrough:
            return QStringLiteral("~~");
        case MarkdownFormatting::Inline::inlineCode:
            return QStringLiteral("`");
    }
    return {};
}

bool countsAsterisks(MarkdownFormatting::Inline style) {
    return style == MarkdownFormatting::Inline::bold || style == MarkdownFormatting::Inline::italic;
}

// Bold needs at least two asterisks on each side, italic an odd number on each side, so that
// "***word***" reads as both and each can be taken off separately.
bool asterisksAgree(MarkdownFormatting::Inline style, qsizetype before, qsizetype after) {
    if (style == MarkdownFormatting::Inline::bold) return before >= 2 && after >= 2;
    return before % 2 == 1 && after % 2 == 1;
}

qsizetype asterisksBefore(QStringView text, qsizetype index) {
    qsizetype i = index;
    while (i > 0 && text[i - 1] == u'*') --i;
    return index - i;
}

qsizetype asterisksFrom(QStringView text, qsizetype index) {
    qsizetype i = index;
    while (i < text.size() && text[i] == u'*') ++i;
    return i - index;
}

// The bounds are checked before slicing, so toggle may ask about loc - u even when that is
// negative.
bool holds(QStringView text, qsizetype at, const QString& what) {
    return at >= 0 && at + what.size() <= text.size() && text.sliced(at, what.size()) == what;
}

// Handles a selection that includes its own markers. The size test against p + q rejects text made
// only of asterisks: "****" counts 4 from each end but has 4 characters, not 8. For the other
// styles something must stand between the markers, so "``" is not wrapped.
bool isWrapped(MarkdownFormatting::Inline style, QStringView s, const QString& m) {
    const qsizetype u = m.size();
    if (s.size() < 2 * u || !s.startsWith(m) || !s.endsWith(m)) return false;
    if (!countsAsterisks(style)) return s.size() > 2 * u;
    const qsizetype p = asterisksFrom(s, 0);
    const qsizetype q = asterisksBefore(s, s.size());
    return s.size() >= p + q && asterisksAgree(style, p, q);
}

// Joining indent, body and ending gives the line without its list marker; kind is empty when there
// was none.
struct ListLine {
    QString indent;
    QString body;
    QString ending;  // the CR of a CR LF line, kept so the command never rewrites line endings
    std::optional<MarkdownFormatting::LineList> kind;
};

ListLine parseListLine(QStringView line, TextRegex::Matcher& matcher) {
    ListLine parsed;
    // The CR is taken off before matching so that it cannot end up in the body.
    if (line.endsWith(u'\r')) {
        parsed.ending = QStringLiteral("\r");
        line.chop(1);
    }
    if (matcher.find(line)) {
        parsed.indent = line.sliced(0, matcher.end(1)).toString();
        // The body runs to the line's end, so a final terminator that `$` stepped over survives.
        parsed.body = line.sliced(matcher.start(7)).toString();
        // The box is tested before the number, so "1. [x] milk" counts as a task. Its body is
        // "milk", and whether the box was ticked is not kept.
        if (matcher.matched(6))
            parsed.kind = MarkdownFormatting::LineList::task;
        else if (matcher.matched(3))
            parsed.kind = MarkdownFormatting::LineList::numbered;
        else
            parsed.kind = MarkdownFormatting::LineList::bullet;
    } else {
        // Splitting off the indentation of an unmarked line lets lineList put a new marker after
        // it instead of before it.
        qsizetype i = 0;
        while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) ++i;
        parsed.indent = line.sliced(0, i).toString();
        parsed.body = line.sliced(i).toString();
    }
    return parsed;
}

// An ASCII decimal number; a digit of another script matches `\d` but is repeated, not counted.
std::optional<int> asciiNumber(QStringView digits) {
    // The digits come from group 3 of listLine, which takes at most nine, so the value stays
    // within 999999999 and fits an int.
    int value = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

}  // namespace

const TextRegex& MarkdownFormatting::headingLine() {
    static const TextRegex regex(QStringLiteral(R"(^ {0,3}(#{1,6})[ \t]+)"));
    return regex;
}

const TextRegex& MarkdownFormatting::listLine() {
    // In "12. [x] milk" group 2 is "12.", 3 is "12", 4 is ".", 5 the space, 6 "[x] " and 7 "milk".
    // Groups 3 and 4 are unmatched for a bullet and 6 without a box, while 7 always matches, if
    // only as empty text.
    static const TextRegex regex(
        QStringLiteral(R"(^([ \t]*)([-+*]|(\d{1,9})([.)]))([ \t]+)(\[[ xX]\][ \t]+)?(.*)$)"));
    return regex;
}

TextEdit MarkdownFormatting::toggle(Inline style, const QString& text, TextRange selection) {
    const qsizetype size = text.size();
    const auto [loc, len] = clamped(selection, size);
    const QString m = marker(style);
    const qsizetype u = m.size();

    if (len == 0) {
        // A caret between an empty pair, as in "**|**", takes both halves away. For asterisks the
        // whole runs are counted, so italic does not mistake the inner halves of a bold pair for
        // its own.
        if (holds(text, loc - u, m) && holds(text, loc, m)) {
            const bool remove = !countsAsterisks(style) ||
                                asterisksAgree(style, asterisksBefore(text, loc), asterisksFrom(text, loc));
            if (remove) return TextEdit{{loc - u, 2 * u}, QString(), {loc - u, 0}};
        }
        return TextEdit{{loc, 0}, m + m, {loc + u, 0}};
    }

    const QString s = text.mid(loc, len);
    if (isWrapped(style, s, m)) {
        const QString inner = s.mid(u, len - 2 * u);
        return TextEdit{{loc, len}, inner, {loc, inner.size()}};
    }

    if (holds(text, loc - u, m) && holds(text, loc + len, m)) {
        bool remove = true;
        if (countsAsterisks(style)) {
            // Asterisks at the edges of the selection belong to the same runs as those outside.
            // With "*word*" selected in "***word***", each side counts 2 + 1 = 3, so bold and
            // italic can both be removed, one pair of markers at a time.
            const qsizetype j = std::min(asterisksFrom(s, 0), len);
            const qsizetype k = std::min(asterisksBefore(s, len), len);
            remove =
                asterisksAgree(style, asterisksBefore(text, loc) + j, asterisksFrom(text, loc + len) + k);
        }
        if (remove) return TextEdit{{loc - u, len + 2 * u}, s, {loc - u, len}};
    }

    // White space at the edges stays outside the markers, so a selected line break is not wrapped.
    const WhitespaceEdges edges = whitespaceEdges(s);
    // A selection of white space alone is replaced by itself, so no markers appear around nothing.
    if (edges.leading == len) return TextEdit{{loc, len}, s, {loc, len}};
    const qsizetype coreLength = len - edges.leading - edges.trailing;
    // Bold on " hi " gives " **hi** ", with the selection moved by 1 + 2 to cover just "hi".
    const QString replacement =
        s.left(edges.leading) + m + s.mid(edges.leading, coreLength) + m + s.right(edges.trailing);
    return TextEdit{{loc, len}, replacement, {loc + edges.leading + u, coreLength}};
}

TextEdit MarkdownFormatting::link(const QString& text, TextRange selection) {
    const auto [loc, len] = clamped(selection, text.size());
    const QString replacement = QStringLiteral("[") + text.mid(loc, len) + QStringLiteral("](https://)");
    if (len == 0) return TextEdit{{loc, 0}, replacement, {loc + 1, 0}};
    return TextEdit{{loc, len}, replacement, {loc + 1 + len + 2, 8}};
}

TextEdit MarkdownFormatting::heading(int level, const QString& text, TextRange selection) {
    // Only the start of the selection matters; its length is ignored, so a single line changes.
    const qsizetype loc = qBound<qsizetype>(0, selection.location, text.size());
    const TextRange line = lineContent(text, loc);
    const QStringView content = QStringView(text).sliced(line.location, line.length);
    const QString signs = QString(qBound(1, level, 6), u'#') + u' ';

    TextRegex::Matcher matcher(headingLine());
    QString replacement;
    if (matcher.find(content)) {
        const QStringView rest = content.sliced(matcher.end(0));
        // The match covers indentation, signs and spacing, so all three are replaced. Level 2
        // turns "# Plan" into "## Plan", and "## Plan" back into "Plan".
        replacement = matcher.length(1) == level ? rest.toString() : signs + rest.toString();
    } else {
        replacement = signs + content.toString();
    }
    return TextEdit{line, replacement, {line.location + replacement.size(), 0}};
}

TextEdit MarkdownFormatting::lineList(LineList kind, const QString& text, TextRange selection) {
    const QStringView view(text);
    const TextRange given = clamped(selection, text.size());
    TextRange covered = given;
    if (covered.length > 0 && view[covered.end() - 1] == u'\n') --covered.length;

    TextRange block = lineRange(view, covered);
    // Without its last line break the block splits into exactly its lines, and the edit leaves
    // that break in place.
    if (block.length > 0 && view[block.end() - 1] == u'\n') --block.length;

    TextRegex::Matcher matcher(listLine());
    std::vector<ListLine> lines;
    for (QStringView line : view.sliced(block.location, block.length).split(u'\n'))
        lines.push_back(parseListLine(line, matcher));

    // A marked line with an empty body is not blank, so it still takes part in the decision and in
    // the numbering.
    auto isBlank = [](const ListLine& line) {
        return !line.kind && trimmedOfSpacesAndTabs(line.body).isEmpty();
    };
    bool anyMarked = false;
    bool allOfKind = true;
    for (const ListLine& line : lines) {
        if (isBlank(line)) continue;
        anyMarked = true;
        if (line.kind != kind) allOfKind = false;
    }
    // One line of another kind is enough to mark them all; with only blank lines there is nothing
    // to remove.
    const bool remove = anyMarked && allOfKind;

    QStringList rebuilt;
    int counter = 0;
    for (const ListLine& line : lines) {
        // Leaving out the marker is what unmarks a line. Blank lines take the same path and are
        // not counted, so "a", "", "b" become "1. a", "", "2. b".
        if (isBlank(line) || remove) {
            rebuilt << line.indent + line.body + line.ending;
            continue;
        }
        ++counter;
        QString mark;
        switch (kind) {
            case LineList::bullet:
                mark = QStringLiteral("- ");
                break;
            case LineList::numbered:
                mark = QString::number(counter) + QStringLiteral(". ");
                break;
            case LineList::task:
                mark = QStringLiteral("- [ ] ");
                break;
        }
        rebuilt << line.indent + mark + line.body + line.ending;
    }
    const QString replacement = rebuilt.join(u'\n');
    const TextRange after = given.length == 0 ? TextRange{block.location + replacement.size(), 0}
                                              : TextRange{block.location, replacement.size()};
    return TextEdit{block, replacement, after};
}

std::optional<TextEdit> MarkdownFormatting::continueList(const QString& text, qsizetype caret) {
    if (caret < 0 || caret > text.size()) return std::nullopt;
    const TextRange line = withoutTrailingTerminators(text, lineRange(text, caret));
    if (caret != line.end()) return std::nullopt;
    const QStringView content = QStringView(text).sliced(line.location, line.length);

    TextRegex::Matcher matcher(listLine());
    if (!matcher.find(content)) return std::nullopt;
    auto group = [&](int g) {
        return matcher.matched(g) ? content.sliced(matcher.start(g), matcher.length(g)) : QStringView();
    };

    // Return on an empty item clears the whole line, indentation included, and puts the caret at
    // its start.
    if (trimmedOfSpacesAndTabs(group(7)).isEmpty()) return TextEdit{line, QString(), {line.location, 0}};

    QString mark = group(2).toString();
    if (matcher.matched(3)) {
        const std::optional<int> number = asciiNumber(group(3));
        // A tenth digit would no longer match listLine, so 999999999 is repeated instead of
        // raised, as are digits of other scripts. Otherwise "9)" is followed by "10)", keeping the
        // delimiter.
        if (number && *number < 999999999) mark = QString::number(*number + 1) + group(4).toString();
    }
    QString insertion = QString(u'\n') + group(1).toString() + mark + group(5).toString();
    // The new box starts unticked, even after a ticked item.
    if (matcher.matched(6)) insertion += QStringLiteral("[ ] ");
    return TextEdit{{caret, 0}, insertion, {caret + insertion.size(), 0}};
}

std::optional<TextEdit> MarkdownFormatting::toggleTask(const QString& text, qsizetype index) {
    if (index < 0 || index >= text.size()) return std::nullopt;
    const TextRange line = lineContent(text, index);
    TextRegex::Matcher matcher(listLine());
    if (!matcher.find(QStringView(text).sliced(line.location, line.length)) || !matcher.matched(6))
        return std::nullopt;
    const qsizetype box = line.location + matcher.start(6);
    // The box takes three units from its "[", and an index on any of them counts.
    if (index < box || index > box + 2) return std::nullopt;
    const QString inner = text[box + 1] == u' ' ? QStringLiteral("x") : QStringLiteral(" ");
    return TextEdit{{box + 1, 1}, inner, {box + 3, 0}};
}

TextRange MarkdownFormatting::lineContent(const QString& text, qsizetype index) {
    return withoutTrailingTerminators(text, lineRange(text, qBound<qsizetype>(0, index, text.size())));
}

}  // namespace vantel
