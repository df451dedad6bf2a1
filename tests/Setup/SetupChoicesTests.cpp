// The setup choices, the flow of pages and what finishing and skipping write.
#include "Appearance/PreferencesStore.h"
#include "Doubles/InMemoryDefaults.h"
#include "Setup/SetupFlow.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vantel::test {
namespace {

// The cases sit on both sides of each boundary: 11.5 is still small and 12 medium, 13 is medium
// and 13.5 already large. Sizes far out, such as 9 and 32, fall to the end steps instead of being
// refused.
TEST(SetupChoicesTest, TextSizeStepsTakeTheNearestAndTheSmallerOnATie) {
    const std::vector<std::pair<double, TextSizeChoice>> cases{
        {9, TextSizeChoice::small},   {11.5, TextSizeChoice::small}, {12, TextSizeChoice::medium},
        {13, TextSizeChoice::medium}, {13.5, TextSizeChoice::large}, {32, TextSizeChoice::large}};
    for (const auto& [size, step] : cases) EXPECT_EQ(textSizeChoice(size), step) << size;
}

TEST(SetupChoicesTest, DefaultsAndChoicesReadFromTheStore) {
    const SetupChoices& usual = SetupChoices::defaults();
    EXPECT_EQ(usual.presence, AppPresence::menuBar);
    EXPECT_EQ(usual.font, FontStyle::serif);
    EXPECT_EQ(usual.range, ScanRange(6, ScanUnit::months, false));
    EXPECT_EQ(usual.custom.highlight, HexColor::rgb(0xF2C14E));
    EXPECT_FALSE(jobHunting(usual.usage) || forWork(usual.usage));
    // Raw values must match exactly; a capitalised "Dock" gives nothing rather than a near match.
    EXPECT_FALSE(fromRawValue<AppPresence>("Dock"));

    auto store = PreferencesStore::ephemeral();
    store->setReadingConsent(ReadingConsent::declined);
    store->setFontSize(13);
    store->setMailUsage(MailUsage::work);
    const SetupChoices read = SetupChoices::from(*store);
    // Declined consent reads back as not sorting, the reverse of what finish() writes when sorting
    // is off.
    EXPECT_FALSE(read.sort);
    EXPECT_EQ(read.size, TextSizeChoice::medium);
    ASSERT_TRUE(read.starter);  // always deals, chosen or not
    EXPECT_EQ(read.starter->kind(), StarterTracker::Kind::deals);
}

// The flow is built from the store, so the store must stay declared above it. The flow starts as a
// first run; tests that need a returning user build a second flow with false.
struct FlowTest : ::testing::Test {
    std::unique_ptr<PreferencesStore> store = PreferencesStore::ephemeral();
    SetupFlow flow{*store, true};

    // Copies the choices, changes the usage and sets the whole back, so answers given earlier in a
    // test survive.
    void usage(MailUsage value) {
        SetupChoices c = flow.choices();
        c.usage = value;
        flow.setChoices(c);
    }
};

// Walks the pages in order and writes "-" for one without a label. With the usual usage the
// internships page has no number and the total is 4; with job hunting it becomes step 4, online
// moves to 5 and the total grows to 5.
TEST_F(FlowTest, StepLabelsFollowTheUsage) {
    const auto labels = [this] {
        QStringList texts;
        for (SetupPage page : allSetupPages) {
            flow.setPage(page);
            texts << flow.stepLabel().value_or("-");
        }
        return texts;
    };
    EXPECT_EQ(labels(), (QStringList{"-", "1 of 4", "2 of 4", "3 of 4", "-", "4 of 4", "-"}));
    usage(MailUsage::jobs);
    EXPECT_EQ(labels(), (QStringList{"-", "1 of 5", "2 of 5", "3 of 5", "4 of 5", "5 of 5", "-"}));
}

TEST_F(FlowTest, MoveStaysInsideTheVisiblePages) {
    QSignalSpy pages(&flow, &SetupFlow::pageChanged);
    flow.move(-1);
    EXPECT_EQ(flow.page(), SetupPage::welcome);
    // A move that goes nowhere must not emit pageChanged, or listeners would react to a page that
    // never changed.
    EXPECT_EQ(pages.count(), 0);
    flow.setPage(SetupPage::use);
    flow.move(1);
    EXPECT_EQ(flow.page(), SetupPage::mail);
    flow.move(1);
    EXPECT_EQ(flow.page(), SetupPage::online);
    flow.setPage(SetupPage::mail);
    // The usage changes while the flow already stands on the mail page, and the same step forward
    // now lands on internships instead of online. The visible pages must therefore follow the
    // current choices, not those held when the flow was built.
    usage(MailUsage::jobs);
    flow.move(1);
    EXPECT_EQ(flow.page(), SetupPage::internships);
    flow.setPage(SetupPage::done);
    flow.move(1);
    EXPECT_EQ(flow.page(), SetupPage::done);
}

TEST_F(FlowTest, TrackerToMakeOnlyForWork) {
    for (const auto& [value, makes] : std::vector<std::pair<MailUsage, bool>>{{MailUsage::everything, false},
                                                                              {MailUsage::jobs, false},
                                                                              {MailUsage::work, true},
                                                                              {MailUsage::both, true}}) {
        usage(value);
        EXPECT_EQ(flow.trackerToMake().has_value(), makes);
    }
    // No choices are set on this flow: it takes the work usage from the store, which shows that a
    // returning user's stored answer is enough to have a tracker made.
    store->setMailUsage(MailUsage::work);
    SetupFlow again(*store, false);
    ASSERT_TRUE(again.trackerToMake());
    EXPECT_EQ(again.trackerToMake()->kind(), StarterTracker::Kind::deals);
}

// With sorting on, a scan is asked for when there was none before, when the range differs from the
// stored one, or when Gmail joins the mail clients. The "same range, scanned" row has none of
// these and so no scan; with sorting off, none is asked for even though Gmail is gained and the
// range is new.
TEST_F(FlowTest, FinishAsksForAScanOnlyWhenSortingAndSomethingIsNew) {
    struct Case {
        const char* name;
        bool sort;
        bool storedRangeSame;
        bool scannedBefore;
        MailClient client;
        bool scans;
    };
    const std::vector<Case> cases{
        {"never scanned", true, true, false, MailClient::appleMail, true},
        {"same range, scanned", true, true, true, MailClient::appleMail, false},
        {"new range", true, false, true, MailClient::appleMail, true},
        {"gains Gmail", true, true, true, MailClient::both, true},
        {"sorting off", false, false, false, MailClient::both, false},
    };
    for (const Case& c : cases) {
        auto fresh = PreferencesStore::ephemeral();
        SetupFlow finishing(*fresh, true);
        SetupChoices choices = finishing.choices();
        choices.usage = MailUsage::jobs;
        choices.sort = c.sort;
        choices.client = c.client;
        // Stored after the choices were copied, so the flow keeps its own range. In the "new
        // range" row that is 6 months against 2 weeks in the store, and finish() must see the
        // difference.
        fresh->setScanRange(c.storedRangeSame ? choices.range : ScanRange(2, ScanUnit::weeks, false));
        if (c.scannedBefore) fresh->setLastScanEnd(QDateTime::currentDateTimeUtc());
        finishing.setChoices(choices);
        const SetupFlow::FinishOutcome outcome = finishing.finish();
        EXPECT_EQ(outcome.scan.has_value(), c.scans) << c.name;
        // Guards the dereference: a missing scan has already failed the check above, and reading
        // an empty optional would be undefined.
        if (c.scans && outcome.scan) {
            EXPECT_EQ(*outcome.scan, choices.range) << c.name;
        }
        // Finishing always settles consent, as allowed or declined, but the scan offer counts as
        // answered only when sorting is on. The threads offer is answered either way.
        EXPECT_EQ(fresh->readingConsent(), c.sort ? ReadingConsent::allowed : ReadingConsent::declined)
            << c.name;
        EXPECT_EQ(fresh->scanOfferAnswered(), c.sort) << c.name;
        EXPECT_TRUE(fresh->threadsOfferAnswered()) << c.name;
        EXPECT_EQ(fresh->setupVersion(), 1) << c.name;
        EXPECT_EQ(fresh->mailClient(), c.client) << c.name;
    }
}

TEST_F(FlowTest, FinishWritesTheChoicesAndKeepsASizeOfTheSameStep) {
    // Set after the flow was built, whose size choice is medium. Since 13 falls in that step,
    // finish() must leave the exact number alone.
    store->setFontSize(13);
    SetupChoices c = flow.choices();
    c.presence = AppPresence::both;
    c.startAtLogin = false;
    c.offline = true;
    c.preset = DesignPreset::custom;
    c.custom.background = HexColor::rgb(0x101010);
    c.shortcuts.home = "Q";
    c.backup = BackupInterval::weekly;
    flow.setChoices(c);
    flow.finish();
    EXPECT_EQ(store->presence(), AppPresence::both);
    EXPECT_FALSE(store->startAtLogin());
    EXPECT_TRUE(store->offline());
    EXPECT_EQ(store->preset(), DesignPreset::custom);
    EXPECT_EQ(store->background(), HexColor::rgb(0x101010));
    EXPECT_EQ(store->fontSize(), 13);  // medium already
    EXPECT_EQ(store->fontStyle(), FontStyle::serif);
    EXPECT_EQ(store->shortcuts().home, "Q");
    EXPECT_EQ(store->backupInterval(), BackupInterval::weekly);
    EXPECT_EQ(store->mailUsage(), MailUsage::everything);
}

TEST_F(FlowTest, HighlightIsWrittenOnlyWhenItChangesOrCustomBegins) {
    const QString key = rawValue(PreferenceKey::highlight);
    flow.finish();  // system preset, the stored highlight unchanged
    // The raw key shows whether anything was written at all, which comparing colours could not
    // tell.
    EXPECT_FALSE(store->defaults().object(key).isValid());
    SetupChoices c = flow.choices();
    // The preset is still not custom here; a changed colour alone is enough for it to be written.
    c.custom.highlight = HexColor::rgb(0x00FF00);
    flow.setChoices(c);
    flow.finish();
    EXPECT_EQ(store->highlight(), HexColor::rgb(0x00FF00));
}

// Skipping depends on whether this is a first run, whether a setup version is stored and what the
// store already holds. A first run even replaces a stored usage with the usual one, but leaves
// consent unasked, because skipping is no answer to that question.
TEST(SetupSkipTest, FirstRunTakesTheUsualSettingsAndOthersKeepWhatTheyStored) {
    auto fresh = PreferencesStore::ephemeral();
    fresh->setMailUsage(MailUsage::jobs);
    SetupFlow first(*fresh, true);
    first.skip();
    EXPECT_EQ(fresh->presence(), AppPresence::menuBar);
    EXPECT_EQ(fresh->mailUsage(), MailUsage::everything);
    EXPECT_EQ(fresh->readingConsent(), ReadingConsent::unasked);
    EXPECT_EQ(fresh->setupVersion(), 1);

    auto earlier = PreferencesStore::ephemeral();
    earlier->setPresence(AppPresence::both);
    SetupFlow keeps(*earlier, false);
    keeps.skip();
    EXPECT_EQ(earlier->presence(), AppPresence::both);
    EXPECT_FALSE(earlier->startAtLogin());
    EXPECT_FALSE(earlier->followMail());
    EXPECT_EQ(earlier->setupVersion(), 1);

    auto without = PreferencesStore::ephemeral();
    SetupFlow quiet(*without, false);
    quiet.skip();
    // Nothing was stored for presence and no setup version either, so skipping settles on dock.
    // The store below differs only in holding version 1, and there presence still reads as
    // menuBar.
    EXPECT_EQ(without->presence(), AppPresence::dock);

    // Run again and skipped: nothing but the version.
    auto done = PreferencesStore::ephemeral();
    done->setSetupVersion(1);
    SetupFlow again(*done, false);
    again.skip();
    EXPECT_EQ(done->presence(), AppPresence::menuBar);
    EXPECT_TRUE(done->startAtLogin());
}

}  // namespace
}  // namespace vantel::test
