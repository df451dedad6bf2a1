/*
 * Checks the rules the organizer store keeps for trackers and their stages: naming, order,
 * deletion, fallback and refusal. A test drives the store through its calls, then reads the
 * outcome back through the store's own lists, the fixture's row counts and columns, or both.
 * States that ordinary calls don't readily produce, such as equal sort keys or the largest
 * possible key, are written into the tables with direct SQL. Refused calls must raise nameTaken,
 * invalidName or notFound.
 */
#include "TrackerFixture.h"

#include <limits>

namespace vantel::test {
namespace {

using Stage = ApplicationStage;

class TrackerStages : public TrackerTest {
protected:
    // Keeps the store's order instead of sorting, so one list comparison checks both the names and
    // their positions.
    QStringList names(const QUuid& tracker) {
        QStringList result;
        for (const StageInfo& stage : store->stages(tracker)) result << stage.name;
        return result;
    }
    QStringList trackerNames() {
        QStringList result;
        for (const TrackerInfo& tracker : store->trackers()) result << tracker.name;
        return result;
    }
};

// Names are trimmed and inner runs of spaces shrink to one before they are stored, and uniqueness
// ignores case. So "  Hiring  pipeline " is stored as "Hiring pipeline" and then blocks "hiring
// PIPELINE".
TEST_F(TrackerStages, TrackersAreNamedUniquelyAndListedBuiltInFirst) {
    const auto fresh = store->trackers();
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_TRUE(fresh[0].isInternships);
    EXPECT_EQ(fresh[0].id, TrackerInfo::internshipsID());

    const QUuid hiring = store->addTracker(QStringLiteral("  Hiring  pipeline "));
    EXPECT_EQ(count(QStringLiteral("trackers WHERE name = 'Hiring pipeline' AND sort_key = 1")), 1);
    advance(std::chrono::seconds(1));
    const QUuid books = store->addTracker(QStringLiteral("Books"));
    // Books gets the earliest creation time of the two added trackers but must still be listed
    // last, so creation time can't be what orders them here.
    db().run(QStringLiteral("UPDATE trackers SET created_at = 0 WHERE id = ?"), {uuidString(books)});
    EXPECT_EQ(trackerNames(), (QStringList{"Applications", "Hiring pipeline", "Books"}));

    EXPECT_ORGANIZER_ERROR(store->addTracker(QStringLiteral("hiring PIPELINE")), nameTaken);
    EXPECT_ORGANIZER_ERROR(store->addTracker(QStringLiteral("APPLICATIONS")), nameTaken);
    // Three kinds of bad name: too long at 81 characters, nothing left after trimming, and a
    // control character inside.
    for (const QString& bad : {QString(81, u'n'), QStringLiteral("  \n "), QStringLiteral("a\u0007b")})
        EXPECT_ORGANIZER_ERROR(store->addTracker(bad), invalidName);
    // Changing only the case of a tracker's own name is allowed, so the uniqueness check has to
    // leave out the row being renamed.
    store->renameTracker(hiring, QStringLiteral("HIRING pipeline"));
    EXPECT_ORGANIZER_ERROR(store->renameTracker(hiring, QStringLiteral("books")), nameTaken);
    EXPECT_ORGANIZER_ERROR(store->renameTracker(QUuid::createUuid(), QStringLiteral("Fresh")), notFound);
    store->renameTracker(TrackerInfo::internshipsID(), QStringLiteral("Jobs"));
    EXPECT_EQ(trackerNames().front(), "Jobs");
}

TEST_F(TrackerStages, DeletingATrackerReleasesOnlyItsOwnEmails) {
    const QUuid tracker = customTracker(QStringLiteral("Leads"), {QStringLiteral("New")});
    handItem(tracker, QStringLiteral("acme.com"), QStringLiteral("Deal"), "kept");
    handItem(tracker, QStringLiteral("globex.com"), QStringLiteral("Deal"), "gone");
    const ChainRecord list = store->createChain(QStringLiteral("Keep"), std::nullopt);
    // This email is now held by a list as well as by the tracker's item, so its reference and
    // label must outlive the tracker. The email "gone" has no other holder and goes with its item.
    store->addItem(list.id, rfc("kept"), label("kept"));

    // The built-in tracker exists but can't be deleted, and the answer is the same notFound that
    // an already deleted tracker gives below.
    EXPECT_ORGANIZER_ERROR(store->deleteTracker(TrackerInfo::internshipsID()), notFound);
    store->deleteTracker(tracker);
    EXPECT_EQ(count(QStringLiteral("applications")), 0);
    EXPECT_EQ(count(QStringLiteral("custom_stages")), 0);
    EXPECT_TRUE(store->findReference(rfc("kept").primary));
    EXPECT_EQ(count(QStringLiteral("email_labels")), 1);
    EXPECT_FALSE(store->findReference(rfc("gone").primary));
    EXPECT_ORGANIZER_ERROR(store->deleteTracker(tracker), notFound);
}

TEST_F(TrackerStages, BuiltInStagesAreRenamedByOneOverrideRow) {
    EXPECT_EQ(names(TrackerInfo::internshipsID()),
              (QStringList{"Saved", "Applied", "OA", "Interview", "Offer", "Rejected"}));
    const StageRef assessment = StageRef::builtin(Stage::assessment);
    // The second rename must update the row written by the first, not add another. Only the shown
    // name changes: the stage keeps its third place, where "OA" stood, and an added stage comes
    // after the built-in ones.
    store->renameStage(assessment, QStringLiteral("Test"));
    store->renameStage(assessment, QStringLiteral("Online test"));
    EXPECT_EQ(count(QStringLiteral("custom_stages WHERE builtin = 'assessment'")), 1);
    store->addStage(QStringLiteral("Follow-up"), TrackerInfo::internshipsID());
    EXPECT_EQ(
        names(TrackerInfo::internshipsID()),
        (QStringList{"Saved", "Applied", "Online test", "Interview", "Offer", "Rejected", "Follow-up"}));
    EXPECT_ORGANIZER_ERROR(store->renameStage(assessment, QStringLiteral(" ")), invalidName);
    EXPECT_ORGANIZER_ERROR(store->renameStage(StageRef::custom(QUuid::createUuid()), QStringLiteral("X")),
                           notFound);
}

TEST_F(TrackerStages, OwnStagesAreOrderedSwappedAndFlagged) {
    std::vector<StageRef> refs;
    const QUuid tracker = customTracker(
        QStringLiteral("Leads"), {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, &refs);
    EXPECT_EQ(
        count(QStringLiteral("custom_stages WHERE tracker_id = ? AND sort_key = 0"), {uuidString(tracker)}),
        1);
    // A, B and C start in that order. Moving A by 2 exchanges it with C and gives C, B, A, while a
    // shift would give B, C, A.
    store->moveStage(refs[0], 2);  // a swap, not a shift
    EXPECT_EQ(names(tracker), (QStringList{"C", "B", "A"}));
    store->moveStage(refs[2], -1);  // C is first
    store->moveStage(refs[0], 1);   // A is last
    EXPECT_EQ(names(tracker), (QStringList{"C", "B", "A"}));
    // Steps past either end change nothing and raise no error, and the keys stay within 0 to 2.
    EXPECT_EQ(count(QStringLiteral("custom_stages WHERE tracker_id = ? AND sort_key BETWEEN 0 AND 2"),
                    {uuidString(tracker)}),
              3);

    db().run(QStringLiteral("UPDATE custom_stages SET sort_key = 5"));
    db().run(QStringLiteral("UPDATE custom_stages SET created_at = 10 WHERE id = ?"),
             {uuidString(*refs[1].customID())});
    EXPECT_EQ(names(tracker).front(), "B");  // equal keys: earliest first

    // The second call shows that the flag is set to the given value, not toggled. The loop then
    // checks that the other stages stay unflagged.
    store->setStageEnds(refs[0], true);
    store->setStageEnds(refs[0], true);
    for (const StageInfo& stage : store->stages(tracker)) EXPECT_EQ(stage.ends, stage.ref == refs[0]);
    // Built-in stages can't be flagged, moved or deleted this way, and an unknown tracker can't
    // take a stage. All four cases answer notFound.
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { store->setStageEnds(StageRef::builtin(Stage::offer), true); },
             [&] { store->moveStage(StageRef::builtin(Stage::offer), 1); },
             [&] { store->deleteStage(StageRef::builtin(Stage::offer)); },
             [&] { store->addStage(QStringLiteral("X"), QUuid::createUuid()); },
         })
        EXPECT_ORGANIZER_ERROR(call(), notFound);
}

TEST_F(TrackerStages, DeletedStageHandsItsItemsToTheFallback) {
    const StageRef own = store->addStage(QStringLiteral("Screening"), TrackerInfo::internshipsID());
    const QUuid a = handItem(std::nullopt, QStringLiteral("acme.com"), QStringLiteral("Engineer"), "a");
    const QUuid b = handItem(std::nullopt, QStringLiteral("globex.com"), QStringLiteral("Engineer"), "b");
    store->setStage(a, own);
    store->setStage(b, own);
    // Leaves each application with a pending move to the stage about to be deleted. The deletion
    // must clear both columns, or they would go on naming a stage that is gone.
    db().run(QStringLiteral("UPDATE applications SET pending_stage = ?, pending_by = 'me'"), {own.raw()});
    // The return value counts the items moved. Both land on applied, because the fallback passes
    // over saved, and the move is logged as an event.
    EXPECT_EQ(store->deleteStage(own), 2);
    EXPECT_EQ(stageOf(a), "applied");
    EXPECT_EQ(events(a).back(), "stage " + own.raw() + ">applied");
    EXPECT_EQ(column(a, "stage_is_manual"), 1);
    EXPECT_EQ(count(QStringLiteral("applications WHERE pending_stage IS NOT NULL OR pending_by IS NOT NULL")),
              0);

    std::vector<StageRef> refs;
    const QUuid tracker = customTracker(QStringLiteral("Leads"), {QStringLiteral("Only")}, &refs);
    const QUuid item = handItem(tracker, QStringLiteral("acme.com"), QStringLiteral("Deal"), "c");
    // This is the tracker's only stage, so its item would have nowhere to go. The deletion is
    // refused and the item stays where it was.
    EXPECT_ORGANIZER_ERROR(store->deleteStage(refs[0]), notFound);
    EXPECT_EQ(stageOf(item), refs[0].raw());
    // Once its item is marked this way, the stage no longer counts as occupied, so even the last
    // stage can be deleted, with zero items moved.
    store->markNotInternship(referenceOf("c"));
    EXPECT_EQ(store->deleteStage(refs[0]), 0);
}

TEST_F(TrackerStages, ItemsAreSetOnlyAtTheirTrackersStages) {
    const QUuid item = handItem(std::nullopt, QStringLiteral("acme.com"), QStringLiteral("Engineer"), "a");
    // The clock moves on first, so an updated_at equal to the present time can't be left over from
    // the item's creation.
    advance(std::chrono::seconds(1));
    store->setStage(item, StageRef::builtin(Stage::applied));
    // The item has a single event after both calls, yet the manual flag and the time are written.
    EXPECT_EQ(events(item).size(), 1);
    EXPECT_EQ(column(item, "stage_is_manual"), 1);
    EXPECT_EQ(column(item, "updated_at"), nowMs());

    std::vector<StageRef> refs;
    const QUuid tracker = customTracker(QStringLiteral("Leads"), {QStringLiteral("New")}, &refs);
    const QUuid own = handItem(tracker, QStringLiteral("acme.com"), QStringLiteral("Deal"), "b");
    // A stage must belong to the item's own tracker: a built-in stage is refused for a custom
    // tracker's item, and a custom tracker's stage for a built-in tracker's item.
    EXPECT_ORGANIZER_ERROR(store->setStage(own, StageRef::builtin(Stage::offer)), notFound);
    EXPECT_ORGANIZER_ERROR(store->setStage(item, refs[0]), notFound);
    EXPECT_ORGANIZER_ERROR(store->setStage(QUuid::createUuid(), refs[0]), notFound);
    EXPECT_EQ(stageOf(item), "applied");
}

TEST_F(TrackerStages, SortKeysNeverOverflow) {
    const QUuid tracker = customTracker(QStringLiteral("Leads"), {QStringLiteral("A"), QStringLiteral("B")});
    // B now holds the largest 64-bit key, so taking the highest key plus one for C would overflow.
    // C must get key 2 and still sort after B, which is possible only if B's key was lowered.
    db().run(QStringLiteral("UPDATE custom_stages SET sort_key = ? WHERE name = 'B'"),
             {std::numeric_limits<std::int64_t>::max()});
    store->addStage(QStringLiteral("C"), tracker);
    EXPECT_EQ(names(tracker), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(count(QStringLiteral("custom_stages WHERE name = 'C' AND sort_key = 2")), 1);
}

}  // namespace
}  // namespace vantel::test
