/*
 * Checks the settings store against an in-memory set of defaults: what it reads, what it writes,
 * and whom it tells. A store reads its values when it is opened and applies the appearance mode.
 * Its setters then write to the defaults, emit changed for real changes, and pass the highlight
 * colour to a sink. The fixture keeps the defaults while stores come and go, so a second open acts
 * like a new launch on the same settings. Tests put values into the defaults before opening to see
 * how stored data is read.
 */
#include "Appearance/PreferencesStore.h"
#include "Appearance/VantelTheme.h"
#include "Doubles/InMemoryDefaults.h"
#include "Platform/SystemDefaults.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <limits>

using namespace vantel;

namespace {

QString key(PreferenceKey k) {
    return rawValue(k);
}

// Holds the defaults, the open store, and a record of everything the store tells the outside:
// applied modes, changed keys and highlight colours. The defaults are declared before the store
// and so outlive it.
struct Fixture {
    InMemoryDefaults defaults;
    std::vector<AppearanceMode> applied;
    std::unique_ptr<PreferencesStore> store;
    std::vector<PreferenceKey> changes;
    std::vector<std::optional<HexColor>> sunk;

    // May be called again to act as a relaunch on the same defaults. That destroys the earlier
    // store, so a reference returned before must not be used afterwards. The records are not
    // cleared.
    PreferencesStore& open() {
        store =
            std::make_unique<PreferencesStore>(defaults, [this](AppearanceMode m) { applied.push_back(m); });
        // The connection comes after construction, so changes holds nothing that the constructor
        // itself might emit.
        QObject::connect(store.get(), &PreferencesStore::changed,
                         [this](PreferenceKey k) { changes.push_back(k); });
        return *store;
    }
    // Installing the sink calls it once at once with the current state, so sunk has an entry
    // straight afterwards. A reopened store needs its sink installed again.
    void installSink() {
        store->setHighlightSink([this](std::optional<HexColor> color) { sunk.push_back(color); });
    }
};

// A missing value never counts as the same. Comparing by text as well accepts a value that comes
// back as another type with the same text.
bool sameStored(const QVariant& stored, const QVariant& given) {
    return stored.isValid() && (stored == given || stored.toString() == given.toString());
}

const QDateTime someDate = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);

}  // namespace

TEST(PreferencesStore, FreshDefaultsReadTheirDefaultsAndWriteNothing) {
    Fixture f;
    // Nothing has been put into the defaults, so every value below is a built-in default.
    PreferencesStore& s = f.open();
    EXPECT_EQ(s.mode(), AppearanceMode::system);
    EXPECT_EQ(s.preset(), DesignPreset::vantel);
    EXPECT_EQ(s.background().hex(), "#FFFFFF");
    EXPECT_EQ(s.text().hex(), "#16151A");
    EXPECT_EQ(s.accent().hex(), "#5B34A8");
    EXPECT_EQ(s.fontStyle(), FontStyle::system);
    EXPECT_EQ(s.fontSize(), 12);
    EXPECT_EQ(s.density(), EditorDensity::relaxed);
    EXPECT_EQ(s.windowSize(), WindowSizePreset::comfortable);
    EXPECT_FALSE(s.rememberOpenedEmails());
    EXPECT_TRUE(s.watchReplies());
    EXPECT_TRUE(s.adoptableAccounts().empty());
    EXPECT_TRUE(s.weeklyDigest());
    EXPECT_EQ(s.mailUsage(), MailUsage::jobs);
    EXPECT_FALSE(s.threadsOfferAnswered());
    EXPECT_EQ(s.readingConsent(), ReadingConsent::unasked);
    EXPECT_FALSE(s.useAppleModel());
    EXPECT_FALSE(s.spotlightIndexing());
    EXPECT_EQ(s.scanRange(), (ScanRange{6, ScanUnit::months, false}));
    EXPECT_EQ(s.scanResumeEnd(), std::nullopt);
    EXPECT_EQ(s.scanStart(), std::nullopt);
    EXPECT_EQ(s.lastScanEnd(), std::nullopt);
    EXPECT_FALSE(s.scanOfferAnswered());
    EXPECT_EQ(s.presence(), AppPresence::menuBar);
    EXPECT_TRUE(s.startAtLogin());
    EXPECT_TRUE(s.followMail());
    EXPECT_FALSE(s.offline());
    EXPECT_EQ(s.mailClient(), MailClient::appleMail);
    EXPECT_EQ(s.mailSnap(), MailSnapSide::off);
    EXPECT_EQ(s.highlight().hex(), "#F2C14E");
    EXPECT_EQ(s.ownFontName(), std::nullopt);
    EXPECT_EQ(s.shortcuts(), ShortcutLetters{});
    EXPECT_EQ(s.backupInterval(), BackupInterval::daily);
    EXPECT_EQ(s.setupVersion(), std::nullopt);
    // Opening must leave the defaults empty; a default written out would later look like a choice
    // of the user.
    EXPECT_TRUE(f.defaults.dictionaryRepresentation().isEmpty());
    // The mode is applied exactly once during construction, even when it is the default.
    EXPECT_EQ(f.applied, (std::vector<AppearanceMode>{AppearanceMode::system}));
    EXPECT_FALSE(s.hasStoredEarlierSettings());
}

// A stored value of the wrong type or form reads as the default and stays stored.
TEST(PreferencesStore, WrongStoredValuesReadAsTheDefault) {
    // One stored value together with a check that the matching getter still gives its default.
    struct Row {
        PreferenceKey key;
        QVariant stored;
        std::function<bool(const PreferencesStore&)> readsDefault;
    };
    // The rows mix three kinds of bad value: the wrong type, such as "14" for a number or 0 for a
    // boolean, an unknown or wrongly cased name, such as "Dark", and a number out of range, such
    // as 40 or 8.5 for the font size. Where the default is true, the row stores something that a
    // loose conversion would read as false, and the other way round.
    const std::vector<Row> rows{
        {PreferenceKey::appearanceMode, "Dark", [](auto& s) { return s.mode() == AppearanceMode::system; }},
        {PreferenceKey::appearanceMode, 1, [](auto& s) { return s.mode() == AppearanceMode::system; }},
        {PreferenceKey::background, "#12345", [](auto& s) { return s.background().hex() == "#FFFFFF"; }},
        {PreferenceKey::text, 0x123456, [](auto& s) { return s.text().hex() == "#16151A"; }},
        {PreferenceKey::accent, "purple", [](auto& s) { return s.accent().hex() == "#5B34A8"; }},
        {PreferenceKey::fontStyle, "Serif", [](auto& s) { return s.fontStyle() == FontStyle::system; }},
        {PreferenceKey::fontSize, "14", [](auto& s) { return s.fontSize() == 12; }},
        {PreferenceKey::fontSize, 40.0, [](auto& s) { return s.fontSize() == 12; }},
        {PreferenceKey::fontSize, 8.5, [](auto& s) { return s.fontSize() == 12; }},
        {PreferenceKey::fontSize, true, [](auto& s) { return s.fontSize() == 12; }},
        {PreferenceKey::density, "tight", [](auto& s) { return s.density() == EditorDensity::relaxed; }},
        {PreferenceKey::windowSize, "huge",
         [](auto& s) { return s.windowSize() == WindowSizePreset::comfortable; }},
        {PreferenceKey::rememberOpenedEmails, "true", [](auto& s) { return !s.rememberOpenedEmails(); }},
        {PreferenceKey::watchReplies, 0, [](auto& s) { return s.watchReplies(); }},
        {PreferenceKey::watchReplies, "no", [](auto& s) { return s.watchReplies(); }},
        {PreferenceKey::adoptableAccounts, "a", [](auto& s) { return s.adoptableAccounts().empty(); }},
        {PreferenceKey::weeklyDigest, 0, [](auto& s) { return s.weeklyDigest(); }},
        {PreferenceKey::mailUsage, "Jobs", [](auto& s) { return s.mailUsage() == MailUsage::jobs; }},
        {PreferenceKey::readingConsent, "yes",
         [](auto& s) { return s.readingConsent() == ReadingConsent::unasked; }},
        {PreferenceKey::useAppleModel, 1, [](auto& s) { return !s.useAppleModel(); }},
        {PreferenceKey::threadsOfferAnswered, "true", [](auto& s) { return !s.threadsOfferAnswered(); }},
        {PreferenceKey::scanOfferAnswered, 1, [](auto& s) { return !s.scanOfferAnswered(); }},
        {PreferenceKey::offline, "yes", [](auto& s) { return !s.offline(); }},
        {PreferenceKey::scanRange, QByteArray("{\"amount\":1}"),
         [](auto& s) { return s.scanRange() == ScanRange{}; }},
        {PreferenceKey::scanRange, QString(R"({"all":true,"amount":3,"unit":"weeks"})"),
         [](auto& s) { return s.scanRange() == ScanRange{}; }},
        {PreferenceKey::scanStart, "2024-01-01", [](auto& s) { return !s.scanStart(); }},
        {PreferenceKey::scanResumeEnd, 1'700'000'000, [](auto& s) { return !s.scanResumeEnd(); }},
        {PreferenceKey::lastScanEnd, 1.5, [](auto& s) { return !s.lastScanEnd(); }},
        {PreferenceKey::presence, "tray", [](auto& s) { return s.presence() == AppPresence::menuBar; }},
        {PreferenceKey::startAtLogin, "false", [](auto& s) { return s.startAtLogin(); }},
        {PreferenceKey::followMail, 0, [](auto& s) { return s.followMail(); }},
        {PreferenceKey::mailClient, "outlook",
         [](auto& s) { return s.mailClient() == MailClient::appleMail; }},
        {PreferenceKey::mailSnap, "Left", [](auto& s) { return s.mailSnap() == MailSnapSide::off; }},
        {PreferenceKey::highlight, "#F2C14", [](auto& s) { return s.highlight().hex() == "#F2C14E"; }},
        {PreferenceKey::ownFont, 5, [](auto& s) { return !s.ownFontName(); }},
        {PreferenceKey::shortcutLetters, QByteArray("[]"),
         [](auto& s) { return s.shortcuts() == ShortcutLetters{}; }},
        {PreferenceKey::backupInterval, "hourly",
         [](auto& s) { return s.backupInterval() == BackupInterval::daily; }},
        {PreferenceKey::setupVersion, "1", [](auto& s) { return !s.setupVersion(); }},
        {PreferenceKey::setupVersion, 1.0, [](auto& s) { return !s.setupVersion(); }},
        {PreferenceKey::spotlightIndexing, "true", [](auto& s) { return !s.spotlightIndexing(); }},
    };
    for (const Row& row : rows) {
        // A fresh fixture for each row keeps one bad value from affecting the next.
        Fixture f;
        // Stored before opening, because the store takes its values from the defaults when it is
        // built.
        f.defaults.set(key(row.key), row.stored);
        const PreferencesStore& s = f.open();
        EXPECT_TRUE(row.readsDefault(s))
            << key(row.key).toStdString() << " = " << row.stored.toString().toStdString();
        // The value must survive the read unchanged; falling back to a default is no reason to
        // overwrite it.
        EXPECT_TRUE(sameStored(f.defaults.object(key(row.key)), row.stored)) << key(row.key).toStdString();
    }
}

TEST(PreferencesStore, WellFormedStoredValuesAreRead) {
    Fixture f;
    f.defaults.set(key(PreferenceKey::appearanceMode), "dark");
    f.defaults.set(key(PreferenceKey::fontSize), 14);
    f.defaults.set(key(PreferenceKey::rememberOpenedEmails), true);
    f.defaults.set(key(PreferenceKey::watchReplies), false);
    f.defaults.set(key(PreferenceKey::adoptableAccounts), QStringList{"b", "a"});
    // The same JSON is refused in the test above, where it is stored as a string: a scan range has
    // to be stored as bytes.
    f.defaults.set(key(PreferenceKey::scanRange), QByteArray(R"({"all":true,"amount":3,"unit":"weeks"})"));
    f.defaults.set(key(PreferenceKey::scanStart), someDate);
    f.defaults.set(key(PreferenceKey::mailClient), "both");
    f.defaults.set(key(PreferenceKey::highlight), "#abc");
    // Letters are repaired on reading: the home letter j comes back as J, and the digit 7 for note
    // falls back to N.
    f.defaults.set(
        key(PreferenceKey::shortcutLetters),
        QByteArray(R"({"home":"j","search":"S","note":"7","backup":"B","capture":"A","code":"C"})"));
    f.defaults.set(key(PreferenceKey::setupVersion), 2);
    const PreferencesStore& s = f.open();
    EXPECT_EQ(s.mode(), AppearanceMode::dark);
    // The stored mode is the only one applied, with no brief step through the default first.
    EXPECT_EQ(f.applied, (std::vector<AppearanceMode>{AppearanceMode::dark}));
    EXPECT_EQ(s.fontSize(), 14);
    EXPECT_TRUE(s.rememberOpenedEmails());
    EXPECT_FALSE(s.watchReplies());
    // Accounts are read into a set, so the stored order b, a does not matter.
    EXPECT_EQ(s.adoptableAccounts(), (std::set<QString>{"a", "b"}));
    EXPECT_EQ(s.scanRange(), (ScanRange{3, ScanUnit::weeks, true}));
    EXPECT_EQ(s.scanStart(), someDate);
    EXPECT_EQ(s.mailClient(), MailClient::both);
    EXPECT_EQ(s.highlight().hex(), "#AABBCC");
    EXPECT_EQ(s.shortcuts().home, "J");
    EXPECT_EQ(s.shortcuts().note, "N");
    EXPECT_EQ(s.setupVersion(), 2);
}

TEST(PreferencesStore, WarmWithoutTheFlagIsAdoptedOnce) {
    Fixture f;
    // The warm preset with its own colours but without the adoption flag: the one state that the
    // adoption rewrites.
    f.defaults.set(key(PreferenceKey::preset), "warm");
    f.defaults.set(key(PreferenceKey::background), "#F5F0E6");
    f.defaults.set(key(PreferenceKey::text), "#34312D");
    f.defaults.set(key(PreferenceKey::accent), "#7B8B72");
    PreferencesStore& s = f.open();
    EXPECT_EQ(s.preset(), DesignPreset::vantel);
    EXPECT_EQ(f.defaults.string(key(PreferenceKey::preset)), "vantel");
    // The three colours are removed rather than replaced, so they read as the default palette from
    // now on.
    EXPECT_FALSE(f.defaults.object(key(PreferenceKey::background)).isValid());
    EXPECT_FALSE(f.defaults.object(key(PreferenceKey::text)).isValid());
    EXPECT_FALSE(f.defaults.object(key(PreferenceKey::accent)).isValid());
    EXPECT_EQ(EditorPalette({s.background(), s.text(), s.accent()}), PreferenceDefaults::palette);
    // The flag is what makes this happen only once; without it a later choice of warm would be
    // undone at the next launch.
    EXPECT_EQ(f.defaults.storedBoolean(key(PreferenceKey::vantelDesignAdopted)), true);
    EXPECT_TRUE(f.changes.empty());

    // With the flag already set, warm and its colours stay.
    s.setPreset(DesignPreset::warm);
    // This replaces the store that s refers to, so the checks below go through f.store.
    f.open();
    EXPECT_EQ(f.store->preset(), DesignPreset::warm);
    EXPECT_EQ(f.store->background().hex(), "#F5F0E6");
}

TEST(PreferencesStore, OtherPresetsAreKeptByTheAdoption) {
    {
        Fixture f;
        // A known preset other than warm is kept, but the flag is still set, so choosing warm
        // later is not undone.
        f.defaults.set(key(PreferenceKey::preset), "slate");
        EXPECT_EQ(f.open().preset(), DesignPreset::slate);
        EXPECT_EQ(f.defaults.storedBoolean(key(PreferenceKey::vantelDesignAdopted)), true);
    }
    {
        Fixture f;
        // A wrongly cased name is not the warm preset. It reads as the default, stays stored as it
        // was, and does not set the flag.
        f.defaults.set(key(PreferenceKey::preset), "Warm");
        EXPECT_EQ(f.open().preset(), DesignPreset::vantel);
        EXPECT_EQ(f.defaults.string(key(PreferenceKey::preset)), "Warm");
        EXPECT_FALSE(f.defaults.object(key(PreferenceKey::vantelDesignAdopted)).isValid());
    }
}

TEST(PreferencesStore, ChoosingAPresetSetsItsColours) {
    Fixture f;
    PreferencesStore& s = f.open();
    // Choosing a preset with a palette writes its three colours as well, and marks the adoption as
    // done.
    s.setPreset(DesignPreset::warm);
    EXPECT_EQ(f.defaults.string(key(PreferenceKey::background)), "#F5F0E6");
    EXPECT_EQ(f.defaults.string(key(PreferenceKey::text)), "#34312D");
    EXPECT_EQ(f.defaults.string(key(PreferenceKey::accent)), "#7B8B72");
    EXPECT_EQ(f.defaults.storedBoolean(key(PreferenceKey::vantelDesignAdopted)), true);
    // Classic has no palette, so the warm colours stay in place and only the preset changes.
    s.setPreset(DesignPreset::classic);
    EXPECT_EQ(s.background().hex(), "#F5F0E6");
    EXPECT_EQ(s.preset(), DesignPreset::classic);
    // Vantel has no palette in the table either, yet choosing it brings back the default colours.
    s.setPreset(DesignPreset::vantel);
    EXPECT_EQ(s.background().hex(), "#FFFFFF");
    EXPECT_EQ(s.text().hex(), "#16151A");
    EXPECT_EQ(s.accent().hex(), "#5B34A8");
    // The default accent is written out here, whereas the adoption removes the key.
    EXPECT_EQ(f.defaults.string(key(PreferenceKey::accent)), "#5B34A8");
}

TEST(PreferencesStore, EditingAColourSwitchesToCustom) {
    Fixture f;
    PreferencesStore& s = f.open();
    s.setPreset(DesignPreset::slate);
    f.installSink();
    // Choosing slate and installing the sink have both left entries, and these must not be taken
    // for effects of the next call.
    f.changes.clear();
    f.sunk.clear();
    // This is the background slate already has, so it is no edit: the preset stays, and neither
    // listeners nor the sink hear of it.
    s.setBackground(HexColor::rgb(0x1F2328));
    EXPECT_EQ(s.preset(), DesignPreset::slate);
    EXPECT_TRUE(f.changes.empty());
    EXPECT_TRUE(f.sunk.empty());

    s.setHighlight(HexColor::rgb(0x00FF00));  // stored, but not painted under slate
    EXPECT_EQ(f.sunk.back(), std::nullopt);
    // A colour that really differs moves the preset to custom. That also makes the highlight
    // stored above take effect, so the sink now gets 00FF00.
    s.setBackground(HexColor::rgb(0x000000));
    EXPECT_EQ(s.preset(), DesignPreset::custom);
    EXPECT_EQ(f.defaults.string(key(PreferenceKey::preset)), "custom");
    EXPECT_EQ(f.defaults.string(key(PreferenceKey::background)), "#000000");
    EXPECT_EQ(f.sunk.back(), HexColor::rgb(0x00FF00));
}

TEST(PreferencesStore, HighlightReachesTheSinkOnlyUnderCustom) {
    {
        Fixture f;
        f.defaults.set(key(PreferenceKey::highlight), "#FF00FF");
        f.defaults.set(key(PreferenceKey::preset), "warm");
        // Without the flag the adoption would turn warm into vantel on opening.
        f.defaults.set(key(PreferenceKey::vantelDesignAdopted), true);
        f.open();
        f.installSink();
        // Exactly one entry, from installing the sink. It is empty because warm does not use the
        // stored highlight.
        EXPECT_EQ(f.sunk, (std::vector<std::optional<HexColor>>{std::nullopt}));
        // Switching the preset is enough to send the stored highlight; it need not be set again.
        f.store->setPreset(DesignPreset::custom);
        EXPECT_EQ(f.sunk.back(), HexColor::rgb(0xFF00FF));
    }
    {
        Fixture f;
        f.defaults.set(key(PreferenceKey::preset), "custom");
        f.open();
        f.installSink();
        // Even under custom the sink gets no colour here, although the highlight getter would give
        // its default.
        EXPECT_EQ(f.sunk.back(), std::nullopt);  // no highlight stored
    }
}

TEST(PreferencesStore, ContrastOfTheCustomColours) {
    Fixture f;
    PreferencesStore& s = f.open();
    // Contrast is judged only for the custom preset, so there is none under the default one.
    EXPECT_EQ(s.textContrast(), std::nullopt);
    s.setPreset(DesignPreset::custom);
    s.setBackground(HexColor::rgb(0xFFFFFF));
    s.setText(HexColor::rgb(0x000000));
    EXPECT_DOUBLE_EQ(s.textContrast()->ratio, 21);
    EXPECT_EQ(s.textContrast()->level, ContrastLevel::good);
    // The grey gives 4.48 on white, which misses the 4.5 for good text by a little.
    s.setText(HexColor::rgb(0x777777));
    EXPECT_NEAR(s.textContrast()->ratio, 4.48, 0.01);
    EXPECT_EQ(s.textContrast()->level, ContrastLevel::low);
    // The two greys lie on either side of 3.0, the limit for an accent.
    s.setAccent(HexColor::rgb(0x999999));  // about 2.85 on white
    EXPECT_EQ(s.accentContrast()->level, ContrastLevel::poor);
    s.setAccent(HexColor::rgb(0x8A8A8A));  // about 3.45 on white
    EXPECT_EQ(s.accentContrast()->level, ContrastLevel::good);
    // Leaving custom takes away both verdicts and the custom palette, although the colours
    // themselves stay stored.
    s.setPreset(DesignPreset::classic);
    EXPECT_EQ(s.textContrast(), std::nullopt);
    EXPECT_EQ(s.accentContrast(), std::nullopt);
    EXPECT_EQ(s.customPalette(), std::nullopt);
}

TEST(PreferencesStore, FontSizeIsClampedAndNonFiniteIgnored) {
    Fixture f;
    PreferencesStore& s = f.open();
    // The range is 9 to 32, so the setter turns 40 into 32 and 8.5 into 9. A stored value outside
    // it is treated differently: it reads as the default 12.
    s.setFontSize(40);
    EXPECT_EQ(f.defaults.object(key(PreferenceKey::fontSize)), QVariant(32.0));
    s.setFontSize(8.5);
    EXPECT_EQ(s.fontSize(), 9);
    f.changes.clear();
    // NaN cannot be clamped, since every comparison with it is false. Infinity is ignored too
    // rather than becoming 32.
    s.setFontSize(std::nan(""));
    s.setFontSize(std::numeric_limits<double>::infinity());
    EXPECT_EQ(s.fontSize(), 9);
    EXPECT_TRUE(f.changes.empty());
    // Half sizes are kept, and the second open shows that the fraction survives storing.
    s.setFontSize(14.5);
    f.open();
    EXPECT_EQ(f.store->fontSize(), 14.5);
}

TEST(PreferencesStore, SetterSideEffects) {
    Fixture f;
    PreferencesStore& s = f.open();
    // This key is set directly in the defaults, because the store has no setter for it that the
    // test could use.
    f.defaults.set("tobrenz.mail.gmailPendingScanDays", 30);
    s.setReadingConsent(ReadingConsent::allowed);
    EXPECT_TRUE(f.defaults.object("tobrenz.mail.gmailPendingScanDays").isValid());
    // Declining the consent removes the pending scan; allowing it, as above, leaves the entry
    // alone.
    s.setReadingConsent(ReadingConsent::declined);
    EXPECT_FALSE(f.defaults.object("tobrenz.mail.gmailPendingScanDays").isValid());
    EXPECT_EQ(f.defaults.string(key(PreferenceKey::readingConsent)), "declined");

    s.setAdoptableAccounts({"b", "a"});
    // The accounts are written in sorted order, so the same set gives the same stored list however
    // it was built.
    EXPECT_EQ(f.defaults.stringArray(key(PreferenceKey::adoptableAccounts)), (QStringList{"a", "b"}));
    // An empty set removes the key instead of storing an empty list. The optional values below do
    // the same when they are cleared.
    s.setAdoptableAccounts({});
    EXPECT_FALSE(f.defaults.object(key(PreferenceKey::adoptableAccounts)).isValid());

    s.setOwnFontName(QStringLiteral("Inter"));
    EXPECT_EQ(f.defaults.string(key(PreferenceKey::ownFont)), "Inter");
    s.setOwnFontName(std::nullopt);
    EXPECT_FALSE(f.defaults.object(key(PreferenceKey::ownFont)).isValid());
    EXPECT_EQ(s.ownFontName(), std::nullopt);

    s.setScanStart(someDate);
    EXPECT_EQ(f.defaults.date(key(PreferenceKey::scanStart)), someDate);
    s.setScanStart(std::nullopt);
    EXPECT_FALSE(f.defaults.object(key(PreferenceKey::scanStart)).isValid());

    s.setMode(AppearanceMode::dark);
    EXPECT_EQ(f.applied.back(), AppearanceMode::dark);
    EXPECT_EQ(f.defaults.string(key(PreferenceKey::appearanceMode)), "dark");

    ShortcutLetters letters;
    letters.home = "q";  // stored as given; validated only when read
    s.setShortcuts(letters);
    s.setScanRange({2, ScanUnit::years, false});
    // The bytes are compared exactly, so the order of the fields amount, unit, all is fixed as
    // well.
    EXPECT_EQ(f.defaults.data(key(PreferenceKey::scanRange)),
              QByteArray(R"({"amount":2,"unit":"years","all":false})"));
    s.setMailClient(MailClient::gmail);
    EXPECT_EQ(f.defaults.string(key(PreferenceKey::mailClient)), "gmail");
    s.setSetupVersion(1);
    EXPECT_EQ(f.defaults.integer(key(PreferenceKey::setupVersion)), 1);

    // A new store is opened because the letters are validated on reading: the stored q comes back
    // as Q.
    f.open();
    EXPECT_EQ(f.store->shortcuts().home, "Q");
}

TEST(PreferencesStore, SettersWriteEvenWithoutAChangeButTellOnlyChanges) {
    Fixture f;
    PreferencesStore& s = f.open();
    // True is already the default, yet the setter writes it, so the choice becomes explicit in the
    // defaults.
    s.setWatchReplies(true);
    EXPECT_EQ(f.defaults.storedBoolean(key(PreferenceKey::watchReplies)), true);
    s.setDensity(EditorDensity::relaxed);
    EXPECT_EQ(f.defaults.string(key(PreferenceKey::density)), "relaxed");
    s.setScanRange(ScanRange{});
    // Three writes have happened so far, but no value differs from what it was, so nobody is told.
    EXPECT_TRUE(f.changes.empty());
    // The second call with the same density writes again but adds no second entry to changes.
    s.setDensity(EditorDensity::compact);
    s.setDensity(EditorDensity::compact);
    // Only the last field differs from the default range, and that is enough to count as a change.
    s.setScanRange({6, ScanUnit::months, true});
    EXPECT_EQ(f.changes, (std::vector<PreferenceKey>{PreferenceKey::density, PreferenceKey::scanRange}));
}

TEST(PreferencesStore, ManagedAppleModelIsLocked) {
    test::TemporaryFolder folder;
    QFile managed(folder.file("managed.json"));
    ASSERT_TRUE(managed.open(QIODevice::WriteOnly));
    managed.write(R"({"tobrenz.pref.tracker.useAppleModel": true})");
    // Closed before the defaults are built, so that the whole text is on disk when they read it.
    managed.close();
    SystemDefaults defaults(folder.file("Vantel/defaults.json"), managed.fileName());
    PreferencesStore store(defaults, [](AppearanceMode) {});
    EXPECT_TRUE(store.useAppleModel());
    EXPECT_TRUE(store.defaults().objectIsForced(key(PreferenceKey::useAppleModel)));
    // The managed value wins: the setter changes nothing and does not even create the user's own
    // file.
    store.setUseAppleModel(false);
    EXPECT_TRUE(store.useAppleModel());
    EXPECT_FALSE(QFile::exists(folder.file("Vantel/defaults.json")));

    InMemoryDefaults memory;
    // The same lock on the in-memory defaults. No value is stored for the key, so it reads as its
    // default of false, and trying to turn it on writes nothing.
    memory.setForced(key(PreferenceKey::useAppleModel), true);
    PreferencesStore locked(memory, [](AppearanceMode) {});
    locked.setUseAppleModel(true);
    EXPECT_FALSE(locked.useAppleModel());
    EXPECT_FALSE(memory.object(key(PreferenceKey::useAppleModel)).isValid());
}

TEST(PreferencesStore, EarlierSettingsIgnoreTheSetupKeys) {
    Fixture f;
    PreferencesStore& s = f.open();
    // Presence, highlight and setup version are written during setup, so having them stored does
    // not mean that the user had settings before it.
    s.setPresence(AppPresence::dock);
    s.setHighlight(HexColor::rgb(0x123456));
    s.setSetupVersion(1);
    EXPECT_FALSE(s.hasStoredEarlierSettings());
    // The font size is not a setup key, so one such value is enough.
    s.setFontSize(13);
    EXPECT_TRUE(s.hasStoredEarlierSettings());

    Fixture g;
    // The adoption flag counts as an earlier setting too, even when nothing else is stored.
    g.defaults.set(key(PreferenceKey::vantelDesignAdopted), true);
    EXPECT_TRUE(g.open().hasStoredEarlierSettings());
}

TEST(PreferencesStore, UsesInternships) {
    struct Row {
        MailUsage usage;
        ReadingConsent consent;
        bool expected;
    };
    // The usage and the consent decide together. Both counts even with consent declined and jobs
    // while still unasked, but everything does not count while unasked.
    const std::vector<Row> rows{
        {MailUsage::both, ReadingConsent::declined, true},
        {MailUsage::work, ReadingConsent::allowed, true},
        {MailUsage::everything, ReadingConsent::unasked, false},
        {MailUsage::jobs, ReadingConsent::unasked, true},
    };
    for (const Row& row : rows) {
        Fixture f;
        PreferencesStore& s = f.open();
        s.setMailUsage(row.usage);
        s.setReadingConsent(row.consent);
        EXPECT_EQ(s.usesInternships(), row.expected);
    }
}

TEST(PreferencesStore, ResetKeepsAccountsAndOtherKeys) {
    Fixture f;
    PreferencesStore& s = f.open();
    s.setAdoptableAccounts({"acct"});
    s.setPreset(DesignPreset::custom);
    s.setHighlight(HexColor::rgb(0xFF0000));
    s.setMode(AppearanceMode::dark);
    s.setSetupVersion(1);
    s.setFontSize(20);
    s.setWatchReplies(false);
    // Set directly in the defaults: a key that the reset must leave alone although it shares the
    // prefix.
    f.defaults.set("tobrenz.pref.updates.automatic", true);
    f.installSink();
    ASSERT_EQ(f.sunk.back(), HexColor::rgb(0xFF0000));
    // From here on changes holds only what the reset reports.
    f.changes.clear();

    s.resetToDefaults();
    EXPECT_EQ(s.adoptableAccounts(), (std::set<QString>{"acct"}));
    EXPECT_EQ(f.defaults.stringArray(key(PreferenceKey::adoptableAccounts)), (QStringList{"acct"}));
    EXPECT_EQ(f.defaults.storedBoolean("tobrenz.pref.updates.automatic"), true);
    // What is left is the account list and the update setting; everything else has been removed,
    // not rewritten with defaults.
    EXPECT_EQ(f.defaults.dictionaryRepresentation().size(), 2);
    EXPECT_EQ(s.setupVersion(), std::nullopt);
    EXPECT_EQ(s.preset(), DesignPreset::vantel);
    EXPECT_EQ(s.highlight().hex(), "#F2C14E");
    EXPECT_EQ(s.fontSize(), 12);
    EXPECT_TRUE(s.watchReplies());
    // The reset also reaches the outside: the system mode is applied and the highlight is taken
    // back from the sink.
    EXPECT_EQ(f.applied.back(), AppearanceMode::system);
    EXPECT_EQ(f.sunk.back(), std::nullopt);
    // One entry for each value that really changed, in an order of the store's own and not the one
    // in which the test set them. The accounts are absent because they were kept, and the colours
    // because they never left their defaults.
    const std::vector<PreferenceKey> expected{PreferenceKey::appearanceMode, PreferenceKey::preset,
                                              PreferenceKey::fontSize,       PreferenceKey::watchReplies,
                                              PreferenceKey::highlight,      PreferenceKey::setupVersion};
    EXPECT_EQ(f.changes, expected);
}

TEST(PreferencesStore, ResetAppearanceKeepsEverySettingOutsideTheAppearancePage) {
    Fixture f;
    PreferencesStore& s = f.open();
    s.setPreset(DesignPreset::warm);
    // Editing the background after choosing warm leaves the preset, all three colours and the
    // adoption flag stored, so the reset has each of them to remove.
    s.setBackground(HexColor::rgb(0x101010));  // custom now
    s.setHighlight(HexColor::rgb(0xFF0000));
    s.setMode(AppearanceMode::dark);
    s.setFontStyle(FontStyle::own);
    s.setOwnFontName(QStringLiteral("Inter"));
    s.setFontSize(20);
    s.setDensity(EditorDensity::spacious);
    s.setWindowSize(WindowSizePreset::large);
    // The settings from here to the last one lie outside the appearance page and must survive.
    s.setPresence(AppPresence::dock);
    s.setSetupVersion(1);
    s.setBackupInterval(BackupInterval::weekly);
    s.setReadingConsent(ReadingConsent::allowed);
    s.setStartAtLogin(false);
    f.defaults.set("tobrenz.pref.advancedOrganising", true);
    f.installSink();
    ASSERT_EQ(f.sunk.back(), HexColor::rgb(0xFF0000));
    // Taken just before the reset, so the loop below can compare every stored key and not only
    // those named in this test.
    const QVariantMap before = f.defaults.dictionaryRepresentation();

    s.resetAppearance();
    const QVariantMap after = f.defaults.dictionaryRepresentation();
    // Each key must be gone altogether, since a default written back would still count as stored.
    for (PreferenceKey gone :
         {PreferenceKey::appearanceMode, PreferenceKey::preset, PreferenceKey::background,
          PreferenceKey::text, PreferenceKey::accent, PreferenceKey::vantelDesignAdopted,
          PreferenceKey::highlight, PreferenceKey::fontStyle, PreferenceKey::fontSize, PreferenceKey::ownFont,
          PreferenceKey::density, PreferenceKey::windowSize})
        EXPECT_FALSE(after.contains(key(gone))) << key(gone).toStdString();
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        // Skips the keys that the reset may remove: two whole prefixes, and the density and window
        // size, which do not have to share them.
        if (it.key().startsWith("tobrenz.pref.appearance.") ||
            it.key().startsWith("tobrenz.pref.typography.") || it.key() == key(PreferenceKey::density) ||
            it.key() == key(PreferenceKey::windowSize))
            continue;
        // A removed key would give an invalid value here and fail the comparison.
        EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
    }
    EXPECT_EQ(s.setupVersion(), 1);
    EXPECT_EQ(s.presence(), AppPresence::dock);
    EXPECT_EQ(s.backupInterval(), BackupInterval::weekly);
    EXPECT_FALSE(s.startAtLogin());
    // The getters must show the defaults at once, without the store being opened again.
    EXPECT_EQ(s.mode(), AppearanceMode::system);
    EXPECT_EQ(s.preset(), DesignPreset::vantel);
    EXPECT_EQ(s.background(), PreferenceDefaults::palette.background);
    EXPECT_EQ(s.highlight().hex(), "#F2C14E");
    EXPECT_EQ(s.fontStyle(), FontStyle::system);
    EXPECT_EQ(s.ownFontName(), std::nullopt);
    EXPECT_EQ(s.fontSize(), 12);
    EXPECT_EQ(s.density(), EditorDensity::relaxed);
    EXPECT_EQ(s.windowSize(), WindowSizePreset::comfortable);
    EXPECT_EQ(f.applied.back(), AppearanceMode::system);
    EXPECT_EQ(f.sunk.back(), std::nullopt);
}

TEST(PreferencesStore, EphemeralStoreAndStoredWindowSize) {
    // A store that brings its own defaults, so the test needs neither a fixture nor a file.
    auto store = PreferencesStore::ephemeral();
    store->setWindowSize(WindowSizePreset::large);
    // storedWindowSize reads the size straight from a set of defaults, without building a store.
    EXPECT_EQ(PreferencesStore::storedWindowSize(store->defaults()), WindowSizePreset::large);
    InMemoryDefaults other;
    EXPECT_EQ(PreferencesStore::storedWindowSize(other), WindowSizePreset::comfortable);
    // It follows the same strict reading as the store: a wrongly cased name gives the default.
    other.set(key(PreferenceKey::windowSize), "Large");
    EXPECT_EQ(PreferencesStore::storedWindowSize(other), WindowSizePreset::comfortable);
}

TEST(PreferencesStore, DefaultAppearanceFunctionSetsTheApplicationMode) {
    InMemoryDefaults defaults;
    defaults.set(key(PreferenceKey::appearanceMode), "dark");
    // The desktop is set to light first, so that dark can only come from the stored mode and
    // system has a known result.
    VantelTheme::setDesktopAppearance({false, std::nullopt});
    // No function for applying the mode is passed, so the built-in one is used, and it changes the
    // appearance of the whole application.
    PreferencesStore store(defaults);
    EXPECT_TRUE(VantelTheme::currentAppearance().dark);
    // Returning to system follows the desktop again, which was set to light above.
    store.setMode(AppearanceMode::system);
    EXPECT_FALSE(VantelTheme::currentAppearance().dark);
}
