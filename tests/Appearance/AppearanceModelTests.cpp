/*
 * Pins the fixed tables and text forms that stored settings depend on: raw values, palettes,
 * density metrics, window sizes, preference keys and shortcut letters. Most of the checks compare
 * against literal values, so a renamed raw value or a reordered list fails here rather than
 * silently changing what an already stored setting means. The shortcut tests also separate two
 * steps, decoding, which accepts or refuses the JSON as a whole, and validating, which repairs
 * letters one by one.
 */
#include "Appearance/AppearanceMode.h"
#include "Appearance/DesignPreset.h"
#include "Appearance/EditorDensity.h"
#include "Appearance/FontStyle.h"
#include "Appearance/PreferenceDefaults.h"
#include "Appearance/PreferenceKey.h"
#include "Appearance/ScanRange.h"
#include "Appearance/ShortcutLetters.h"
#include "Appearance/WindowSizePreset.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace vantel;

namespace {

// Takes every case of an enum to its raw text and back, then checks that a damaged form of that
// text is refused.
template <typename E>
void expectRawRoundTrip() {
    for (E value : allCases<E>()) {
        EXPECT_EQ(fromRawValue<E>(rawValue(value)), value);
        // "dark" becomes "DARKx". The added letter makes the text differ even where changing the
        // case alone would not.
        EXPECT_EQ(fromRawValue<E>(rawValue(value).toUpper() + "x"), std::nullopt);
    }
}

}  // namespace

TEST(AppearanceModel, RawValuesAreExact) {
    expectRawRoundTrip<AppearanceMode>();
    expectRawRoundTrip<DesignPreset>();
    expectRawRoundTrip<FontStyle>();
    expectRawRoundTrip<EditorDensity>();
    expectRawRoundTrip<WindowSizePreset>();
    EXPECT_EQ(fromRawValue<DesignPreset>("warmNight"), DesignPreset::warmNight);
    // Matching is exact in case, so a near miss gives no value instead of the closest preset.
    EXPECT_EQ(fromRawValue<DesignPreset>("warmnight"), std::nullopt);
    EXPECT_EQ(fromRawValue<DesignPreset>("WarmNight"), std::nullopt);
    const auto presets = allCases<DesignPreset>();
    EXPECT_EQ(presets.size(), 8u);
    // The order of the cases is part of the check: vantel comes first and custom last.
    EXPECT_EQ(presets.front(), DesignPreset::vantel);
    EXPECT_EQ(presets.back(), DesignPreset::custom);
    EXPECT_EQ(allCases<FontStyle>().size(), 4u);
    EXPECT_EQ(allCases<FontStyle>().back(), FontStyle::own);
}

TEST(AppearanceModel, PresetPalettes) {
    // These four presets carry no palette of their own, so code that asks for one has to handle an
    // empty result.
    for (DesignPreset preset :
         {DesignPreset::vantel, DesignPreset::classic, DesignPreset::system, DesignPreset::custom})
        EXPECT_EQ(palette(preset), std::nullopt) << rawValue(preset).toStdString();
    const auto paper = palette(DesignPreset::paper);
    ASSERT_TRUE(paper);
    EXPECT_EQ(paper->background.hex(), "#FBFBF9");
    EXPECT_EQ(paper->text.hex(), "#2B2B2B");
    EXPECT_EQ(paper->accent.hex(), "#5B7FA6");
    EXPECT_EQ(palette(DesignPreset::warmNight)->background.hex(), "#26231F");
    EXPECT_EQ(palette(DesignPreset::slate)->accent.hex(), "#7C9CBF");
    // The colours used when nothing is stored are kept apart from the presets, which is why
    // palette(DesignPreset::vantel) can be empty.
    EXPECT_EQ(PreferenceDefaults::palette.background.hex(), "#FFFFFF");
    EXPECT_EQ(PreferenceDefaults::palette.text.hex(), "#16151A");
    EXPECT_EQ(PreferenceDefaults::palette.accent.hex(), "#5B34A8");
}

TEST(AppearanceModel, DensityMetricsAndWindowSizes) {
    EXPECT_EQ(metrics(EditorDensity::relaxed), (DensityMetrics{20, 12, 12, 3, 2}));
    const DensityMetrics compact = metrics(EditorDensity::compact);
    const DensityMetrics spacious = metrics(EditorDensity::spacious);
    // Each metric is compared by itself, so two densities that differ in just one of them would
    // still fail.
    EXPECT_NE(compact.gutter, spacious.gutter);
    EXPECT_NE(compact.topInset, spacious.topInset);
    EXPECT_NE(compact.lineSpacing, spacious.lineSpacing);
    EXPECT_NE(compact.paragraphSpacing, spacious.paragraphSpacing);
    // Top and bottom insets must match at every density, not only at the default.
    for (EditorDensity density : allCases<EditorDensity>())
        EXPECT_EQ(metrics(density).bottomInset, metrics(density).topInset);
    EXPECT_EQ(size(WindowSizePreset::compact), QSize(400, 460));
    EXPECT_EQ(size(WindowSizePreset::comfortable), QSize(480, 560));
    EXPECT_EQ(size(WindowSizePreset::large), QSize(640, 720));
}

TEST(AppearanceModel, PreferenceKeysAreUniqueAndPrefixed) {
    const auto keys = allCases<PreferenceKey>();
    EXPECT_EQ(keys.size(), 35u);
    QSet<QString> texts;
    for (PreferenceKey key : keys) {
        EXPECT_TRUE(rawValue(key).startsWith("tobrenz.pref.")) << rawValue(key).toStdString();
        texts.insert(rawValue(key));
    }
    // The set drops duplicates, so 35 entries left from 35 keys means that no two share a text.
    EXPECT_EQ(texts.size(), 35);
    EXPECT_TRUE(isSetupKey(PreferenceKey::setupVersion));
    // Setup keys are told apart because they do not count as settings made earlier; a key wrongly
    // included would hide a real choice.
    EXPECT_FALSE(isSetupKey(PreferenceKey::mailSnap));
    EXPECT_FALSE(isSetupKey(PreferenceKey::spotlightIndexing));
}

TEST(AppearanceModel, ShortcutLettersCodingAndValidation) {
    const ShortcutLetters fresh;
    // Joining the letters checks six defaults at once. In this order capture is A and code is C.
    EXPECT_EQ(fresh.home + fresh.search + fresh.note + fresh.backup + fresh.capture + fresh.code, "HSNBAC");
    EXPECT_EQ(ShortcutLetters::decode(fresh.encoded()), fresh);
    // One fault per field: lower case, two letters, empty, a letter outside A to Z, and a digit.
    ShortcutLetters odd;
    odd.home = "x";
    odd.search = "ab";
    odd.note = "";
    odd.backup = QString::fromUtf8("é");
    odd.capture = "1";
    odd.code = "x";
    // validated returns a repaired copy. A single letter is raised to upper case, and anything
    // else falls back to that field's own default, so "ab" for search becomes S.
    const ShortcutLetters valid = odd.validated();
    EXPECT_EQ(valid.home, "X");
    EXPECT_EQ(valid.search, "S");
    EXPECT_EQ(valid.note, "N");
    EXPECT_EQ(valid.backup, "B");
    EXPECT_EQ(valid.capture, "A");
    EXPECT_EQ(valid.code, "X");  // duplicates are allowed
    ShortcutLetters onlyHome;
    onlyHome.home = "Q";
    EXPECT_EQ(ShortcutLetters::decode(R"({"home":"Q"})"), onlyHome);
    // A null counts as a missing field and an unknown field is ignored, so both leave the defaults
    // in place.
    EXPECT_EQ(ShortcutLetters::decode(R"({"home":"Q","search":null,"other":3})"), onlyHome);
    EXPECT_EQ(ShortcutLetters::decode("{}"), ShortcutLetters{});
    // An array is valid JSON but not an object, so decoding fails instead of giving the defaults.
    EXPECT_EQ(ShortcutLetters::decode("[]"), std::nullopt);
    // A field of the wrong type fails the whole decode, although the other five are well formed.
    EXPECT_EQ(ShortcutLetters::decode(
                  R"({"home":1,"search":"S","note":"N","backup":"B","capture":"A","code":"C"})"),
              std::nullopt);
}
