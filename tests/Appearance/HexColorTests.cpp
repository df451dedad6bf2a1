/*
 * Covers reading a colour from text, writing it back, converting from QColor, and judging the
 * contrast between two colours. Parsing accepts three or six hexadecimal digits with an optional #
 * and surrounding white space, and hex() writes one fixed form, so different spellings of a colour
 * end up as the same text. Luminance feeds contrastRatio, and its ratio is then graded by separate
 * limits for text and for accents.
 */
#include "Appearance/ContrastLevel.h"
#include "Appearance/HexColor.h"

#include <gtest/gtest.h>

using namespace vantel;

TEST(HexColor, ParsesShortAndLongFormsInEitherCase) {
    // In the short form each digit is doubled, so "abc" reads as AA, BB, CC.
    const std::vector<std::pair<QString, HexColor>> rows{
        {"#abc", HexColor{0xAA, 0xBB, 0xCC}},     {"abc", HexColor{0xAA, 0xBB, 0xCC}},
        {"  #ABC\n", HexColor{0xAA, 0xBB, 0xCC}}, {"\t#abc \r\n", HexColor{0xAA, 0xBB, 0xCC}},
        {"#1a2B3c", HexColor{0x1A, 0x2B, 0x3C}},  {"000000", HexColor{0, 0, 0}},
        {"#FFFFFF", HexColor{255, 255, 255}},
    };
    for (const auto& [text, color] : rows) {
        const auto parsed = HexColor::parse(text);
        ASSERT_TRUE(parsed.has_value()) << text.toStdString();
        EXPECT_EQ(*parsed, color) << text.toStdString();
    }
    EXPECT_EQ(HexColor::parse("#abc")->hex(), "#AABBCC");
}

TEST(HexColor, RefusesEverythingElse) {
    // Several rows have the right length and fail on one character: a sign, an inner space, or
    // digits from other scripts. A general number parser might accept some of these.
    const QStringList rows{"",
                           "#",
                           "#12345",
                           "#1234",
                           "#1234567",
                           "##123456",
                           "#GG0000",
                           "#12 456",
                           "+12345",
                           QString::fromUtf8("#１２３"),
                           "#12345\u0663",
                           "0x123456"};
    for (const QString& text : rows) EXPECT_FALSE(HexColor::parse(text).has_value()) << text.toStdString();
}

TEST(HexColor, TextFormRoundTrips) {
    // 0x000000 and 0x0A0B0C check that leading zeros are kept when the number is written as text.
    for (std::uint32_t value : {0x000000u, 0x0A0B0Cu, 0x5B34A8u, 0xFFFFFFu, 0xF2C14Eu}) {
        const HexColor color = HexColor::rgb(value);
        // Seven characters are the # and six digits.
        EXPECT_EQ(color.hex().size(), 7);
        EXPECT_EQ(HexColor::parse(color.hex()), color);
        EXPECT_EQ(color.hex(), color.hex().toUpper());
    }
    EXPECT_EQ(HexColor::rgb(0x0A0B0C).hex(), "#0A0B0C");
}

TEST(HexColor, FromQColorRoundsAndIgnoresAlpha) {
    EXPECT_EQ(HexColor::fromColor(QColor(0x12, 0x34, 0x56, 10)), HexColor::rgb(0x123456));
    // 0.5 times 255 is 127.5, which rounds up to 128; cutting it off would give 127.
    EXPECT_EQ(HexColor::fromColor(QColor::fromRgbF(0.5f, 0.0f, 1.0f)), (HexColor{128, 0, 255}));
    // A colour given as hue, saturation and value has to be converted to RGB before its parts are
    // read.
    EXPECT_EQ(HexColor::fromColor(QColor::fromHsv(0, 255, 255)), HexColor::rgb(0xFF0000));
    // A default QColor is invalid and gives no value rather than black.
    EXPECT_FALSE(HexColor::fromColor(QColor()).has_value());
}

TEST(HexColor, LuminanceAndContrast) {
    EXPECT_DOUBLE_EQ(HexColor::rgb(0x000000).luminance(), 0.0);
    EXPECT_DOUBLE_EQ(HexColor::rgb(0xFFFFFF).luminance(), 1.0);
    EXPECT_NEAR(HexColor::rgb(0x777777).luminance(), 0.184, 0.001);
    // Black and white give (1 + 0.05) / (0 + 0.05) = 21, the largest possible ratio.
    EXPECT_DOUBLE_EQ(contrastRatio(HexColor::rgb(0x000000), HexColor::rgb(0xFFFFFF)), 21.0);
    // The lighter colour goes on top whatever the argument order, so swapping the two changes
    // nothing.
    EXPECT_DOUBLE_EQ(contrastRatio(HexColor::rgb(0xFFFFFF), HexColor::rgb(0x000000)), 21.0);
    EXPECT_DOUBLE_EQ(contrastRatio(HexColor::rgb(0x5B34A8), HexColor::rgb(0x5B34A8)), 1.0);
    // 1.05 / (0.184 + 0.05) is about 4.48, just under the 4.5 that text needs.
    EXPECT_NEAR(contrastRatio(HexColor::rgb(0x777777), HexColor::rgb(0xFFFFFF)), 4.48, 0.01);
}

TEST(HexColor, ContrastVerdicts) {
    struct Row {
        double ratio;
        ContrastLevel text;
        ContrastLevel accent;
    };
    // Text is good from 4.5, low from 3.0 and poor below that. An accent is good from 3.0 and poor
    // below, with no low step in between. 4.48 stays low for text, so the ratio is not rounded
    // before it is graded.
    const std::vector<Row> rows{
        {21, ContrastLevel::good, ContrastLevel::good},  {4.5, ContrastLevel::good, ContrastLevel::good},
        {4.48, ContrastLevel::low, ContrastLevel::good}, {3.5, ContrastLevel::low, ContrastLevel::good},
        {3.0, ContrastLevel::low, ContrastLevel::good},  {2.9, ContrastLevel::poor, ContrastLevel::poor},
        {1, ContrastLevel::poor, ContrastLevel::poor},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(textContrast(row.ratio).level, row.text) << row.ratio;
        EXPECT_EQ(accentContrast(row.ratio).level, row.accent) << row.ratio;
        EXPECT_EQ(textContrast(row.ratio).ratio, row.ratio);
    }
}
