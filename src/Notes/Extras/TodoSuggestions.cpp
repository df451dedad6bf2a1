/*
 * Turns a model's free-form reply into a few clean action lines and merges into a note those it
 * lacks. The reply is split at line breaks, each piece is stripped, shortened and checked for
 * repeats, and the survivors keep the reply's order. Adding and counting share one filter, so the
 * count matches what is added for the same arguments.
 */
#include "Notes/Extras/TodoSuggestions.h"

#include "Support/Text.h"

#include <QSet>

#include <unicode/uchar.h>

namespace vantel::TodoSuggestions {

namespace {

bool isLineBreak(char32_t c) {
    return c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Every line-break scalar ends a piece (CR LF gives an empty piece, dropped later).
QStringList lines(const QString& text) {
    QStringList pieces;
    QList<char32_t> current;
    for (char32_t c : Text::scalars(text)) {
        if (isLineBreak(c)) {
            pieces << Text::fromScalars(current);
            current.clear();
        } else {
            current << c;
        }
    }
    pieces << Text::fromScalars(current);
    return pieces;
}

// Judged by the first scalar alone, so a digit followed by a combining mark still counts.
bool isNumberCharacter(const QString& character) {
    const QList<char32_t> scalars = Text::scalars(character);
    if (scalars.isEmpty()) return false;
    const int8_t type = u_charType(static_cast<UChar32>(scalars.first()));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool onlyNumbers(const QString& text) {
    const QList<qsizetype> boundaries = Text::characterBoundaries(text);
    for (qsizetype i = 1; i < boundaries.size(); ++i)
        if (!isNumberCharacter(text.mid(boundaries[i - 1], boundaries[i] - boundaries[i - 1]))) return false;
    return !text.isEmpty();
}

QString spaceTrimmed(const QString& text) {
    return Text::trimmed(text, Text::isSpaceOrTab);
}

// The form compared for containment: composed, lower-cased by the locale's rules, folded.
QString comparable(const QString& text, const QLocale& locale) {
    return Text::foldCase(Text::nfc(locale.toLower(Text::nfc(text))));
}

// Containment is by substring, not by whole line: "Call Ann" is dropped when the note has "call
// Anna back".
QStringList newLines(const QStringList& suggested, const QString& note, const QLocale& locale) {
    const QString haystack = comparable(note, locale);
    QStringList kept;
    for (const QString& line : suggested)
        if (!haystack.contains(comparable(line, locale))) kept << line;
    return kept;
}

}  // namespace

QStringList parse(const QString& reply) {
    // The first match wins, so longer markers stand before their own beginnings: with "-" first,
    // "- [ ] Call" would keep "[ ] Call".
    static const QStringList markers = {
        QStringLiteral("- [ ]"), QStringLiteral("- [x]"), QStringLiteral("* [ ]"), QStringLiteral("[ ]"),
        QStringLiteral("-"),     QStringLiteral("*"),     QStringLiteral("\u2022")};
    QStringList result;
    QSet<QString> seen;
    for (const QString& piece : lines(reply)) {
        if (piece.isEmpty()) continue;
        QString line = spaceTrimmed(Text::fromOutside(piece, Text::Outside::line));
        const QString lower = Text::lowercased(line);
        for (const QString& marker : markers) {
            if (!lower.startsWith(marker)) continue;
            line = spaceTrimmed(Text::dropFirstCharacters(line, Text::characterCount(marker)));
            break;
        }
        // "12. Call Ann" has its first stop at 2 and only digits before it, leaving "Call Ann";
        // "Ask Bo. Then go" stays whole.
        const qsizetype stop = line.indexOf(QLatin1Char('.'));
        if (stop > 0 && onlyNumbers(line.left(stop))) line = spaceTrimmed(line.mid(stop + 1));
        // Cutting comes before the key is made, so two long lines that differ only after character
        // 120 count as one.
        line = Text::characterPrefix(line, maxLineCharacters);
        const QString key = Text::lowercased(line);
        if (line.isEmpty() || key == QStringLiteral("none") || seen.contains(key)) continue;
        seen.insert(key);
        result << line;
        if (result.size() == maxLines) break;
    }
    return result;
}

QString append(const QStringList& suggested, const QString& note, const QLocale& locale) {
    const QStringList kept = newLines(suggested, note, locale);
    if (kept.isEmpty()) return note;
    QStringList items;
    for (const QString& line : kept) items << QStringLiteral("- [ ] ") + line;
    const QString list = items.join(QLatin1Char('\n'));
    // Line breaks at the note's end go first, so exactly one empty line precedes the list however
    // many the note ended with. A note of nothing but line breaks becomes the list alone.
    const QString trimmed = Text::trimmed(note, isLineBreak);
    return trimmed.isEmpty() ? list : trimmed + QStringLiteral("\n\n") + list;
}

int newLineCount(const QStringList& suggested, const QString& note, const QLocale& locale) {
    return static_cast<int>(newLines(suggested, note, locale).size());
}

}  // namespace vantel::TodoSuggestions
