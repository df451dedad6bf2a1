// Item operations of the tracker model and the rules its rows show.
#include "ModelFixture.h"

namespace vantel::test {
namespace {

using namespace std::chrono_literals;

// Exercises what a user does to single items: adding, renaming, staging, archiving, merging and
// sorting out their emails, then the deadline and quiet rules of a row. Most tests file items into
// the in-memory store, refresh or select so the model knows them, run one operation and compare
// the model with stored(). Two outcomes are kept apart throughout: input turned down by a rule
// leaves actionFailed() clear, while an operation the store cannot carry out sets it. The row
// rules need no store, as they judge summaries built by hand against the manual clock.
TEST_F(ModelTest, AddItemByHand) {
    run(model->refresh());
    // The company is trimmed, and an empty role becomes "Application" in the built-in tracker; a
    // custom tracker gives "Item", as the end of this test shows.
    EXPECT_TRUE(run(model->addItem("  Acme\t", "")));
    ASSERT_EQ(model->unfiltered().size(), 1u);
    EXPECT_EQ(model->unfiltered()[0].companyName, "Acme");
    EXPECT_EQ(model->unfiltered()[0].role, "Application");
    EXPECT_FALSE(run(model->addItem("Acme", "")));  // same company and role keys
    EXPECT_FALSE(run(model->addItem(" ", "Engineer")));
    EXPECT_FALSE(run(model->addItem("Acme", "me@acme.com")));
    // A role that is too long is cut to 80 characters, not refused as an overlong checklist step
    // is.
    EXPECT_TRUE(run(model->addItem("Beta", QString(100, u'r'))));
    bool cut = false;
    // Looks through the whole list, so the check does not depend on where the new item sorts.
    for (const ApplicationSummary& item : model->unfiltered()) cut |= item.role == QString(80, u'r');
    EXPECT_TRUE(cut);
    EXPECT_FALSE(model->actionFailed());

    run(model->addTracker("Empty"));
    // The new tracker is now the one shown, and it takes no item until it has a stage.
    EXPECT_FALSE(run(model->addItem("Acme", "Thing")));
    EXPECT_FALSE(model->actionFailed());
    run(model->addStage("Lead"));
    // The same company and empty role were refused as a duplicate before; here they pass, since
    // this tracker holds no such item.
    EXPECT_TRUE(run(model->addItem("Acme", "")));
    EXPECT_EQ(model->unfiltered()[0].role, "Item");
}

TEST_F(ModelTest, ARefusedRenameSaysWhyUntilAnotherItemIsShown) {
    const QUuid engineer = file("1@x", "Acme", "Engineer");
    const QUuid analyst = file("2@x", "Beta", "Analyst");
    run(model->refresh());
    run(model->select(engineer));
    run(model->renameRole(engineer, "me@acme.com"));
    EXPECT_FALSE(model->actionFailed());
    EXPECT_EQ(model->refusal(), "A role can't contain \"@\".");
    EXPECT_EQ(stored(engineer)->role, "Engineer");
    // Showing another item clears the refusal, which belonged to the first one.
    run(model->select(analyst));
    EXPECT_FALSE(model->refusal());
    run(model->renameRole(analyst, "   "));
    EXPECT_EQ(model->refusal(), "Give it a role.");
}

TEST_F(ModelTest, NewApplicationFromAnEmailOfTheSelectedItem) {
    const QUuid engineer = file("1@x", "Acme", "Engineer");
    // The same company and role join the first item, which therefore has two emails below.
    file("2@x", "Acme", "Engineer");
    const QUuid analyst = file("3@x", "Acme", "Analyst");
    run(model->refresh());
    const int calls = applications.calls();
    run(model->newApplication(QUuid::createUuid(), "Analyst"));  // nothing selected
    EXPECT_EQ(applications.calls(), calls);

    run(model->select(engineer));
    ASSERT_EQ(model->emails().size(), 2u);
    const QUuid email = model->emails()[1].id;
    // Acme already has an "Analyst", so the email joins that item instead of making a second one:
    // its count goes from 1 to 2, the engineer keeps one email and stays selected.
    run(model->newApplication(email, "Analyst"));
    EXPECT_EQ(model->selected(), engineer);
    EXPECT_EQ(model->emails().size(), 1u);
    EXPECT_EQ(stored(analyst)->emailCount, 2);
    EXPECT_FALSE(model->actionFailed());
}

TEST_F(ModelTest, StageMovesOutsideASharedTracker) {
    const QUuid item = file("1@x", "Acme", "Engineer");
    run(model->refresh());
    run(model->setStage(item, StageRef::builtin(ApplicationStage::interview)));
    EXPECT_EQ(stored(item)->stage, StageRef::builtin(ApplicationStage::interview));
    EXPECT_FALSE(model->approvalNotice());

    // Made directly in the store, so the model goes on showing the built-in tracker.
    const QUuid deals = applications.addTracker("Deals");
    const StageRef lead = applications.addStage("Lead", deals);
    run(model->setStage(item, lead));  // a stage of another tracker
    EXPECT_TRUE(model->actionFailed());
    EXPECT_EQ(stored(item)->stage, StageRef::builtin(ApplicationStage::interview));
}

TEST_F(ModelTest, ArchiveDeadlineAndEmailOperations) {
    const QUuid item = file("1@x", "Acme", "Engineer");
    run(model->select(item));
    run(model->archive(item));
    // Archiving again succeeds but records nothing, so the history holds a single archived event.
    run(model->archive(item));
    int archived = 0;
    for (const ItemEvent& event : applications.history(item))
        archived += event.kind == ItemEvent::Kind::archived;
    EXPECT_EQ(archived, 1);
    EXPECT_FALSE(model->selected());  // hidden while archived items are
    run(model->unarchive(item));
    EXPECT_FALSE(stored(item)->archivedAt);

    const auto due = clock.now() + 48h;
    run(model->setDeadline(item, due));
    EXPECT_EQ(stored(item)->deadline, due);
    run(model->setDeadline(item, std::nullopt));
    EXPECT_FALSE(stored(item)->deadline);
    // An id the store does not know is a failed action, not a refusal.
    run(model->setDeadline(QUuid::createUuid(), due));
    EXPECT_TRUE(model->actionFailed());
}

TEST_F(ModelTest, NotAJobEmailDeletesAnItemFiledFromMailButNotOneAddedByHand) {
    const QUuid filed = file("1@x", "Acme", "Engineer");
    run(model->select(filed));
    // This was the only email of an item that came from mail, so the item goes with it and the
    // selection is dropped.
    run(model->markNotInternship(model->emails()[0].id));
    EXPECT_FALSE(stored(filed));
    EXPECT_FALSE(model->selected());

    run(model->addItem("Beta", "Analyst"));
    // The filed item is gone, so the one added by hand is the only one and stands at index 0.
    const QUuid byHand = model->unfiltered()[0].id;
    const QUuid email = file("2@x", "Gamma", "Designer");
    run(model->select(email));
    const QUuid mail = model->emails()[0].id;
    // The item added by hand now holds this one email; losing it again must not delete the item.
    run(model->moveEmail(mail, byHand));
    run(model->markNotInternship(mail));
    EXPECT_TRUE(stored(byHand));
    EXPECT_FALSE(model->actionFailed());
}

TEST_F(ModelTest, MergeSelectsTheTargetClearsAHidingFilterAndAnnounces) {
    const QUuid intern = file("1@x", "Acme", "Software Intern");
    const QUuid full = file("2@x", "Acme", "Engineer");
    // "Engineer" is no internship, so the filter hides the merge target; the merge has to clear it
    // for the selected item to be seen.
    run(model->show(JobKind::internship));
    run(model->merge(intern, full));
    EXPECT_EQ(model->selected(), full);
    EXPECT_FALSE(model->kindFilter());
    EXPECT_EQ(groupNames(), QStringList{"Acme"});
    EXPECT_EQ(announcer.texts(), QStringList{"Merged."});

    // Emptied so that the check below sees only what the failing merge announces, which is
    // nothing.
    announcer.clear();
    run(model->merge(full, full));
    EXPECT_TRUE(model->actionFailed());
    EXPECT_TRUE(announcer.texts().isEmpty());
}

TEST_F(ModelTest, MergeKeepsAFilterThatShowsTheTarget) {
    const QUuid first = file("1@x", "Acme", "Summer Intern");
    const QUuid second = file("2@x", "Acme", "Software Intern");
    run(model->show(JobKind::internship));
    // Both roles are internships, so the target is visible and the filter can stay.
    run(model->merge(first, second));
    EXPECT_EQ(model->kindFilter(), JobKind::internship);
    EXPECT_EQ(announcer.texts(), QStringList{"Merged."});
}

TEST_F(ModelTest, OpenInMailUsesTheMessageURL) {
    ApplicationEmail email;
    email.identity = MessageIdentity::rfc("acct", "a/b");
    model->openInMail(email);
    email.identity = MessageIdentity::unscopedRFC("c@d");
    model->openInMail(email);
    // A fingerprint holds no message ID to link to, so this third call opens nothing. In the other
    // two the ID is put in angle brackets and encoded, with "/" as %2F and "@" left alone.
    email.identity = MessageIdentity::fingerprint("acct", "digest");
    model->openInMail(email);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened, (QStringList{"message://%3Ca%2Fb%3E", "message://%3Cc@d%3E"}));
}

TEST_F(ModelTest, DeadlineStates) {
    // 15:00 UTC, in the model's UTC calendar.
    clock.setNow(Clock::WallTime(std::chrono::seconds(1'750'000'000 - 1'750'000'000 % 86'400 + 15 * 3600)));
    const auto now = clock.now();
    // The clock stands at 15:00, so 15 hours earlier is midnight.
    const auto startOfToday = now - 15h;
    ApplicationSummary open = summaryWith("Engineer", now - 1h);
    ApplicationSummary done = open;
    done.stage = StageRef::builtin(ApplicationStage::offer);
    // Takes the item by value, so the shared open and done items keep no deadline.
    const auto with = [](ApplicationSummary item, Clock::WallTime deadline) {
        item.deadline = deadline;
        return item;
    };
    struct Case {
        const char* name;
        ApplicationSummary item;
        DeadlineState expected;
    };
    // Seven days are 604'800 seconds and still count as soon; one second more is merely due.
    // Passing goes by the calendar day: midnight today, 15 hours ago, is still soon, while
    // 23:59:59 yesterday has passed. An item at offer is not called soon even when due tomorrow.
    const std::vector<Case> cases{
        {"none", open, DeadlineState::none()},
        {"exactly seven days", with(open, now + 604'800s), DeadlineState::soon(now + 604'800s)},
        {"a second more", with(open, now + 604'801s), DeadlineState::due(now + 604'801s)},
        {"start of today", with(open, startOfToday), DeadlineState::soon(startOfToday)},
        {"end of yesterday", with(open, startOfToday - 1s), DeadlineState::passed(startOfToday - 1s)},
        {"done, due tomorrow", with(done, now + 24h), DeadlineState::due(now + 24h)},
        {"done, due yesterday", with(done, now - 24h), DeadlineState::passed(now - 24h)},
    };
    for (const Case& c : cases) EXPECT_EQ(model->deadlineState(c.item), c.expected) << c.name;
}

TEST_F(ModelTest, QuietDays) {
    const auto now = clock.now();
    // Whole days count, rounded down: 14 days and an hour give 14, while 13 days and 23 hours fall
    // short of the 14 needed.
    ApplicationSummary item = summaryWith("Engineer", now - (14 * 24h + 1h));
    item.stage = StageRef::builtin(ApplicationStage::interview);
    EXPECT_EQ(model->quietDays(item), 14);
    item.lastEmailAt = now - (13 * 24h + 23h);
    EXPECT_EQ(model->quietDays(item), std::nullopt);
    item.lastEmailAt = now - 20 * 24h;
    item.archivedAt = now;
    EXPECT_EQ(model->quietDays(item), std::nullopt);
    // Cleared again so that the offer stage alone is what keeps the item from being quiet.
    item.archivedAt.reset();
    item.stage = StageRef::builtin(ApplicationStage::offer);
    EXPECT_EQ(model->quietDays(item), std::nullopt);
}

}  // namespace
}  // namespace vantel::test
