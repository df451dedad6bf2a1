// Loading, selection and the generation rule of the tracker model.
#include "ModelFixture.h"

namespace vantel::test {
namespace {

using namespace std::chrono_literals;

// Checks how a refresh fills the model and what it must leave alone. A refresh reads the trackers,
// then the items, the stages and the rest in separate store calls, and the tests suspend it
// between them with runCalls() to change the selection, the tracker or the store's answer. A
// result is applied only if its refresh is still the newest and its tracker still shown; a failure
// keeps what the steps after it would have replaced. Other tests pin sorting, filtering, the fate
// of the selection and which signals equal data sends.
TEST_F(ModelTest, WithoutAStoreNothingLoadsAndNothingFails) {
    // Replaces the model the fixture built; the item filed next lies in a store this model cannot
    // reach.
    make(false);
    file("a@x", "Acme", "Engineer");
    run(model->refresh());
    EXPECT_TRUE(model->trackers().empty());
    EXPECT_FALSE(model->trackerID());
    EXPECT_FALSE(model->failed());
    EXPECT_TRUE(model->isInternships());
    // Operations that return a new id throw when there is no store, while those with a bool or
    // optional result answer false or nullopt. Neither kind marks a failed action.
    EXPECT_ORGANIZER_ERROR(run(model->addTracker("Deals")), notFound);
    EXPECT_ORGANIZER_ERROR(run(model->addField("Value", ItemFieldKind::amount)), notFound);
    EXPECT_FALSE(run(model->addItem("Acme", "")));
    EXPECT_FALSE(run(model->addStage("Lead")));
    EXPECT_FALSE(run(model->deleteStage(StageRef::builtin(ApplicationStage::applied))));
    EXPECT_EQ(run(model->valueCount(QUuid::createUuid())), std::nullopt);
    run(model->deleteTracker(TrackerInfo::internshipsID()));
    EXPECT_FALSE(model->actionFailed());
}

TEST_F(ModelTest, FirstRefreshShowsTheBuiltInTrackerAndItsItems) {
    applications.addTracker("Deals");
    applications.addTracker("Clients");
    const QUuid item = file("a@x", "Acme", "Engineer");
    run(model->refresh());
    ASSERT_EQ(model->trackers().size(), 3u);
    EXPECT_EQ(model->trackerID(), TrackerInfo::internshipsID());
    ASSERT_EQ(model->unfiltered().size(), 1u);
    EXPECT_EQ(model->unfiltered()[0].id, item);
    EXPECT_EQ(groupNames(), QStringList{"Acme"});
    EXPECT_EQ(model->stages().size(), 6u);
    EXPECT_TRUE(model->tracker()->isInternships);
    EXPECT_FALSE(model->failed());
}

TEST_F(ModelTest, WhetherTheBuiltInTrackerHoldsItemsIsKeptWhileAnotherShows) {
    const QUuid deals = applications.addTracker("Deals");
    run(model->refresh());
    EXPECT_FALSE(model->internshipsHoldItems());
    file("a@x", "Acme", "Engineer");
    run(model->refresh());
    EXPECT_TRUE(model->internshipsHoldItems());
    // The model now reads the items of an empty tracker, so the answer has to be remembered from
    // the refresh before.
    model->setTrackerID(deals);
    run(model->refresh());
    EXPECT_TRUE(model->internshipsHoldItems()) << "another tracker shown";
}

TEST_F(ModelTest, ADeletedShownTrackerFallsBackToTheBuiltInOneInTheSamePass) {
    const QUuid deals = applications.addTracker("Deals");
    applications.addStage("Lead", deals);
    applications.importItems({{"Initech", "Deal", std::nullopt, std::nullopt}}, deals, "Item");
    const QUuid job = file("a@x", "Acme", "Engineer");
    model->setTrackerID(deals);
    run(model->refresh());
    ASSERT_EQ(model->unfiltered().size(), 1u);
    // The selection belongs to the tracker about to be deleted, so its details must go as well.
    run(model->select(model->unfiltered()[0].id));
    ASSERT_TRUE(model->selected());

    applications.deleteTracker(deals);
    // One refresh finds the shown tracker missing from the list, turns to the built-in one and
    // loads its items and stages, with no second refresh needed.
    run(model->refresh());
    EXPECT_EQ(model->trackerID(), TrackerInfo::internshipsID());
    EXPECT_FALSE(model->selected());
    EXPECT_TRUE(model->emails().empty());
    ASSERT_EQ(model->unfiltered().size(), 1u);
    EXPECT_EQ(model->unfiltered()[0].id, job);
    EXPECT_EQ(model->stages().size(), 6u);
}

TEST_F(ModelTest, AFailedTrackerListKeepsTheShownTracker) {
    const QUuid kept = QUuid::createUuid();
    // The store has no such tracker, yet a list that failed to load cannot prove that, so the id
    // must not be replaced.
    model->setTrackerID(kept);
    applications.failNext(OrganizerError(OrganizerError::Case::notFound));  // trackers() fails
    run(model->refresh());
    EXPECT_TRUE(model->failed());
    EXPECT_EQ(model->trackerID(), kept);
}

TEST_F(ModelTest, ItemsAndGroupsFollowActivityThenTheLocalizedOrder) {
    // Equal times leave the order of the two engineers to their roles, as the two times of 7200
    // seconds leave that of Beta and Zeta to their names.
    const auto same = ago(3600s);
    file("1@x", "Acme", "Engineer 10", same);
    file("2@x", "Acme", "engineer 2", same);
    file("3@x", "Acme", "Analyst");  // no date: the fake gives now
    file("4@x", "Zeta", "Role", ago(7200s));
    file("5@x", "Beta", "Role", ago(7200s));
    run(model->refresh());
    EXPECT_EQ(groupNames(), (QStringList{"Acme", "Beta", "Zeta"}));
    // "Analyst" leads as the newest. The tie is broken without regard to case and with digits read
    // as numbers, so 2 comes before 10.
    EXPECT_EQ(rolesIn(0), (QStringList{"Analyst", "engineer 2", "Engineer 10"}));
}

TEST_F(ModelTest, AnItemWithAnEmailComesBeforeOneWithout) {
    // Has no email; its domain matches the one file() makes for "Acme", so both items fall into
    // one group.
    applications.newApplication(TrackerInfo::internshipsID(), "acme.com", "Acme", "Alpha", {});
    file("1@x", "Acme", "Zulu", ago(86'400s));
    run(model->refresh());
    ASSERT_EQ(model->groups().size(), 1u);
    // Having any email, even one a day old, outranks the alphabet, which would put "Alpha" first.
    EXPECT_EQ(rolesIn(0), (QStringList{"Zulu", "Alpha"}));
}

TEST_F(ModelTest, TheKindFilterHidesItemsButKeepsTheSelectionAndItsDetails) {
    const QUuid intern = file("1@x", "Acme", "Software Intern");
    const QUuid full = file("2@x", "Acme", "Engineer");
    file("3@x", "Beta", "Application");  // reads as no kind
    // Gives the hidden selection details that can be told from empty ones.
    applications.setPeople(full, ItemPeople{2, {"Card"}});
    run(model->select(full));
    run(model->show(JobKind::internship));
    EXPECT_EQ(model->kindFilter(), JobKind::internship);
    // Beta's item goes too: a role that reads as no kind matches no filter.
    ASSERT_EQ(model->groups().size(), 1u);
    EXPECT_EQ(model->groups()[0].applications.size(), 1u);
    EXPECT_EQ(model->groups()[0].applications[0].id, intern);
    EXPECT_EQ(model->selected(), full);
    EXPECT_EQ(model->emails().size(), 1u);
    EXPECT_EQ(model->people().senders, 2);
    EXPECT_EQ(model->unfiltered().size(), 3u);

    // A custom tracker shows every item; back in the built-in one the filter applies again.
    const QUuid deals = applications.addTracker("Deals");
    applications.addStage("Lead", deals);
    applications.importItems({{"Initech", "Deal", std::nullopt, std::nullopt}}, deals, "Item");
    model->setTrackerID(deals);
    run(model->refresh());
    // "Deal" is no internship either, but the filter is not applied here. It is kept all the same,
    // as the return to the built-in tracker shows.
    EXPECT_EQ(groupNames(), QStringList{"Initech"});
    EXPECT_TRUE(model->links().empty());
    EXPECT_TRUE(model->reached().isEmpty());
    model->setTrackerID(TrackerInfo::internshipsID());
    run(model->refresh());
    EXPECT_EQ(groupNames(), QStringList{"Acme"});
    // One of the three items is an internship, so the flow counts one and not three.
    EXPECT_EQ(model->reached().value(FlowNode::of(ApplicationStage::applied)), 1);  // paths of the kind
}

TEST_F(ModelTest, ShowWithTheCurrentFilterDoesNotRefresh) {
    run(model->refresh());
    // Equal counts show that setting the filter to what it already is returns without a store
    // call.
    const int calls = applications.calls();
    run(model->show(std::nullopt));
    EXPECT_EQ(applications.calls(), calls);
}

TEST_F(ModelTest, AnArchivedSelectionIsDroppedWhileArchivedItemsAreHidden) {
    const QUuid item = file("1@x", "Acme", "Engineer");
    run(model->select(item));
    EXPECT_EQ(model->emails().size(), 1u);
    // Archived in the store without the model's knowledge, so the refresh has to find out by
    // itself.
    applications.archive(item);
    run(model->refresh());
    EXPECT_FALSE(model->selected());
    EXPECT_TRUE(model->emails().empty());
    EXPECT_TRUE(model->history().empty());
    EXPECT_EQ(model->people(), ItemPeople{});
    EXPECT_FALSE(model->failed());
}

TEST_F(ModelTest, SelectingNothingEmptiesTheDetailsAtOnceAnotherItemKeepsThemUntilLoaded) {
    const QUuid first = file("1@x", "Acme", "Engineer");
    const QUuid second = file("2@x", "Beta", "Analyst");
    run(model->select(first));
    ASSERT_EQ(model->emails().size(), 1u);
    // A copy, so it still holds the first item's emails after the model has replaced its own.
    const auto before = model->emails();

    // The task is started but its store calls are held, so the next line sees the model in the
    // middle of the change.
    auto selecting = model->select(second);
    EXPECT_EQ(model->emails(), before);  // still the first item's until the refresh ends
    settle();
    EXPECT_NE(model->emails(), before);

    // With nothing selected there is nothing to wait for, so the details are empty before any held
    // call runs.
    auto clearing = model->select(std::nullopt);
    EXPECT_TRUE(model->emails().empty());
    EXPECT_TRUE(model->checklist().empty());
    settle();
}

TEST_F(ModelTest, AnOvertakenRefreshSetsNothingAfterItsWaitFailedIncluded) {
    file("1@x", "Acme", "Engineer");
    auto first = model->refresh();
    runCalls(1);  // its trackers; it now waits for its items
    ASSERT_EQ(caller->waiting(), 1u);
    applications.failNext(OrganizerError(OrganizerError::Case::notFound));
    // Called directly because runCalls() would also process events and so resume the first refresh
    // with its error.
    caller->runOne();  // its items fail, but it has not resumed yet
    // Attached this late so that the spies count just what happens once the second refresh begins.
    QSignalSpy groups(model.get(), &InternshipsModel::groupsChanged);
    QSignalSpy failed(model.get(), &InternshipsModel::failedChanged);
    // Makes the first refresh outdated while its failure is still on the way. When it resumes it
    // must neither report the error nor set the groups, so the one groupsChanged comes from this
    // refresh.
    auto second = model->refresh();
    settle();
    EXPECT_FALSE(model->failed());
    EXPECT_EQ(failed.count(), 0);
    EXPECT_EQ(groups.count(), 1);  // the second refresh's
    EXPECT_EQ(groupNames(), QStringList{"Acme"});
}

TEST_F(ModelTest, ItemsOfATrackerNoLongerShownAreDropped) {
    file("1@x", "Acme", "Engineer");
    const QUuid deals = applications.addTracker("Deals");
    auto refreshing = model->refresh();
    runCalls(1);  // trackers; waits for the built-in tracker's items
    // The items on their way belong to the tracker shown before; applying them would list Acme
    // under "Deals".
    model->setTrackerID(deals);
    settle();
    EXPECT_TRUE(model->unfiltered().empty());
    EXPECT_TRUE(model->groups().empty());
}

TEST_F(ModelTest, ThreeRefreshSoonCallsDuringTheFirstGiveTwoRefreshes) {
    run(model->refresh());
    const int before = applications.calls();
    // Measured on a repeated refresh, since the ones counted below are repeats too.
    run(model->refresh());
    const int perRefresh = applications.calls() - before;

    const int start = applications.calls();
    model->refreshSoon();
    runCalls(1);
    // Three requests during a running refresh are folded into one more after it, so the total is
    // two refreshes and not four.
    model->refreshSoon();
    model->refreshSoon();
    model->refreshSoon();
    settle();
    EXPECT_EQ(applications.calls() - start, 2 * perRefresh);
    // The task has ended: the next request starts a new one.
    model->refreshSoon();
    settle();
    EXPECT_EQ(applications.calls() - start, 3 * perRefresh);
}

TEST_F(ModelTest, AFailureMidRefreshKeepsWhatLaterStepsHeld) {
    const QUuid item = file("1@x", "Acme", "Engineer");
    const QUuid field = applications.addField("Notes", ItemFieldKind::text, TrackerInfo::internshipsID());
    // This value is loaded by the select below and must outlive the failed refresh.
    applications.setFieldValue("kept", field, item);
    run(model->select(item));
    ASSERT_EQ(model->fields().size(), 1u);
    const auto links = model->links();

    // Changed in the store so that a value read too far would show as "new".
    applications.setFieldValue("new", field, item);
    file("2@x", "Beta", "Analyst");
    auto refreshing = model->refresh();
    runCalls(3);  // trackers, items, stages
    // Three calls are done, so the failure strikes the fourth. The items were applied by then,
    // hence two groups, while values, links and emails stay as they were.
    applications.failNext(OrganizerError(OrganizerError::Case::notFound));
    settle();
    EXPECT_TRUE(model->failed());
    EXPECT_EQ(model->groups().size(), 2u);                        // applied before the failure
    EXPECT_EQ(model->values().value(item).value(field), "kept");  // not reached
    EXPECT_EQ(model->links(), links);
    EXPECT_EQ(model->emails().size(), 1u);

    // The failure was used up, so this refresh runs to its end, clears failed() and brings the new
    // value.
    run(model->refresh());
    EXPECT_FALSE(model->failed());
    EXPECT_EQ(model->values().value(item).value(field), "new");
}

TEST_F(ModelTest, EqualDataNotifiesOnlyPeopleAndApproverEntries) {
    const QUuid deals = applications.addTracker("Deals");
    const StageRef lead = applications.addStage("Lead", deals);
    // Sharing the tracker, guarding its stage and giving a context below let the refresh load an
    // approver entry; without one, the count of two signals at the end could not come about.
    applications.share(deals, QStringLiteral("team"));
    approvals.addStage(*lead.customID());
    model->approvalContext = [](const QString&) {
        return std::optional<ApprovalContext>(ApprovalContext{"me", {{"me", "me@x.com", "owner"}}});
    };
    applications.importItems({{"Initech", "Deal", std::nullopt, std::nullopt}}, deals, "Item");
    model->setTrackerID(deals);
    run(model->refresh());
    // Selecting an item makes the next refresh reload its details as well, so their signals are
    // tested too.
    run(model->select(model->unfiltered()[0].id));

    std::vector<std::unique_ptr<QSignalSpy>> quiet;
    // The signals can share one list because they have the same type; the index in a failure
    // message is the position here.
    for (auto signal : {&InternshipsModel::trackersChanged, &InternshipsModel::trackerIDChanged,
                        &InternshipsModel::groupsChanged, &InternshipsModel::unfilteredChanged,
                        &InternshipsModel::selectedChanged, &InternshipsModel::emailsChanged,
                        &InternshipsModel::checklistChanged, &InternshipsModel::historyChanged,
                        &InternshipsModel::fieldsChanged, &InternshipsModel::valuesChanged,
                        &InternshipsModel::stagesChanged, &InternshipsModel::linksChanged,
                        &InternshipsModel::reachedChanged, &InternshipsModel::failedChanged})
        quiet.push_back(std::make_unique<QSignalSpy>(model.get(), signal));
    // Watched apart from the others because these two are sent again even when the data is equal.
    QSignalSpy people(model.get(), &InternshipsModel::peopleChanged);
    QSignalSpy approvers(model.get(), &InternshipsModel::stageApproversChanged);
    run(model->refresh());
    for (std::size_t i = 0; i < quiet.size(); ++i) EXPECT_EQ(quiet[i]->count(), 0) << "signal " << i;
    EXPECT_EQ(people.count(), 1);
    EXPECT_EQ(approvers.count(), 2);  // emptied, then the one entry added
}

}  // namespace
}  // namespace vantel::test
