// The starter trackers: names, stages and fields, and making one through the store.
#include "Setup/StarterTracker.h"

#include "Doubles/InMemoryApplications.h"
#include "Notes/Organizer/OrganizerError.h"
#include "Notes/Organizer/OrganizerStoreFixture.h"

#include <gtest/gtest.h>

namespace vantel::test {
namespace {

// Marks each ending stage with "*", so one list comparison covers names, order and which stages
// end an item.
QStringList stageTexts(ApplicationServing& store, const QUuid& tracker) {
    QStringList texts;
    for (const StageInfo& stage : store.stages(tracker)) texts << stage.name + (stage.ends ? "*" : "");
    return texts;
}

// Matches the exact name, capitals included, and returns a copy, so the result outlives the list
// it came from.
std::optional<TrackerInfo> named(ApplicationServing& store, const QString& name) {
    for (const TrackerInfo& tracker : store.trackers())
        if (tracker.name == name) return tracker;
    return std::nullopt;
}

// Each raw value must lead back to its own starter. Lookup is case-sensitive and takes no display
// names: "Deals" is a name and "dealflow" lacks the capital, so both give nothing.
TEST(StarterTrackerTest, CatalogueNamesAndRawValues) {
    QStringList raws, names;
    for (const StarterTracker& starter : StarterTracker::allCases()) {
        raws << starter.rawValue();
        names << starter.name();
        EXPECT_EQ(StarterTracker::fromRaw(starter.rawValue()), starter);
        EXPECT_FALSE(starter.stages().empty());
    }
    EXPECT_EQ(raws, (QStringList{"deals", "clients", "vendors", "invoices", "events", "hiring", "approvals",
                                 "dealFlow", "fundraising", "bookings"}));
    EXPECT_EQ(names, (QStringList{"Deals", "Clients", "Vendors", "Invoices", "Events", "Hiring", "Approvals",
                                  "Deal Flow", "Fundraising", "Bookings"}));
    EXPECT_FALSE(StarterTracker::fromRaw("Deals"));
    EXPECT_FALSE(StarterTracker::fromRaw("dealflow"));
}

TEST(StarterTrackerTest, MakeCreatesStagesAndFieldsOnce) {
    InMemoryApplications store;
    EXPECT_TRUE(StarterTracker(StarterTracker::Kind::dealFlow).make(store));
    const auto flow = named(store, "Deal Flow");
    ASSERT_TRUE(flow);
    EXPECT_EQ(stageTexts(store, flow->id),
              (QStringList{"Sourced", "First meeting", "Diligence", "Term sheet", "Invested*", "Passed*"}));
    const auto fields = store.fields(flow->id);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].name, "Check size");
    EXPECT_EQ(fields[0].kind, ItemFieldKind::amount);
    EXPECT_EQ(fields[1].name, "Lead partner");
    EXPECT_EQ(fields[1].kind, ItemFieldKind::person);

    EXPECT_TRUE(StarterTracker(StarterTracker::Kind::invoices).make(store));
    const auto invoices = named(store, "Invoices");
    EXPECT_EQ(stageTexts(store, invoices->id), (QStringList{"Sent", "Overdue", "Paid*"}));
    EXPECT_TRUE(store.fields(invoices->id).empty());

    // The name is taken in lower case, yet make() refuses "Deals". The second call passes a name
    // of its own, which is trimmed and compared without regard to case, so "  DEALS " collides
    // too. A refusal returns false and must leave the tracker count as it was.
    store.addTracker("deals");
    const auto before = store.trackers().size();
    EXPECT_FALSE(StarterTracker(StarterTracker::Kind::deals).make(store));
    EXPECT_FALSE(StarterTracker(StarterTracker::Kind::clients).make(store, QStringLiteral("  DEALS ")));
    EXPECT_EQ(store.trackers().size(), before);
}

// The tracker's own stage keeps its place and the starter's follow in their order.
TEST(StarterTrackerTest, AddStagesAppendsAfterTheTrackersOwnStages) {
    InMemoryApplications store;
    const QUuid tracker = store.addTracker("Mine");
    store.addStage("Own", tracker);
    StarterTracker(StarterTracker::Kind::clients).addStages(tracker, store);
    EXPECT_EQ(stageTexts(store, tracker), (QStringList{"Own", "Prospect", "Active", "Paused", "Ended*"}));
}

// Takes the fixture unchanged; the subclass only gives these tests a suite name of their own.
class StarterTrackerStoreTest : public OrganizerStoreTest {};

TEST_F(StarterTrackerStoreTest, AFailureAtTheThirdStageKeepsTheFirstTwoAndThrows) {
    const QUuid tracker = store->addTracker("Deals");
    // The trigger counts the rows already stored before each insert: the first two stages see 0
    // and 1 and go in, the third sees 2 and is aborted.
    db().exec(QStringLiteral(
        "CREATE TRIGGER third_stage BEFORE INSERT ON custom_stages WHEN (SELECT COUNT(*) FROM custom_stages "
        "WHERE tracker_id = NEW.tracker_id) >= 2 BEGIN SELECT RAISE(ABORT, 'no more stages'); END"));
    EXPECT_ORGANIZER_ERROR(StarterTracker(StarterTracker::Kind::deals).addStages(tracker, *store), database);
    // Adding stages is not all or nothing: those stored before the failure stay, so a caller that
    // catches the error has a tracker with part of its stages.
    EXPECT_EQ(stageTexts(*store, tracker), (QStringList{"Lead", "Proposal"}));
}

}  // namespace
}  // namespace vantel::test
