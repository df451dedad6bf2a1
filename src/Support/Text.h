// Unicode text rules over QString, all locale-independent and pure.
//
// Counting units differ by rule and are named in every function: "scalars" are
// Unicode code points, "characters" are user-perceived characters (extended
// grapheme clusters), UTF-8 lengths count bytes, and indexes are UTF-16 code units.
// An unpaired surrogate counts as one scalar U+FFFD wherever scalars are read.
//
// Results that are stored (name keys, sender keys, digests) depend on these
// functions never changing their output for a given input.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace vantel {

class Text {
public:
    using ScalarTest = bool (*)(char32_t);

    // A menu, tab or button text shown as it reads: every "&" doubled, so that none becomes
    // a keyboard mnemonic ("Later & Soon" would show as "Later _Soon").
    static QString menuLiteral(QString text) { return text.replace(u'&', QStringLiteral("&&")); }

    // Normal forms.
    static QString nfc(const QString& text);
    static QString nfd(const QString& text);
    static QString nfkc(const QString& text);
    // Equal texts need no normal form: a hash table's look-ups nearly always meet those.
    static bool canonicallyEqual(const QString& a, const QString& b) { return a == b || nfc(a) == nfc(b); }

    // Full case folding without locale rules (sharp s folds to "ss").
    static QString foldCase(const QString& text);
    // The Unicode default full lower-case mapping, without locale rules.
    static QString lowercased(const QString& text);

    // Scalars.
    static QList<char32_t> scalars(const QString& text);
    static QString fromScalars(const QList<char32_t>& scalars);
    static qsizetype scalarCount(const QString& text);
    static QString scalarPrefix(const QString& text, qsizetype count);
    static qsizetype utf8Length(const QString& text);
    // Unpaired surrogates replaced by U+FFFD, so the text converts to UTF-8 losslessly.
    static QString repaired(const QString& text);
    static bool hasUnpairedSurrogate(const QString& text);
    // True when some scalar is below U+0020 or is U+007F.
    static bool containsAsciiControl(const QString& text);

    // Text that came from outside this program (a model's answer, a teammate's value, an
    // imported file, a post to the bridge) made fit to store and show. `body`: NUL and
    // the other C0 controls removed, except tab, line feed and carriage return (line
    // endings stay as written); vertical tab and form feed become spaces, so words stay
    // apart. `line` (a name, role, title or one to-do): every C0 control that is white
    // space becomes a space and the others go, and the bidirectional embeddings,
    // overrides and isolates (U+202A to U+202E, U+2066 to U+2069) go too, so the value
    // reads in the order it is stored ("Pay U+202E gnp.exe" cannot show as "Pay exe.png").
    enum class Outside { body, line };
    static QString fromOutside(const QString& text, Outside kind);
    static bool isBidiControl(char32_t c) {
        return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    }

    // Character classes of one scalar.
    static bool isWhiteSpace(char32_t c);           // the White_Space property
    static bool isWhitespaceOrNewline(char32_t c);  // Zs, tab, U+000A-U+000D, U+0085, U+2028, U+2029
    static bool isSpaceOrTab(char32_t c);           // Zs and tab
    static bool isControl(char32_t c);              // general category Cc
    static bool isFormat(char32_t c);               // general category Cf
    static bool isSpaceSeparator(char32_t c);       // general category Zs

    // Removes the scalars that pass `test` from both ends.
    static QString trimmed(const QString& text, ScalarTest test);
    static QString trimmedWhitespaceAndNewlines(const QString& text) {
        return trimmed(text, isWhitespaceOrNewline);
    }

    // Characters.
    // Every character boundary, from 0 to text.size() inclusive.
    static QList<qsizetype> characterBoundaries(const QString& text);
    static qsizetype characterCount(const QString& text);
    static QString characterPrefix(const QString& text, qsizetype count);
    // The longest run of whole characters from the start that holds at most `maxScalars`
    // scalars: a limit counted as SQLite's length() counts, never cutting a character.
    static QString characterPrefixWithinScalars(const QString& text, qsizetype maxScalars);
    static QString dropFirstCharacters(const QString& text, qsizetype count);
    // The first `limit` characters followed by "…" when the text is longer; else the text.
    static QString truncatedCharacters(const QString& text, qsizetype limit);
    // Splits at every character whose first scalar has the White_Space property, drops
    // the empty pieces and joins the rest with single spaces.
    static QStringList whitespaceSeparatedPieces(const QString& text);
    static QString collapseWhitespace(const QString& text);
    static bool isWhitespaceCharacterAt(const QString& text, qsizetype index) {
        return isWhiteSpace(scalarAt(text, index));
    }
    // Indexes of the characters that consist of exactly `ch` (so "<" followed by a
    // combining mark does not count).
    static QList<qsizetype> characterPositions(const QString& text, QChar ch);
    static qsizetype firstCharacter(const QString& text, QChar ch);  // -1 when absent
    static qsizetype lastCharacter(const QString& text, QChar ch);   // -1 when absent
    static bool startsWithCharacters(const QString& text, const QString& prefix);
    static bool endsWithCharacter(const QString& text, QChar ch);

    // The scalar that starts at a UTF-16 index (U+FFFD for an unpaired surrogate).
    static char32_t scalarAt(const QString& text, qsizetype index);
};

}  // namespace vantel
