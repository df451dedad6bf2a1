/*
 * Checks how the theme turns an appearance, the chosen look and the desktop's palette into
 * colours, and how stored tag strings become colours. The look, application mode and desktop
 * appearance are state kept between calls, so the tests run on a fixture that puts the defaults
 * back. Most checks pass their ThemeAppearance and QPalette explicitly, which leaves setLook as
 * the one hidden input; only currentAppearance reads the stored mode and desktop.
 */
#include "Appearance/TagColor.h"
#include "Appearance/VantelTheme.h"

#include <gtest/gtest.h>

using namespace vantel;
namespace Theme = vantel::VantelTheme;
using Theme::Token;

namespace {

// The first flag asks for the dark palette, the second for more contrast.
constexpr ThemeAppearance lightLook{false, false};
constexpr ThemeAppearance darkLook{true, false};
constexpr ThemeAppearance lightContrast{false, true};
constexpr ThemeAppearance darkContrast{true, true};

// Without the reset, a look left by one test would change the colours the next one reads. TearDown
// also runs after a failed assertion, so a failure does not spread.
class Theme_ : public ::testing::Test {
protected:
    // The arguments are the own highlight (none here), the system look and the classic look.
    void SetUp() override { Theme::setLook(std::nullopt, false, false); }
    void TearDown() override {
        Theme::setLook(std::nullopt, false, false);
        Theme::setApplicationMode(AppearanceMode::system);
        Theme::setDesktopAppearance({});
    }
};

using ThemeTokens = Theme_;
using ThemeLooks = Theme_;
using ThemeAppearanceChoice = Theme_;

// Gives each role a different value, so a token read from the wrong role fails. The window is dark
// with light text although the tests mostly ask for a light look, so a match can only come from
// this palette.
QPalette systemPalette() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    palette.setColor(QPalette::WindowText, QColor(0xE0, 0xE0, 0xE0));
    palette.setColor(QPalette::Base, QColor(0x10, 0x10, 0x10));
    palette.setColor(QPalette::PlaceholderText, QColor(0x90, 0x90, 0x90));
    palette.setColor(QPalette::Highlight, QColor(0x30, 0x60, 0xD0));
    palette.setColor(QPalette::Mid, QColor(0x40, 0x40, 0x40));
    return palette;
}

}  // namespace

TEST_F(ThemeTokens, PalettesPerAppearance) {
    EXPECT_EQ(Theme::tokens(lightLook), Theme::light);
    EXPECT_EQ(Theme::tokens(darkLook), Theme::dark);
    EXPECT_EQ(Theme::light.window.hex(), "#FAFAFB");
    EXPECT_EQ(Theme::classicLight.hairline.hex(), "#DDD5C7");
    EXPECT_EQ(Theme::dark.attention, Theme::dark.attentionInk);
    EXPECT_EQ(Theme::light.accent, Theme::light.accentFill);
    EXPECT_EQ(Theme::dark.onAttention.hex(), "#16131A");

    struct Row {
        ThemeAppearance appearance;
        const char* inkSecondary;
        const char* hairline;
    };
    // With contrast on, a hairline takes the plain palette's secondary ink: #5C5866 in light,
    // #9A93A8 in dark. The main ink stays as it was, which the loop checks for all four rows.
    const std::vector<Row> rows{
        {lightLook, "#5C5866", "#E7E6EB"},
        {darkLook, "#9A93A8", "#2A2533"},
        {lightContrast, "#16151A", "#5C5866"},
        {darkContrast, "#EEEAF5", "#9A93A8"},
    };
    for (const Row& row : rows) {
        const Theme::Tokens tokens = Theme::tokens(row.appearance);
        EXPECT_EQ(tokens.inkSecondary.hex(), row.inkSecondary);
        EXPECT_EQ(tokens.hairline.hex(), row.hairline);
        EXPECT_EQ(tokens.ink, (row.appearance.dark ? Theme::dark : Theme::light).ink);
        EXPECT_EQ(Theme::color(Token::hairline, row.appearance, QPalette()).name().toUpper(), row.hairline);
    }
}

// Contrast is applied on top of the classic palette: its secondary ink becomes the classic main
// ink, not the standard one.
TEST_F(ThemeLooks, ClassicReplacesOnlyTheLightPalette) {
    Theme::setLook(std::nullopt, false, true);
    EXPECT_EQ(Theme::tokens(lightLook), Theme::classicLight);
    EXPECT_EQ(Theme::tokens(darkLook).window.hex(), "#17141D");
    EXPECT_EQ(Theme::tokens(lightContrast).inkSecondary, Theme::classicLight.ink);
}

// The highlight replaces the attention fill in light, dark and classic alike, while the inks drawn
// with it keep their palette values.
TEST_F(ThemeLooks, OwnHighlightReplacesOnlyAttention) {
    const HexColor magenta = HexColor::rgb(0xFF00FF);
    Theme::setLook(magenta, false, false);
    EXPECT_EQ(Theme::tokens(lightLook).attention, magenta);
    EXPECT_EQ(Theme::tokens(darkLook).attention, magenta);
    EXPECT_EQ(Theme::tokens(lightLook).attentionInk.hex(), "#7A5C00");
    EXPECT_EQ(Theme::tokens(darkLook).attentionInk.hex(), "#F2C14E");
    EXPECT_EQ(Theme::tokens(lightLook).onAttention, Theme::light.onAttention);
    Theme::setLook(magenta, false, true);
    EXPECT_EQ(Theme::tokens(lightLook).attention, magenta);
}

// Tokens come from the palette's roles here, whatever appearance is passed. The sidebar is mixed
// per channel: 0x20 is 32 and 0xE0 is 224, so 32 + 0.04 × 192 = 39.68, rounded to 40, or 0x28.
TEST_F(ThemeLooks, SystemLookFollowsTheDesktopButKeepsAttention) {
    Theme::setLook(std::nullopt, true, false);
    const QPalette system = systemPalette();
    EXPECT_EQ(Theme::color(Token::ink, lightLook, system), QColor(0xE0, 0xE0, 0xE0));
    EXPECT_EQ(Theme::color(Token::window, lightLook, system), QColor(0x20, 0x20, 0x20));
    EXPECT_EQ(Theme::color(Token::accentFill, lightLook, system), QColor(0x30, 0x60, 0xD0));
    // The sidebar is the window colour moved 4% toward the text colour.
    EXPECT_EQ(HexColor::fromColor(Theme::color(Token::sidebar, lightLook, system)), HexColor::rgb(0x282828));
    // No contrast substitution under the system look.
    EXPECT_EQ(Theme::color(Token::inkSecondary, lightContrast, system), QColor(0x90, 0x90, 0x90));
    // The attention tokens still come from the palette of the appearance passed in, here the dark
    // one.
    for (Token token : {Token::attention, Token::attentionInk, Token::onAttention})
        EXPECT_EQ(Theme::color(token, darkLook, system), Theme::pick(Theme::dark, token).color());
}

// Each call replaces all three settings, and the steps build on one another. A new highlight alone
// gives false, a switch of the system or classic look gives true, and repeating the same settings
// gives false.
TEST_F(ThemeLooks, SetLookTellsWhenARedrawIsNeeded) {
    EXPECT_FALSE(Theme::setLook(HexColor::rgb(0x123456), false, false));
    EXPECT_TRUE(Theme::setLook(std::nullopt, true, false));
    EXPECT_FALSE(Theme::setLook(std::nullopt, true, false));
    EXPECT_TRUE(Theme::setLook(std::nullopt, false, true));
    EXPECT_EQ(Theme::ownHighlight(), std::nullopt);
    EXPECT_TRUE(Theme::classicLook());
}

TEST_F(ThemeLooks, FadedKeepsTheColourWithAlpha) {
    const QColor faded = Theme::faded(Token::ink, 0.5, darkLook);
    // rgb() leaves alpha out, so this compares the colour alone.
    EXPECT_EQ(faded.rgb(), Theme::dark.ink.color().rgb());
    EXPECT_NEAR(faded.alphaF(), 0.5, 0.01);
    EXPECT_EQ(Theme::faded(Token::ink, 0.5, darkLook), faded);
}

// A light or dark mode overrides only the desktop's dark flag. Contrast still follows the desktop,
// so light mode over {true, true} gives {false, true}, and an unknown contrast counts as off.
TEST_F(ThemeAppearanceChoice, AppModeWinsOverTheDesktop) {
    struct Row {
        AppearanceMode mode;
        DesktopAppearance desktop;
        ThemeAppearance expected;
    };
    const std::vector<Row> rows{
        {AppearanceMode::system, {}, {false, false}},
        {AppearanceMode::system, {true, std::nullopt}, {true, false}},
        {AppearanceMode::system, {false, true}, {false, true}},
        {AppearanceMode::light, {true, true}, {false, true}},
        {AppearanceMode::dark, {false, std::nullopt}, {true, false}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Theme::resolveAppearance(row.mode, row.desktop), row.expected)
            << rawValue(row.mode).toStdString();
    Theme::setDesktopAppearance({true, false});
    Theme::setApplicationMode(AppearanceMode::light);
    // The extra parentheses keep the macro from splitting its arguments at the comma in the
    // braces.
    EXPECT_EQ(Theme::currentAppearance(), (ThemeAppearance{false, false}));
    // Back on system, the desktop's dark flag counts again without being set anew, so the light
    // mode did not overwrite it.
    Theme::setApplicationMode(AppearanceMode::system);
    EXPECT_EQ(Theme::currentAppearance(), (ThemeAppearance{true, false}));
}

TEST_F(ThemeTokens, TagColours) {
    EXPECT_EQ(allCases<TagColor>().size(), 8u);
    EXPECT_EQ(fromRawValue<TagColor>("#FF3B30"), TagColor::red);
    // The raw value lookup is case-sensitive, but tagDisplayColor accepts the same colour in lower
    // case.
    EXPECT_EQ(fromRawValue<TagColor>("#ff3b30"), std::nullopt);
    EXPECT_EQ(tagDisplayColor(QStringLiteral("#ff3b30"), lightLook), displayColor(TagColor::red, lightLook));
    EXPECT_EQ(tagDisplayColor(QStringLiteral("#8E8E93"), darkLook), displayColor(TagColor::gray, darkLook));
    // An unknown colour, no colour and a colour's name all fall back to the accent of the
    // appearance passed in.
    const QColor accent = Theme::light.accent.color();
    EXPECT_EQ(tagDisplayColor(QStringLiteral("#123456"), lightLook), accent);
    EXPECT_EQ(tagDisplayColor(std::nullopt, lightLook), accent);
    EXPECT_EQ(tagDisplayColor(QStringLiteral("red"), darkLook), Theme::dark.accent.color());
}
