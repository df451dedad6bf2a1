/*
 * Exercises moving emails between items by hand, splitting them off into new items and marking
 * them as not job emails. A move can leave its old item empty; that item is then deleted unless
 * something protects it. In the built-in tracker its company and role are remembered as an alias,
 * so later emails of that kind go to the new item. Moves also update the link's source and the
 * item's times, which several tests read straight from the columns.
 */
#include "TrackerFixture.h"

namespace vantel::test {
namespace {

class TrackerMoves : public TrackerTest {};

TEST_F(TrackerMoves, MovingTheLastEmailRemembersTheEmptiedItem) {
    const QUuid a = fileNew("a1", reading(acme, QStringLiteral("Engineer")), 1000);
    const QUuid b = fileNew("b1", reading(acme, QStringLiteral("Analyst")), 2000);
    // This was the only email of the first item, so the item goes away. The next email for
    // Engineer at the same company must reach the second item through the alias and not bring back
    // the first.
    store->moveEmail(referenceOf("a1"), b);
    EXPECT_FALSE(exists(a));
    EXPECT_EQ(item(b)->emailCount, 2);
    // The moved email is dated 1000 and the other 2000, so it comes first.
    EXPECT_EQ(store->emails(b).front().source, ThreadItemSource::manual);
    EXPECT_EQ(fileEmail("a2", reading(acme, QStringLiteral("engineer"))), b);
    EXPECT_ORGANIZER_ERROR(store->moveEmail(referenceOf("a1"), QUuid::createUuid()), notFound);
}

TEST_F(TrackerMoves, ProtectedItemsSurviveBeingEmptied) {
    const QUuid archived = fileNew("a", reading(acme, QStringLiteral("Engineer")));
    store->archive(archived);
    const QUuid listed = fileNew("l", reading(acme, QStringLiteral("Designer")));
    // A checklist entry protects an emptied item just as archiving does, so both items here
    // outlive the loss of their only email.
    store->addChecklistEntry(QStringLiteral("Send portfolio"), listed);
    const QUuid target = fileNew("t", reading(globex, QStringLiteral("Engineer")));
    store->moveEmail(referenceOf("a"), target);
    store->moveEmail(referenceOf("l"), target);
    EXPECT_TRUE(exists(archived));
    EXPECT_TRUE(exists(listed));
    EXPECT_EQ(fileEmail("a2", reading(acme, QStringLiteral("Engineer"))), target);  // the alias still applies
}

TEST_F(TrackerMoves, CleanUpTouchesOnlyTheItemsThisMoveEmptied) {
    // Items that never had emails: a shared tracker's item, an item left behind by an
    // earlier failure, and an imported row.
    const QUuid shared = customTracker(QStringLiteral("Team"), {QStringLiteral("New")});
    const QUuid teamItem = store->newApplication(shared, QStringLiteral("name:t"), "T", "Deal", {});
    db().run(QStringLiteral("UPDATE trackers SET team_id = 'team-1' WHERE id = ?"), {uuidString(shared)});
    const QUuid stray = store->newApplication(std::nullopt, QStringLiteral("name:s"), "S", "Role", {});
    store->importItems({{"Imported", "Role", std::nullopt, std::nullopt}}, TrackerInfo::internshipsID(),
                       "Application");

    const QUuid from = fileNew("x", reading(acme, QStringLiteral("Engineer")));
    const QUuid into = fileNew("y", reading(globex, QStringLiteral("Engineer")));
    // Only the item this move took its last email from may be deleted. A clean-up that looked for
    // all items without emails would also take the three set up above.
    store->moveEmail(referenceOf("x"), into);
    EXPECT_FALSE(exists(from));
    EXPECT_TRUE(exists(teamItem));
    EXPECT_TRUE(exists(stray));
    // The import returns a count and no ID, so the row is found by its company key.
    EXPECT_EQ(count(QStringLiteral("applications WHERE company_key = 'name:imported'")), 1);
}

TEST_F(TrackerMoves, MovesInUserTrackersLeaveNoAlias) {
    const QUuid tracker = customTracker(QStringLiteral("Leads"), {QStringLiteral("New")});
    const QUuid a = handItem(tracker, QStringLiteral("acme.com"), QStringLiteral("One"), "a");
    const QUuid b = handItem(tracker, QStringLiteral("acme.com"), QStringLiteral("Two"), "b");
    // The emptied item is deleted as in the built-in tracker, but no alias is stored.
    store->moveEmail(referenceOf("a"), b);
    EXPECT_FALSE(exists(a));
    EXPECT_EQ(count(QStringLiteral("application_aliases")), 0);
}

TEST_F(TrackerMoves, MovingIntoTheSameItemOrAnUnfiledEmail) {
    const QUuid id = fileNew("a", reading(acme, QStringLiteral("Engineer")), 3000);
    // Moves the clock on, so that updated_at can equal the current time only if the move below
    // wrote it.
    advance(std::chrono::seconds(5));
    // The email is already in this item. The item counts as changed, but the link stays automatic
    // and the last email time stays at 3000.
    store->moveEmail(referenceOf("a"), id);
    EXPECT_EQ(store->emails(id).front().source, ThreadItemSource::automatic);
    EXPECT_EQ(column(id, "updated_at"), nowMs());
    EXPECT_EQ(column(id, "last_email_at"), 3000);

    // Belongs to no item yet, so there is no old item to clean up. Being newer, it raises the last
    // email time from 3000 to 9000.
    const QUuid loose = store->trackerReference(rfc("loose"), label("Loose", 9000), std::nullopt);
    store->moveEmail(loose, id);
    EXPECT_EQ(store->emails(id).back().source, ThreadItemSource::manual);
    EXPECT_EQ(column(id, "last_email_at"), 9000);
    store->moveEmail(QUuid::createUuid(), id);  // no reference: nothing to link
    EXPECT_EQ(item(id)->emailCount, 2);
}

TEST_F(TrackerMoves, SplittingIntoAnExistingRoleJoinsIt) {
    const QUuid engineer = fileNew("a", reading(acme, QStringLiteral("Engineer")));
    fileNew("b", reading(acme, QStringLiteral("Engineer")));
    // Asks for a new item with a role that exists apart from case. The existing item is returned,
    // and its single "created" event shows that nothing was made in between.
    const QUuid split =
        store->newApplication(std::nullopt, QStringLiteral("acme.com"), QStringLiteral("Acme"),
                              QStringLiteral("ENGINEER"), {referenceOf("b")});
    EXPECT_EQ(split, engineer);
    EXPECT_EQ(events(engineer), QStringList{"created ->applied"});

    // With an unused role the email does move to an item of its own. The old item keeps its other
    // email and is not emptied.
    const QUuid own = store->newApplication(std::nullopt, QStringLiteral("acme.com"), QStringLiteral("Acme"),
                                            QStringLiteral("Designer"), {referenceOf("b")});
    EXPECT_NE(own, engineer);
    EXPECT_EQ(item(own)->emailCount, 1);
    EXPECT_EQ(count(QStringLiteral("application_aliases")), 0);  // splitting remembers nothing
}

TEST_F(TrackerMoves, MarkingAsNotAJobEmail) {
    const QUuid id = fileNew("a", reading(acme, QStringLiteral("Engineer")));
    fileNew("b", reading(acme, QStringLiteral("Engineer")), 500);
    // Takes the email out of its item, which survives on the remaining one. Its last email time is
    // worked out again from that email, giving 500.
    store->markNotInternship(referenceOf("a"));
    EXPECT_TRUE(exists(id));
    EXPECT_EQ(column(id, "last_email_at"), 500);
    EXPECT_TRUE(store->thread(rfc("a").primary));  // still in its company thread
    // The mark outlasts the removal: filing the same message again yields no item, although one
    // with this company and role exists.
    EXPECT_EQ(fileEmail("a", reading(acme, QStringLiteral("Engineer"))), std::nullopt);

    EXPECT_ORGANIZER_ERROR(store->markNotInternship(QUuid::createUuid()), notFound);
    // A reference known only by a fingerprint has no message ID to hold the mark, so it is
    // refused.
    const QString fingerprint = fingerprintReference();
    EXPECT_ORGANIZER_ERROR(store->markNotInternship(*parseUUID(fingerprint)), requiresMessageID);
}

}  // namespace
}  // namespace vantel::test
