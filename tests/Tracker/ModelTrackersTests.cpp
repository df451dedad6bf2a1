// Tracker and stage operations of the tracker model.
#include "ModelFixture.h"

namespace vantel::test {
namespace {

TEST_F(ModelTest, AddTrackerCleansTheNameShowsItAndKeepsStoreErrors) {
    run(model->refresh());
    // The name is trimmed before it is checked or stored, and the tracker just added becomes the
    // shown one.
    const QUuid id = run(model->addTracker("  Deals  "));
    EXPECT_EQ(model->trackerID(), id);
    EXPECT_EQ(model->tracker()->name, "Deals");
    EXPECT_FALSE(model->isInternships());
    // After trimming, three spaces are an empty name and so break the name rule. "deals" clashes
    // with "Deals", so tracker names are compared without regard to case.
    EXPECT_ORGANIZER_ERROR(run(model->addTracker("   ")), invalidName);
    EXPECT_ORGANIZER_ERROR(run(model->addTracker("deals")), nameTaken);
    EXPECT_NO_THROW(run(model->addTracker(QString(80, u'x'))));
    EXPECT_ORGANIZER_ERROR(run(model->addTracker(QString(81, u'y'))), invalidName);
    // These refusals reach the caller as exceptions, so the model's failure flag stays down.
    EXPECT_FALSE(model->actionFailed());
}

TEST_F(ModelTest, AddTrackerFromATemplateAddsItsStagesAndFields) {
    const QUuid id = run(model->addTracker("My deals", StarterTracker::Kind::deals));
    QStringList names;
    // A star marks a stage whose ends flag is set, so one list comparison covers names, order and
    // flags.
    for (const StageInfo& stage : model->stages()) names << stage.name + (stage.ends ? "*" : "");
    EXPECT_EQ(names, (QStringList{"Lead", "Proposal", "Negotiating", "Won*", "Lost*"}));
    ASSERT_EQ(model->fields().size(), 1u);
    EXPECT_EQ(model->fields()[0].name, "Value");
    EXPECT_EQ(model->trackerID(), id);
}

TEST_F(ModelTest, ATemplateFailingPartWayStillShowsTheNewTracker) {
    auto adding = model->addTracker("Deals", StarterTracker::Kind::deals);
    // One store call has to finish before the failure is armed, or it would hit the creation of
    // the tracker and not the template's first stage.
    runCalls(1);  // the tracker
    processEvents();
    applications.failNext(OrganizerError(OrganizerError::Case::database));
    settle();
    ASSERT_TRUE(model->trackerID());
    EXPECT_EQ(model->tracker()->name, "Deals");
    EXPECT_TRUE(model->stages().empty());  // the first stage failed; the rest was not tried
    EXPECT_FALSE(model->actionFailed());
}

TEST_F(ModelTest, RenameTrackerToItsOwnNameInOtherCapitalsSucceeds) {
    const QUuid id = run(model->addTracker("Deals"));
    // The clash check must leave out the tracker being renamed: "DEALS" matches its own "Deals"
    // when case is ignored. Another tracker's name is still refused, as "other" against "Other"
    // shows.
    run(model->renameTracker(id, "DEALS"));
    EXPECT_EQ(model->tracker()->name, "DEALS");
    run(model->addTracker("Other"));
    EXPECT_ORGANIZER_ERROR(run(model->renameTracker(id, "other")), nameTaken);
}

TEST_F(ModelTest, DeletingTrackers) {
    const QUuid shown = run(model->addTracker("Deals"));
    // Added straight to the store, because adding through the model would also make it the shown
    // tracker.
    const QUuid other = applications.addTracker("Other");
    run(model->deleteTracker(other));  // not shown: the shown tracker stays
    EXPECT_EQ(model->trackerID(), shown);
    run(model->deleteTracker(shown));
    EXPECT_EQ(model->trackerID(), TrackerInfo::internshipsID());
    EXPECT_FALSE(model->selected());
    EXPECT_FALSE(model->actionFailed());

    // The built-in internships tracker can't be deleted. The attempt raises the failure flag and
    // clears the selection, but the tracker stays shown and keeps its item.
    const QUuid job = file("1@x", "Acme", "Engineer");
    run(model->select(job));
    run(model->deleteTracker(TrackerInfo::internshipsID()));
    EXPECT_TRUE(model->actionFailed());
    EXPECT_FALSE(model->selected());
    EXPECT_EQ(model->trackerID(), TrackerInfo::internshipsID());
    EXPECT_EQ(model->unfiltered().size(), 1u);
}

TEST_F(ModelTest, StageEditing) {
    run(model->addTracker("Deals"));
    // A refused name says which rule it broke, never "try again".
    EXPECT_EQ(run(model->addStage("")), std::nullopt);
    // A refused name gives no stage and sets a refusal text, while the failure flag stays down.
    // Callers have to look at both.
    EXPECT_FALSE(model->actionFailed());
    EXPECT_EQ(model->refusal(), "Give the stage a name.");
    EXPECT_EQ(run(model->addStage(QString(81, u'x'))), std::nullopt);
    EXPECT_EQ(model->refusal(), "Use a stage name of up to 80 characters.");
    EXPECT_EQ(run(model->addStage(QStringLiteral("Lead\u0007"))), std::nullopt);
    EXPECT_EQ(model->refusal(), "A stage name can't hold control characters.");

    const auto lead = run(model->addStage("Lead"));
    EXPECT_FALSE(model->refusal());  // the next try clears it
    // Unlike trackers, two stages may share a name, so only their refs tell them apart.
    const auto twin = run(model->addStage("Lead"));
    ASSERT_TRUE(lead && twin);
    EXPECT_NE(*lead, *twin);
    EXPECT_EQ(model->stages().size(), 2u);

    // Lead is first and its twin last, so both moves would leave the list. They do nothing and
    // don't count as failures.
    run(model->moveStage(*lead, -1));
    run(model->moveStage(*twin, +1));
    EXPECT_FALSE(model->actionFailed());
    run(model->moveStage(*twin, -1));
    EXPECT_EQ(model->stages()[0].ref, *twin);

    run(model->renameStage(*twin, "  Won  "));
    EXPECT_EQ(model->stages()[0].name, "Won");
    // A refused rename leaves the stored name as it was, here the trimmed "Won".
    run(model->renameStage(*twin, QString(81, u'y')));
    EXPECT_FALSE(model->actionFailed());
    EXPECT_EQ(model->refusal(), "Use a stage name of up to 80 characters.");
    EXPECT_EQ(model->stages()[0].name, "Won");
    run(model->renameStage(*twin, "Won"));
    EXPECT_FALSE(model->refusal());

    run(model->setStageEnds(*twin, true));
    EXPECT_TRUE(model->stages()[0].ends);
    // Setting the flag on this built-in stage is a failed action, not a refused name. The failure
    // flag is then lowered by hand so that the last check speaks for deleteStage alone.
    run(model->setStageEnds(StageRef::builtin(ApplicationStage::offer), true));
    EXPECT_TRUE(model->actionFailed());
    model->setActionFailed(false);

    EXPECT_FALSE(run(model->deleteStage(StageRef::builtin(ApplicationStage::applied))));
    EXPECT_FALSE(model->actionFailed());
}

TEST_F(ModelTest, DeletingStagesMovesItemsToTheFallbackOrRefuses) {
    const QUuid deals = run(model->addTracker("Deals"));
    const auto only = run(model->addStage("Only"));
    // A stage without items can go even when it is the tracker's last.
    EXPECT_TRUE(run(model->deleteStage(*only)));  // no items at it

    const auto lead = run(model->addStage("Lead"));
    EXPECT_TRUE(run(model->addItem("Initech", "Deal")));
    // The item would have no stage to move to, so the call returns false and keeps the stage. Once
    // "Won" exists, the same call succeeds and the item moves there.
    EXPECT_FALSE(run(model->deleteStage(*lead)));  // items and no other stage
    const auto won = run(model->addStage("Won"));
    EXPECT_TRUE(run(model->deleteStage(*lead)));
    ASSERT_EQ(model->unfiltered().size(), 1u);
    EXPECT_EQ(model->unfiltered()[0].stage, *won);
    EXPECT_FALSE(model->actionFailed());
    (void)deals;
}

TEST_F(ModelTest, StageNamesAndCounts) {
    const QUuid first = file("1@x", "Acme", "Engineer");
    file("2@x", "Beta", "Analyst");
    const QUuid third = file("3@x", "Gamma", "Designer");
    // Archiving and renaming go straight to the store, so the model sees them only after a
    // refresh. The archived third item then counts only while archived items are shown: 2, then 3.
    applications.archive(third);
    applications.renameStage(StageRef::builtin(ApplicationStage::applied), "Sent");
    run(model->refresh());
    const StageRef applied = StageRef::builtin(ApplicationStage::applied);
    EXPECT_EQ(model->itemCount(applied), 2);
    model->setShowArchived(true);
    run(model->refresh());
    EXPECT_EQ(model->itemCount(applied), 3);

    EXPECT_EQ(model->stageName(DisplayStage::noReply()), "No reply");
    EXPECT_EQ(model->stageName(DisplayStage::of(applied)), "Sent");  // the user's own name
    EXPECT_EQ(model->stageName(DisplayStage::of(StageRef::custom(QUuid::createUuid()))), "Stage");
    // With no stages loaded, built-in stages fall back to fixed names, so applied reads "Applied"
    // again and not "Sent".
    model->setStages({});
    const std::vector<std::pair<ApplicationStage, QString>> fixed{
        {ApplicationStage::saved, "Saved"},   {ApplicationStage::applied, "Applied"},
        {ApplicationStage::assessment, "OA"}, {ApplicationStage::interview, "Interview"},
        {ApplicationStage::offer, "Offer"},   {ApplicationStage::rejected, "Rejected"}};
    for (const auto& [stage, name] : fixed)
        EXPECT_EQ(model->stageName(DisplayStage::of(StageRef::builtin(stage))), name);
    (void)first;
}

}  // namespace
}  // namespace vantel::test
