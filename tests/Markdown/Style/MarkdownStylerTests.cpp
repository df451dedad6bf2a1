// The styler turns spans into display formats: sizes, faces, colours and paragraph formats,
// merged in pass order, over blocks that changed only.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>

#include "Appearance/PreferencesStore.h"
#include "Markdown/MarkdownHighlighter.h"
#include "Markdown/Style/MarkdownStyler.h"

using namespace vantel;

namespace {

// The same three colours as in fixedStyle, but in another order: FFF8F0 comes last here and first
// there. The two must stay in step if one is changed.
const EditorColors paletteColors{QColor(0x20, 0x20, 0x20), QColor(0x00, 0x66, 0xCC),
                                 QColor(0xFF, 0xF8, 0xF0)};

// Only the colours are set. Font size and spacing keep the defaults of EditorStyle, and the
// heading size of 18 expected further down depends on them.
EditorStyle fixedStyle() {
    EditorStyle style;
    style.colors = EditorStyle::Colors::fixed(
        {HexColor::rgb(0xFFF8F0), HexColor::rgb(0x202020), HexColor::rgb(0x0066CC)});
    return style;
}

// Analyses the whole document and returns how many blocks the styler changed. The raw text keeps
// one character for each document position, with U+2029 between blocks, which the analyser takes
// as a line end, so span positions can be used in the document as they are.
int restyle(QTextDocument& document, const EditorStyle& style = fixedStyle()) {
    qint64 work = 0;
    return MarkdownStyler::apply(MarkdownHighlighter::analyze(document.toRawText(), work), document, style,
                                 paletteColors);
}

// The format drawn at a position: the block's layout formats merged in order.
QTextCharFormat formatAt(const QTextDocument& document, int position) {
    // The styles are read from the block's layout, not from the character formats of the document.
    // Ranges there count from the start of the block, so the document position is shifted first.
    // Merging in list order lets a later range override a property of an earlier one and keep the
    // rest, such as a dimmed colour over a heading font.
    const QTextBlock block = document.findBlock(position);
    QTextCharFormat merged;
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        const int at = position - block.position();
        if (at >= range.start && at < range.start + range.length) merged.merge(range.format);
    }
    return merged;
}

QColor foregroundAt(const QTextDocument& document, int position) {
    return formatAt(document, position).foreground().color();
}

// At 20 pixels the sizes can be read as ratios: 30 is 1.5 times the body and 19 is 0.95 times.
// Level 0 is treated as 1 and level 9 as 6.
TEST(MarkdownStyler, HeadingSizesFollowTheScaleAndClampTheLevel) {
    EditorStyle style;
    style.fontSize = 20;
    const std::pair<int, int> rows[] = {{0, 30}, {1, 30}, {2, 26}, {3, 23},
                                        {4, 21}, {5, 20}, {6, 19}, {9, 19}};
    for (const auto& [level, pixels] : rows) {
        const QFont font = MarkdownStyler::headingFont(style, level);
        EXPECT_EQ(font.pixelSize(), pixels) << "level " << level;
        EXPECT_EQ(font.weight(), QFont::Bold);
    }
}

TEST(MarkdownStyler, CodeIsMonospacedAndAMissingOwnFontFallsBackToSerif) {
    EditorStyle style;
    style.fontStyle = FontStyle::own;
    style.ownFontName = QStringLiteral("No Such Font Family");
    style.fontSize = 25;
    // The expected font is built by asking for serif outright, so the test does not depend on
    // which families the platform offers for it.
    const QFont serif = MarkdownStyler::bodyFont({FontStyle::serif, {}, 25, {}, {}});
    EXPECT_EQ(MarkdownStyler::bodyFont(style).families(), serif.families());
    EXPECT_EQ(MarkdownStyler::headingFont(style, 1).families(), serif.families());
    const QFont code = MarkdownStyler::codeFont(style);
    // Code is set smaller than the body text: 25 gives 23.
    EXPECT_EQ(code.pixelSize(), 23);
    // QFontInfo describes the font the system really picked, so this needs a monospaced font to be
    // installed.
    EXPECT_TRUE(QFontInfo(code).fixedPitch());
}

TEST(MarkdownStyler, FacesInsideAHeadingKeepItsSizeAndPunctuationIsDimmed) {
    QTextDocument document(QStringLiteral("# Title *word*\nplain **bold**"));
    restyle(document);
    // Position 9 is the "w" of "word", where the heading and the italic overlap: size and weight
    // come from the one, the slant from the other.
    const QTextCharFormat word = formatAt(document, 9);
    EXPECT_EQ(word.property(QTextFormat::FontPixelSize).toInt(), 18);
    EXPECT_EQ(word.fontWeight(), QFont::Bold);
    EXPECT_TRUE(word.fontItalic());
    // The number sign keeps the heading font but is dimmed, like the asterisks.
    EXPECT_EQ(formatAt(document, 0).property(QTextFormat::FontPixelSize).toInt(), 18);
    EXPECT_EQ(foregroundAt(document, 0), paletteColors.fade(0.4));
    EXPECT_EQ(foregroundAt(document, 8), paletteColors.fade(0.4));
    // Position 15 is the "p" of "plain": the heading's line has 14 characters and its break is at
    // 14.
    EXPECT_EQ(foregroundAt(document, 15), paletteColors.text);
    EXPECT_EQ(formatAt(document, 23).fontWeight(), QFont::Bold);
}

// Positions count through the whole document: the second line starts at 9 and the third at 20. Two
// strengths of fading are in use, 0.62 for text that is still meant to be read and 0.4 for
// punctuation and link targets.
TEST(MarkdownStyler, ColoursOfMarkersQuotesTasksAndLinks) {
    QTextDocument document(QStringLiteral("> quoted\n- [x] done\n[title](https://a.b)"));
    restyle(document);
    EXPECT_EQ(foregroundAt(document, 0), paletteColors.accent);       // quote marker
    EXPECT_EQ(foregroundAt(document, 3), paletteColors.fade(0.62));   // quoted text
    EXPECT_EQ(foregroundAt(document, 9), paletteColors.accent);       // list marker
    EXPECT_EQ(foregroundAt(document, 11), paletteColors.accent);      // task box
    EXPECT_EQ(foregroundAt(document, 15), paletteColors.fade(0.62));  // ticked task text
    const QTextCharFormat title = formatAt(document, 21);
    EXPECT_EQ(title.foreground().color(), paletteColors.accent);
    EXPECT_TRUE(title.fontUnderline());
    EXPECT_EQ(foregroundAt(document, 20), paletteColors.fade(0.4));  // "["
    EXPECT_EQ(foregroundAt(document, 30), paletteColors.fade(0.4));  // link target
}

TEST(MarkdownStyler, ParagraphFormatsGiveHangingIndentsAndTightCodeBlocks) {
    EditorStyle style = fixedStyle();
    // Set explicitly, because the margins and the line height checked below belong to this
    // density.
    style.density = metrics(EditorDensity::spacious);
    QTextDocument document(QStringLiteral("- item\n```\ncode\n```\ntext"));
    restyle(document, style);
    const QTextBlockFormat item = document.findBlockByNumber(0).blockFormat();
    // The indent is the width of the prefix in the body font, so it has to be measured with the
    // same style.
    const qreal prefix =
        QFontMetricsF(MarkdownStyler::bodyFont(style)).horizontalAdvance(QStringLiteral("- "));
    EXPECT_DOUBLE_EQ(item.leftMargin(), prefix);
    // The negative indent cancels the margin on the first line, so the marker starts at 0 and
    // wrapped lines start below the item's text.
    EXPECT_DOUBLE_EQ(item.textIndent(), -prefix);
    EXPECT_DOUBLE_EQ(item.bottomMargin(), 4);
    EXPECT_DOUBLE_EQ(item.lineHeight(), 6);
    // Block 2 is the line "code"; without a margin below it the lines of a code block stay
    // together, while ordinary paragraphs get 4.
    EXPECT_DOUBLE_EQ(document.findBlockByNumber(2).blockFormat().bottomMargin(), 0);
    EXPECT_TRUE(QFontInfo(formatAt(document, 11).font()).fixedPitch());
    EXPECT_DOUBLE_EQ(document.findBlockByNumber(4).blockFormat().bottomMargin(), 4);
}

TEST(MarkdownStyler, RestylesOnlyTheBlocksThatChangedAndClearsOldFormats) {
    QTextDocument document(QStringLiteral("# Heading\nsecond\nthird"));
    // On the first pass every block is new to the styler. The second pass finds nothing different
    // and must report 0.
    EXPECT_EQ(restyle(document), 3);
    EXPECT_EQ(restyle(document), 0);

    QTextCursor cursor(&document);
    // The new cursor stands at 0, so this removes the number sign and leaves " Heading".
    cursor.deleteChar();  // "# Heading" is no heading any more
    EXPECT_EQ(restyle(document), 1);
    // The size must be gone altogether, not set to the body size, so the test asks whether the
    // property exists.
    EXPECT_FALSE(formatAt(document, 3).hasProperty(QTextFormat::FontPixelSize));
    EXPECT_EQ(foregroundAt(document, 3), paletteColors.text);

    // A region styles its blocks only, from the spans given for them: "# " makes the second
    // block a heading, while the first, now also a heading, waits for a restyle of its own.
    cursor.insertText(QStringLiteral("# "));
    // Read after the insertion above, which moved the second block by 2.
    const int second = document.findBlockByNumber(1).position();
    cursor.setPosition(second);
    cursor.insertText(QStringLiteral("# "));
    ASSERT_EQ(document.findBlockByNumber(1).text(), QStringLiteral("# second"));
    // Written by hand for the second block alone: "# second" is 8 long. The first block's heading
    // is left out on purpose, as a caller that restyles a region would do.
    const std::vector<MarkdownSpan> spans = {{{second, 8}, MarkdownSpan::Kind::heading(1)}};
    // The region is empty and lies in the middle of the block, yet it selects that whole block.
    EXPECT_EQ(MarkdownStyler::apply(spans, document, fixedStyle(), paletteColors, {}, nullptr,
                                    TextRange{second + 3, 0}),
              1);
    EXPECT_TRUE(formatAt(document, second + 3).hasProperty(QTextFormat::FontPixelSize));
    EXPECT_FALSE(formatAt(document, 3).hasProperty(QTextFormat::FontPixelSize));
}

TEST(MarkdownStyler, EachParagraphGetsTheDirectionOfItsFirstStrongCharacter) {
    // The direction a paragraph would find for itself, without a style.
    const QString text = QStringLiteral(
        "plain\n"
        "\u05E9\u05DC\u05D5\u05DD world\n"    // Hebrew first
        "- \u0645\u0631\u062D\u0628\u0627\n"  // Arabic after a list marker
        "12 34 !?\n"                          // no strong character
        "\n"
        "# \U0001D400 bold math\n"   // a letter outside the basic plane
        "> \U00010900 Phoenician");  // a right-to-left letter outside it
    // This copy is never styled, so Qt works out each direction from the text; its answers are the
    // expected values.
    QTextDocument unstyled;
    unstyled.setPlainText(text);
    QTextDocument document;
    document.setPlainText(text);
    restyle(document);
    // The loop below walks both documents in step, which only makes sense with equal counts.
    ASSERT_EQ(document.blockCount(), unstyled.blockCount());
    for (QTextBlock block = document.begin(), expected = unstyled.begin(); block.isValid();
         block = block.next(), expected = expected.next()) {
        // The styler must store a definite direction. With the automatic one the next check would
        // pass without the styler doing anything.
        EXPECT_NE(block.blockFormat().layoutDirection(), Qt::LayoutDirectionAuto) << block.blockNumber();
        EXPECT_EQ(block.textDirection(), expected.textDirection()) << block.blockNumber();
    }

    // A paragraph whose first strong character changes is restyled with its new direction.
    QTextCursor cursor(document.findBlockByNumber(3));
    cursor.insertText(QStringLiteral("\u05D0"));
    EXPECT_EQ(restyle(document), 1);
    EXPECT_EQ(document.findBlockByNumber(3).textDirection(), Qt::RightToLeft);
}

TEST(MarkdownStyler, SpansOutsideTheTextAreClippedOrSkipped) {
    QTextDocument document(QStringLiteral("abc"));
    // The text has 3 characters: the bold span from 1 is cut to "bc", and the italic one starts
    // past the end and is dropped.
    const std::vector<MarkdownSpan> spans = {{{1, 50}, MarkdownSpan::Kind(MarkdownSpan::Tag::bold)},
                                             {{10, 5}, MarkdownSpan::Kind(MarkdownSpan::Tag::italic)}};
    MarkdownStyler::apply(spans, document, fixedStyle(), paletteColors);
    EXPECT_EQ(formatAt(document, 2).fontWeight(), QFont::Bold);
    EXPECT_FALSE(formatAt(document, 2).fontItalic());

    QTextDocument empty;
    // A QTextDocument has one block even without text, so the count is 1 and not 0.
    EXPECT_EQ(MarkdownStyler::apply(spans, empty, fixedStyle(), paletteColors), 1);  // its paragraph format
}

TEST(EditorStyle, ColoursAndSpacingComeFromThePreferences) {
    // The calls build on each other, as every check reads this one store in its current state. The
    // colours are checked before a preset is chosen and after each change of preset.
    const auto preferences = PreferencesStore::ephemeral();
    preferences->setDensity(EditorDensity::compact);
    preferences->setFontSize(15);
    EXPECT_EQ(EditorStyle::from(*preferences).colors, EditorStyle::Colors::vantel());
    EXPECT_EQ(EditorStyle::from(*preferences).density, metrics(EditorDensity::compact));
    EXPECT_EQ(EditorStyle::from(*preferences).fontSize, 15);
    preferences->setPreset(DesignPreset::classic);
    EXPECT_EQ(EditorStyle::from(*preferences).colors, EditorStyle::Colors::vantel());
    preferences->setPreset(DesignPreset::system);
    EXPECT_EQ(EditorStyle::from(*preferences).colors, EditorStyle::Colors::system());
    preferences->setPreset(DesignPreset::warm);
    // The palette is an optional value and is dereferenced without a test, so the preset chosen
    // here has to be one that supplies it.
    EXPECT_EQ(EditorStyle::from(*preferences).colors,
              EditorStyle::Colors::fixed(*preferences->customPalette()));

    const EditorStyle warm = EditorStyle::from(*preferences);
    const EditorColors colors = warm.resolved({}, QPalette());
    EXPECT_EQ(colors.text, preferences->text().color());
    // QColor stores alpha as an integer, so 0.62 comes back slightly rounded and needs a
    // tolerance.
    EXPECT_NEAR(colors.fade(0.62).alphaF(), 0.62, 0.001);
}

}  // namespace
