#include "Doubles/InMemoryApplications.h"

#include "OrganizerStoreFixture.h"

namespace vantel::test {
namespace {

using Stage = ApplicationStage;

TEST(TrackerInMemory, FilesMovesAndCleansLikeTheStore) {
    ManualClock clock;
    InMemoryApplications fake(clock);
    const CompanyIdentity acme{"acme.com", "Acme", std::nullopt};
    InternshipReading read;
    read.company = acme;
    read.role = "Engineer";
    read.stage = Stage::interview;
    const auto item = fake.file(rfc("a"), read, label("a", 1000));
    ASSERT_TRUE(item);
    EXPECT_EQ(fake.application(rfc("a").primary)->stage, StageRef::builtin(Stage::interview));
    // An earlier stage on a later email joins the same item without moving it back from interview.
    read.stage = Stage::applied;
    EXPECT_EQ(fake.file(rfc("b"), read, label("b", 2000)), item);
    EXPECT_EQ(fake.applications().front().stage, StageRef::builtin(Stage::interview));
    EXPECT_EQ(fake.applications().front().emailCount, 2);

    // Asking for the reference of an already filed email gives the existing one, so "a" leaves the
    // first item for the new one. Moving "b" as well then empties the first item.
    const QUuid other = fake.newApplication(std::nullopt, "acme.com", "Acme", "Designer",
                                            {fake.trackerReference(rfc("a"), label("a"), acme)});
    fake.moveEmail(fake.trackerReference(rfc("b"), label("b"), acme), other);
    EXPECT_EQ(fake.applications().size(), 1u);  // the emptied item went
    fake.markNotInternship(fake.trackerReference(rfc("a"), label("a"), acme));
    EXPECT_EQ(fake.file(rfc("a"), read, label("a")), std::nullopt);

    // The prepared error is thrown by the next call and then used up, so the second trackers()
    // succeeds. It finds one tracker although none was added.
    fake.failNext(OrganizerError(OrganizerError::Case::notFound));
    EXPECT_ORGANIZER_ERROR(fake.trackers(), notFound);
    EXPECT_EQ(fake.trackers().size(), 1u);
}

TEST(TrackerInMemory, StagesFieldsAndChecklistsKeepTheStoresRules) {
    InMemoryApplications fake;
    const QUuid tracker = fake.addTracker("Leads");
    EXPECT_ORGANIZER_ERROR(fake.addTracker(" leads "), nameTaken);
    // The new tracker has no stage yet, so an imported row has nowhere to start.
    EXPECT_ORGANIZER_ERROR(fake.importItems({{"A", "", std::nullopt, std::nullopt}}, tracker, "Item"),
                           notFound);
    const StageRef first = fake.addStage("New", tracker);
    const StageRef won = fake.addStage("Won", tracker);
    // The empty role becomes the default "Item", so the second row, "a" with "item", is a
    // duplicate when case is ignored. One item is added.
    EXPECT_EQ(fake.importItems({{"A", "", won, std::nullopt}, {"a", "item", std::nullopt, std::nullopt}},
                               tracker, "Item"),
              1);
    const QUuid item = fake.applications(tracker, false).front().id;
    // A built-in stage does not belong to a custom tracker and is treated as not found there.
    EXPECT_ORGANIZER_ERROR(fake.setStage(item, StageRef::builtin(Stage::offer)), notFound);
    // Returns how many items had to move. The item at Won goes to the remaining stage, New.
    EXPECT_EQ(fake.deleteStage(won), 1);
    EXPECT_EQ(fake.applications(tracker, false).front().stage, first);

    const QUuid amount = fake.addField("Salary", ItemFieldKind::amount, tracker);
    fake.setFieldValue("1,200.5", amount, item);
    EXPECT_EQ(fake.fieldValues(tracker).value(item).value(amount), "1200.50");
    EXPECT_ORGANIZER_ERROR(fake.setFieldValue("1,20", amount, item), invalidValue);
    EXPECT_ORGANIZER_ERROR(fake.addChecklistEntry(QString(201, u'x'), item), invalidName);
    fake.addChecklistEntry("  Call  back ", item);
    EXPECT_EQ(fake.checklist(item).front().text, "Call back");
    // The refused entry of 201 characters left nothing behind, so the total is one.
    EXPECT_EQ(fake.applications(tracker, false).front().checklistTotal, 1);
}

}  // namespace
}  // namespace vantel::test
