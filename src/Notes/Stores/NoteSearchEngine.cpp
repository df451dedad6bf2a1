/*
 * Prepares queries, finds them in note text and picks a preview line. Matching and Markdown
 * stripping are delegated; what is decided here is where lines end and which of them can stand for
 * a note.
 */
#include "Notes/Stores/NoteSearchEngine.h"

#include "Markdown/MarkdownPlainText.h"
#include "Support/Text.h"
#include "Support/TextSearch.h"

namespace vantel::NoteSearchEngine {

namespace {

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
        // A CR LF pair counts as one break: in "a\r\nb" the index moves onto the LF, and the next
        // line starts at "b".
        if (text.at(i) == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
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
    return MarkdownPlainText::line(markdown);
}

QString preview(const QString& note, qsizetype limit) {
    for (const QString& line : nonEmptyLines(note)) {
        const QString trimmed = Text::trimmed(line, Text::isSpaceOrTab);
        // Fence lines are passed over, but the lines between them are still candidates.
        if (trimmed.isEmpty() || trimmed.startsWith(QStringLiteral("```")) ||
            trimmed.startsWith(QStringLiteral("~~~")))
            continue;
        const QString plain = strippingMarkdown(line);
        if (plain.isEmpty()) continue;
        // The ellipsis comes on top of the limit: with limit 5, "Hello world" gives "Hello…", six
        // characters.
        if (Text::characterCount(plain) <= limit) return plain;
        return Text::trimmed(Text::characterPrefix(plain, limit), Text::isSpaceOrTab) + QStringLiteral("…");
    }
    return QStringLiteral("(No text)");
}

}  // namespace vantel::NoteSearchEngine
