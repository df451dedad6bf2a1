#include "Support/Text.h"
#include "Support/TextRegex.h"
#include "Support/TextSearch.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace vantel;
using namespace Qt::StringLiterals;

TEST(TextNormalForms, ComposeDecomposeAndCompatibility) {
    EXPECT_EQ(Text::nfc(u"e\u0301"_s), u"\u00e9"_s);
    EXPECT_EQ(Text::nfd(u"\u00e9"_s), u"e\u0301"_s);
    EXPECT_EQ(Text::nfkc(u"\uFF21\uFB01"_s), "Afi");  // full-width A, fi ligature
    EXPECT_TRUE(Text::canonicallyEqual(u"Cafe\u0301"_s, u"Caf\u00e9"_s));
    EXPECT_FALSE(Text::canonicallyEqual("cafe", "Cafe"));
}

// Case folding and lower-casing follow no locale: the Turkish dotted capital I keeps
// its dot as a combining mark, and sharp s folds to "ss" but lower-cases to itself.
TEST(TextCaseMapping, FoldAndLowerWithoutLocaleRules) {
    struct Row {
        QString input, folded, lowered;
    };
    const Row rows[] = {
        {"ABC xyz", "abc xyz", "abc xyz"},
        {u"Stra\u00dfe"_s, "strasse", u"stra\u00dfe"_s},
        {u"\u1E9E"_s, "ss", u"\u00df"_s},
        {u"\u0130stanbul"_s, u"i\u0307stanbul"_s, u"i\u0307stanbul"_s},
        {"I", "i", "i"},
        {u"\U0001F600 OK"_s, u"\U0001F600 ok"_s, u"\U0001F600 ok"_s},
        {u"\u03A3\u0391\u03A3"_s, u"\u03C3\u03B1\u03C3"_s, u"\u03C3\u03B1\u03C2"_s},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Text::foldCase(row.input), row.folded) << row.input.toStdString();
        EXPECT_EQ(Text::lowercased(row.input), row.lowered) << row.input.toStdString();
    }
}

TEST(TextCounting, ScalarsCharactersAndUtf8Bytes) {
    const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s;  // one character
    EXPECT_EQ(family.size(), 8);
    EXPECT_EQ(Text::scalarCount(family), 5);
    EXPECT_EQ(Text::characterCount(family), 1);
    EXPECT_EQ(Text::utf8Length(family), 18);
    EXPECT_EQ(Text::characterCount(u"e\u0301\r\nx"_s), 3);
    EXPECT_EQ(Text::utf8Length(u"zo\u00eb"_s), 4);
    EXPECT_EQ(Text::scalarPrefix(u"\U0001F600\U0001F601x"_s, 1), u"\U0001F600"_s);
    // An unpaired surrogate reads as one U+FFFD: 1 scalar, 3 bytes.
    const QString broken = QString(QChar(0xD800)) + "a";
    EXPECT_EQ(Text::scalarCount(broken), 2);
    EXPECT_EQ(Text::utf8Length(broken), 4);
    EXPECT_TRUE(Text::hasUnpairedSurrogate(broken));
    EXPECT_EQ(Text::repaired(broken), u"\uFFFDa"_s);
}

TEST(TextCutting, CutsWholeCharactersAndAddsEllipsis) {
    EXPECT_EQ(Text::truncatedCharacters("abcdef", 6), "abcdef");
    EXPECT_EQ(Text::truncatedCharacters("abcdefg", 6), u"abcdef\u2026"_s);
    EXPECT_EQ(Text::truncatedCharacters(u"ae\u0301z"_s, 2), u"ae\u0301\u2026"_s);
    EXPECT_EQ(Text::characterPrefix(u"\U0001F1E9\U0001F1EAx"_s, 1), u"\U0001F1E9\U0001F1EA"_s);
    EXPECT_EQ(Text::dropFirstCharacters(u"e\u0301bc"_s, 2), "c");
    // A scalar budget takes whole characters only.
    struct Row {
        QString text;
        qsizetype budget;
        QString prefix;
    };
    for (const Row& row : std::vector<Row>{
             {"abc", 5, "abc"},
             {u"ae\u0301z"_s, 2, "a"},
             {u"ae\u0301z"_s, 3, u"ae\u0301"_s},
             {u"x\U0001F1E9\U0001F1EA"_s, 2, "x"},
             {u"\U0001F468\u200D\U0001F469\u200D\U0001F467!"_s, 5,
              u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s},
             {u"\U0001F600"_s, 0, ""},
         })
        EXPECT_EQ(Text::characterPrefixWithinScalars(row.text, row.budget), row.prefix)
            << row.text.toStdString();
    EXPECT_EQ(Text::dropFirstCharacters("ab", 5), "");
}

TEST(TextClasses, WhiteSpaceControlFormatAndSeparators) {
    for (char32_t c : {0x09u, 0x0Au, 0x0Du, 0x20u, 0x85u, 0xA0u, 0x1680u, 0x2000u, 0x200Au, 0x2028u, 0x2029u,
                       0x202Fu, 0x205Fu, 0x3000u}) {
        EXPECT_TRUE(Text::isWhiteSpace(c)) << std::hex << static_cast<unsigned>(c);
        EXPECT_TRUE(Text::isWhitespaceOrNewline(c)) << std::hex << static_cast<unsigned>(c);
    }
    for (char32_t c : {0x200Bu, 0xFEFFu, 0x1Fu, 0x41u})
        EXPECT_FALSE(Text::isWhiteSpace(c)) << std::hex << static_cast<unsigned>(c);
    EXPECT_TRUE(Text::isSpaceOrTab(0xA0));
    EXPECT_FALSE(Text::isSpaceOrTab(0x0A));
    EXPECT_TRUE(Text::isControl(0x85));
    EXPECT_TRUE(Text::isFormat(0x200B));
    EXPECT_TRUE(Text::isSpaceSeparator(0x3000));
    EXPECT_TRUE(Text::containsAsciiControl("a\x7f"));
    EXPECT_FALSE(Text::containsAsciiControl(u"a\u0085"_s));
}

TEST(TextTrimAndCollapse, ExactSetsAndWholeCharacters) {
    EXPECT_EQ(Text::trimmedWhitespaceAndNewlines(u"\u3000\t a b\r\n\u2029"_s), "a b");
    EXPECT_EQ(Text::trimmedWhitespaceAndNewlines(u"\u200Bx\u200B"_s), u"\u200Bx\u200B"_s);  // Cf is kept
    EXPECT_EQ(Text::trimmed(u" \tx\n"_s, Text::isSpaceOrTab), "x\n");
    EXPECT_EQ(Text::trimmed(u"\U0001F600 "_s, Text::isSpaceOrTab), u"\U0001F600"_s);
    EXPECT_EQ(Text::collapseWhitespace(u"  a\t\tb\r\nc\u00a0 d  "_s), "a b c d");
    EXPECT_EQ(Text::collapseWhitespace(" \n "), "");
    // A blank followed by a combining mark is one white-space character and goes whole.
    EXPECT_EQ(Text::collapseWhitespace(u"a \u0301b"_s), "a b");
}

// Text below U+0300 is split without ICU. A CJK character after a blank sends a text down
// ICU's way without changing how its own part splits, so each random text is split both ways.
TEST(TextTrimAndCollapse, TextBelowCombiningMarksSplitsAsICUSplitsIt) {
    std::vector<char16_t> units = {u'\t', u'\n', u'\v', u'\f', u'\r', u' ', 0x85, 0xA0, 0xAD, 0x01, 0x7F};
    for (char16_t c = 0x20; c < 0x300; c += 7) units.push_back(c);
    std::mt19937 random(300);
    const QString slowTail = u" \u4E00"_s;
    for (int round = 0; round < 400; ++round) {
        QString text;
        for (int i = int(random() % 12); i > 0; --i) text += QChar(units[random() % units.size()]);
        if (round % 5 == 0) text += u"\r\n"_s;
        SCOPED_TRACE(text.toStdString());
        QList<qsizetype> boundaries = Text::characterBoundaries(text);
        boundaries.append(text.size() + 1);
        QList<qsizetype> slowBoundaries = Text::characterBoundaries(text + slowTail);
        slowBoundaries.removeLast();
        EXPECT_EQ(boundaries, slowBoundaries);
        const QString collapsed = Text::collapseWhitespace(text);
        EXPECT_EQ((collapsed.isEmpty() ? collapsed : collapsed + u' ') + slowTail.back(),
                  Text::collapseWhitespace(text + slowTail));
        QStringList pieces = Text::whitespaceSeparatedPieces(text);
        pieces.append(QString(slowTail.back()));
        EXPECT_EQ(pieces, Text::whitespaceSeparatedPieces(text + slowTail));
    }
}

// Past U+0300 a text whose blanks are characters of their own is collapsed without ICU's
// boundaries; a mark, a joiner or a spacing mark after a blank, or a prepended sign before one,
// sends it down ICU's way. Either way it collapses as its pieces join.
TEST(TextTrimAndCollapse, TextPastCombiningMarksCollapsesAsItsPiecesJoin) {
    const std::vector<char32_t> units = {
        u' ',   u'\t',  u'\r',  u'\n',  0xA0,   0x1680, 0x2003,  0x2028, 0x202F, 0x3000,  // white space
        u'a',   0x3B1,  0x3A9,  0x4E00, 0x5D0,  0x627,  0x915,   0xAC00, 0x1100, 0x1161,  // letters
        0x301,  0x200D, 0x200C, 0x903,  0xFE0F, 0x600,  0x110BD,                          // extend, prepend
        0xD83D, 0xDE00, 0xDC00};                                                          // a pair, halves
    std::mt19937 random(0x300);
    for (int round = 0; round < 2000; ++round) {
        QString text;
        for (int i = int(random() % 10); i > 0; --i) {
            const char32_t unit = units[random() % units.size()];
            text += unit > 0xFFFF ? QString::fromUcs4(&unit, 1) : QString(QChar(char16_t(unit)));
        }
        text += QChar(0x3B1);  // past U+0300 whatever was drawn
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(Text::collapseWhitespace(text), Text::whitespaceSeparatedPieces(text).join(u' '));
    }
    EXPECT_EQ(Text::collapseWhitespace(u"\u03A3\u03B7\u03BC  \u03B3\u03B9\u03B1\u3000x "_s),
              u"\u03A3\u03B7\u03BC \u03B3\u03B9\u03B1 x"_s);
    EXPECT_EQ(Text::collapseWhitespace(u"\u03B1 \u0301\u03B2"_s), u"\u03B1 \u03B2"_s);
    // U+0600 takes the blank after it into its character, which then is no blank.
    EXPECT_EQ(Text::collapseWhitespace(u"\u0600 \u03B1"_s), u"\u0600 \u03B1"_s);
}

TEST(TextCharacters, PositionsCountOnlyWholeCharacters) {
    EXPECT_EQ(Text::characterPositions("a<b<c", u'<'), (QList<qsizetype>{1, 3}));
    EXPECT_EQ(Text::characterPositions(u"a<\u0301b"_s, u'<'), QList<qsizetype>{});
    EXPECT_EQ(Text::lastCharacter("x<a> <b>", u'<'), 5);
    EXPECT_EQ(Text::firstCharacter("abc", u'<'), -1);
    EXPECT_TRUE(Text::endsWithCharacter("<a>", u'>'));
    EXPECT_FALSE(Text::endsWithCharacter(u"<a>\u0301"_s, u'>'));
    EXPECT_TRUE(Text::startsWithCharacters("re: x", "re:"));
    EXPECT_FALSE(Text::startsWithCharacters(u"re:\u0301x"_s, "re:"));
}

TEST(TextRegexMatching, RangesAndGroupsInUtf16Units) {
    const TextRegex pattern(QStringLiteral("(\\d+)(x)?"));
    const QList<TextMatch> matches = pattern.allMatches(u"\U0001F600 12x 3"_s);
    ASSERT_EQ(matches.size(), 2);
    EXPECT_EQ(matches[0].range, (TextRange{3, 3}));
    EXPECT_EQ(matches[0].groups, (QList<std::optional<TextRange>>{TextRange{3, 2}, TextRange{5, 1}}));
    EXPECT_EQ(matches[1].groups[1], std::nullopt);
    EXPECT_TRUE(TextRegex("^[a-z]+$").matchesWhole("abc"));
    EXPECT_FALSE(TextRegex("[a-z]+").matchesWhole("abc1"));
    EXPECT_TRUE(TextRegex("abc", TextRegex::caseInsensitive).containsMatch("xABCx"));
    EXPECT_EQ(TextRegex("b").firstMatch("abab", 2)->range, (TextRange{3, 1}));
    EXPECT_THROW(TextRegex("(unclosed"), std::invalid_argument);
}

// A reused matcher treats the ends of each piece as the input's ends, so a line cut from the
// middle of a text matches "^" and "$" at its own edges.
TEST(TextRegexMatching, AReusedMatcherAnchorsAtTheEndsOfEachPiece) {
    const TextRegex pattern(QStringLiteral("^(-) (\\[x\\] )?(\\w+)$"));
    TextRegex::Matcher matcher(pattern);
    const QString text = QStringLiteral("a\n- word\n- [x] done\n");
    ASSERT_TRUE(matcher.find(QStringView(text).sliced(2, 6)));
    EXPECT_EQ(matcher.start(3), 2);
    EXPECT_FALSE(matcher.matched(2));
    EXPECT_EQ(matcher.start(2), -1);
    ASSERT_TRUE(matcher.find(QStringView(text).sliced(9, 10)));
    EXPECT_EQ(matcher.length(2), 4);
    EXPECT_FALSE(matcher.find(QStringView(text).sliced(0, 8)));  // two lines, "^" only at the start
}

TEST(TextSearchMatching, IgnoresCaseAccentsAndWidthAndMapsBack) {
    struct Row {
        QString query, text;
        std::optional<TextRange> expected;
    };
    const Row rows[] = {
        {"cafe", "Ein CAF\u00c9 hier", TextRange{4, 4}},
        {u"caf\u00e9"_s, u"Cafe\u0301!"_s, TextRange{0, 5}},  // takes in the combining accent
        {"ab", u"x\uFF21\uFF22"_s, TextRange{1, 2}},          // full-width letters
        {"strasse", u"Stra\u00dfe"_s, TextRange{0, 6}},
        {"s", u"\u00df"_s, std::nullopt},  // never half of one scalar
        {"z", u"\U0001F600z"_s, TextRange{2, 1}},
        {"", "abc", std::nullopt},
        {u"\u0301"_s, "abc", std::nullopt},
        {"abd", "abc", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(TextSearch::firstMatch(row.query, row.text), row.expected) << row.query.toStdString();
    EXPECT_EQ(TextSearch::allMatches("aa", "aaaaa"), (QList<TextRange>{{0, 2}, {2, 2}}));
}
