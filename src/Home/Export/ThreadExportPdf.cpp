// The PDF of an export text. Each line is laid out on its own with inline Markdown only
// (emphasis, strike, code, link titles) through the note highlighter's inline rules, so
// nothing a note holds can make a line fail: what is not markup is shown as typed.
#include "Home/Export/ThreadExport.h"

#include "Markdown/MarkdownHighlighter.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFontDatabase>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <vector>

namespace vantel {

namespace {

// Three quarters of an inch on each side: an A4 page of 595 by 842 points leaves a body of 487 by
// 734.
constexpr qreal marginPoints = 54;
constexpr int pointsPerInch = 72;  // the writer's resolution: one device unit is one point

// Flags add up rather than exclude each other, because spans may overlap: a unit inside both a
// bold and an italic span carries both. Equality compares all five, which is how appendLine finds
// where a run ends.
struct Style {
    bool bold = false;
    bool italic = false;
    bool strike = false;
    bool code = false;
    bool hidden = false;

    bool operator==(const Style&) const = default;
};

bool isAsciiPunctuation(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'!' && u <= u'/') || (u >= u':' && u <= u'@') || (u >= u'[' && u <= u'`') ||
           (u >= u'{' && u <= u'~');
}

// The style of every UTF-16 unit of `line`.
std::vector<Style> inlineStyles(QStringView line) {
    std::vector<Style> styles(static_cast<size_t>(line.size()));
    qint64 work = 0;
    const auto spans = MarkdownHighlighter::inlineSpans(line, {0, line.size()}, 0, work);
    for (const MarkdownSpan& span : spans) {
        // Both ends are clamped to the line and `to` is never below `from`, so a span reaching
        // outside the line is trimmed instead of indexing past `styles`.
        const qsizetype from = qBound<qsizetype>(0, span.range.location, line.size());
        const qsizetype to = qBound<qsizetype>(from, span.range.end(), line.size());
        for (qsizetype i = from; i < to; ++i) {
            Style& style = styles[static_cast<size_t>(i)];
            switch (span.kind.tag) {
                case MarkdownSpan::Tag::bold:
                    style.bold = true;
                    break;
                case MarkdownSpan::Tag::italic:
                    style.italic = true;
                    break;
                case MarkdownSpan::Tag::strike:
                    style.strike = true;
                    break;
                case MarkdownSpan::Tag::inlineCode:
                    style.code = true;
                    break;
                case MarkdownSpan::Tag::syntax:
                // Markers and link targets are dropped from the output, which leaves a link as its
                // title alone.
                case MarkdownSpan::Tag::linkTarget:
                    style.hidden = true;
                    break;
                default:
                    break;
            }
        }
    }
    // A backslash that escapes punctuation is markup too, outside code.
    for (qsizetype i = 0; i + 1 < line.size(); ++i) {
        Style& style = styles[static_cast<size_t>(i)];
        // For `\*` the backslash is hidden and the star stays. The extra step skips the escaped
        // character, so in `\\` the second backslash is shown and does not escape what follows it.
        // A backslash at the very end of the line has nothing to escape and is kept.
        if (line[i] == u'\\' && !style.code && !style.hidden && isAsciiPunctuation(line[i + 1])) {
            style.hidden = true;
            ++i;
        }
    }
    return styles;
}

QTextCharFormat lineFormat(const QFont& font) {
    QTextCharFormat format;
    format.setFont(font);
    format.setForeground(Qt::black);
    return format;
}

// Cuts the line into the longest runs of equal style and inserts each visible run with its own
// font. An empty line inserts nothing.
void appendLine(QTextCursor& cursor, QStringView line, const QFont& font) {
    const std::vector<Style> styles = inlineStyles(line);
    const QFont fixed = [&] {
        QFont code = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // The system's fixed font comes with a size and weight of its own; taking the line's keeps
        // code inside a heading as large and bold as the heading.
        code.setPointSizeF(font.pointSizeF());
        code.setBold(font.bold());
        return code;
    }();
    for (qsizetype start = 0; start < line.size();) {
        const Style style = styles[static_cast<size_t>(start)];
        qsizetype end = start + 1;
        while (end < line.size() && styles[static_cast<size_t>(end)] == style) ++end;
        if (!style.hidden) {
            QFont runFont = style.code ? fixed : font;
            // Styles are only switched on here, so plain text in a heading keeps the bold it got
            // from the line's font.
            if (style.bold) runFont.setBold(true);
            if (style.italic) runFont.setItalic(true);
            if (style.strike) runFont.setStrikeOut(true);
            cursor.insertText(line.sliced(start, end - start).toString(), lineFormat(runFont));
        }
        start = end;
    }
}

}  // namespace

QByteArray ThreadExport::pdf(const QString& markdown, const QPageSize& paper) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);

    QPdfWriter writer(&buffer);
    writer.setCreator(QStringLiteral("Vantel"));
    // Has to match the point unit of the page layout: the body size below is in points and is used
    // directly as painter coordinates.
    writer.setResolution(pointsPerInch);
    writer.setPageLayout(
        QPageLayout(paper.isValid() ? paper : QPageSize(QPageSize::A4), QPageLayout::Portrait,
                    QMarginsF(marginPoints, marginPoints, marginPoints, marginPoints), QPageLayout::Point));
    const QSizeF body = writer.pageLayout().paintRectPoints().size();

    QTextDocument document;
    // Text is measured against the writer, not the screen, so a 12 point font takes 12 units and
    // line breaks agree with what is painted.
    document.documentLayout()->setPaintDevice(&writer);
    // A text document has a margin of its own by default, which would add to the page's.
    document.setDocumentMargin(0);
    // A fixed page height is what makes the document break into pages and gives pageCount() its
    // meaning.
    document.setPageSize(body);

    QFont base = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    base.setBold(false);
    base.setItalic(false);
    QTextCursor cursor(&document);
    // Splitting an empty text still yields one empty line, so the loop runs at least once.
    const QStringList lines = markdown.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QStringView line = lines[i];
        QFont font = base;
        // The space is part of the match, so "## x" does not pass as a first-level heading, and
        // "### x" matches neither test and is set at body size.
        if (line.startsWith(u"# ")) {
            line = line.sliced(2);
            font.setPointSizeF(20);
            font.setBold(true);
        } else if (line.startsWith(u"## ")) {
            line = line.sliced(3);
            font.setPointSizeF(15);
            font.setBold(true);
        } else {
            font.setPointSizeF(12);
        }
        // The line's end carries its font, so an empty line keeps the height of its size.
        QTextCharFormat end;
        end.setFont(font);
        // A new document already holds one empty block. The first line uses it; inserting another
        // would leave a blank line at the top.
        if (i == 0)
            cursor.setBlockCharFormat(end);
        else
            cursor.insertBlock(QTextBlockFormat(), end);
        appendLine(cursor, line, font);
    }

    QPainter painter(&writer);
    const int pages = std::max(1, document.pageCount());
    for (int page = 0; page < pages; ++page) {
        // The writer opens its first page when painting begins, so a new one is asked for only
        // between pages.
        if (page > 0) writer.newPage();
        painter.save();
        // Pages lie below one another in document coordinates. With a body 734 high, the third
        // page covers 1468 to 2202 and is shifted up by 1468 to land at the top of the paper.
        const QRectF area(0, page * body.height(), body.width(), body.height());
        painter.translate(0, -area.top());
        document.drawContents(&painter, area);
        painter.restore();
    }
    // Ending the painter completes the PDF in the buffer, so it must come before `bytes` is
    // returned.
    painter.end();
    return bytes;
}

}  // namespace vantel
