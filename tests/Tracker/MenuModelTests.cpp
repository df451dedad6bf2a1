// The tracker menu model: what it offers for the shown email, the generation rule, and
// filing the email into an item or a new one.
#include "ModelFixture.h"
#include "Tracker/TrackerMenuModel.h"

namespace vantel::test {
namespace {

using namespace std::chrono_literals;

// Drives the tracker menu model against the test store through a queue of store calls, which lets
// a test stop a load halfway. Showing an email loads the targets and the current item; the add and
// duplicate calls then work on that email or those targets. Tests that need overlap start several
// operations first, advance them with runCalls and finish them with settle. The change hook counts
// its calls and notes how many targets were loaded at that moment.
class MenuModelTest : public ModelTest {
protected:
    MenuModelTest() {
        auto owned = std::make_unique<QueuedStoreCaller>(applications, nullptr);
        // The plain pointer has to be taken before the move below, which hands ownership to the
        // model. It is valid only as long as that model keeps the caller.
        caller = owned.get();
        menu = std::make_unique<TrackerMenuModel>(std::move(owned), clock);
        menu->didChange = [this] {
            ++changes;
            // Taken inside the hook because a check after the action could not tell whether the
            // list was filled before or after the hook ran.
            targetsAtChange = menu->targets().size();
        };
    }

    // The account is the same one the tests use when they ask the store for an email directly, so
    // both sides mean the same message.
    static ResolvedIdentity rfc(const QString& id) {
        return {MessageIdentity::rfc(QStringLiteral("acct"), id), std::nullopt};
    }
    static CompanyIdentity acme() {
        return {QStringLiteral("acme.com"), QStringLiteral("Acme"), QStringLiteral("acme.com")};
    }
    // Runs the load to its end, so the menu can be read right after. Tests of overlapping loads
    // call show themselves instead.
    void showEmail(const QString& id, std::optional<CompanyIdentity> company = acme()) {
        run(menu->show(rfc(id), MessageLabel{QStringLiteral("Hello"), std::nullopt, std::nullopt}, company));
    }
    QStringList trackerNames() const {
        QStringList names;
        for (const auto& target : menu->targets()) names << target.tracker.name;
        return names;
    }
    // Uses at(), which throws for a missing target, so a load that came back empty fails the test
    // instead of reading out of bounds.
    QStringList itemRoles(std::size_t target = 0) const {
        QStringList roles;
        for (const auto& item : menu->targets().at(target).items) roles << item.role;
        return roles;
    }

    std::unique_ptr<TrackerMenuModel> menu;
    int changes = 0;
    std::size_t targetsAtChange = 0;
};

TEST_F(MenuModelTest, StartsEmptyAndAnEmailWithoutAMessageIDLoadsNothing) {
    EXPECT_TRUE(menu->targets().empty());
    EXPECT_FALSE(menu->currentItem());
    EXPECT_FALSE(menu->company());
    EXPECT_EQ(menu->generation(), 0);
    EXPECT_EQ(menu->menuTitle(), "Add to Tracker");

    // An email with only a fingerprint is handled like no email at all: it cannot be filed, though
    // the detected company is still kept.
    const std::vector<std::optional<ResolvedIdentity>> unfileable{
        std::nullopt, ResolvedIdentity{MessageIdentity::fingerprint("acct", "digest"), std::nullopt}};
    for (const auto& identity : unfileable) {
        const int before = applications.calls();
        run(menu->show(identity, {}, acme()));
        EXPECT_TRUE(menu->targets().empty());
        EXPECT_FALSE(menu->currentItem());
        EXPECT_EQ(menu->company(), acme());
        EXPECT_FALSE(menu->canFile());
        // The call count is compared before the add attempts, so it covers the load alone.
        EXPECT_EQ(applications.calls(), before) << "no store call";
        EXPECT_FALSE(run(menu->add(QUuid::createUuid())));
        EXPECT_FALSE(run(menu->addNew(TrackerInfo::internshipsID(), "Engineer", "Acme")));
    }
    // The hook belongs to successful filing; neither a load nor a refused action calls it.
    EXPECT_EQ(changes, 0);
}

TEST_F(MenuModelTest, EveryTrackerIsATargetWithTheCompanysOpenItems) {
    const QUuid deals = applications.addTracker("Deals");
    applications.addStage("Lead", deals);
    const QUuid empty = applications.addTracker("Empty");
    applications.newApplication(deals, "acme.com", "Acme", "Deal", {});
    // Of the four items filed here only this one qualifies for Acme: Analyst has been quiet one
    // second too long, Designer belongs to another company and Manager has reached offer.
    const QUuid open = file("open@x", "Acme", "Engineer", ago(30 * 24h));
    file("quiet@x", "Acme", "Analyst", ago(30 * 24h + 1s));
    file("other@x", "Initech", "Designer", ago(1h));
    file("offer@x", "Acme", "Manager", ago(1h), ApplicationStage::offer);

    showEmail("other@x");
    EXPECT_EQ(trackerNames(), (QStringList{"Applications", "Deals", "Empty"}));
    EXPECT_TRUE(menu->targets()[0].tracker.isInternships);
    EXPECT_EQ(itemRoles(0), QStringList{"Engineer"}) << "30 days is still open, a second more is done";
    EXPECT_EQ(menu->targets()[0].items[0].id, open);
    EXPECT_TRUE(menu->targets()[1].hasStages);
    EXPECT_EQ(itemRoles(1), QStringList{"Deal"}) << "keyed by the detected company";
    EXPECT_FALSE(menu->targets()[2].hasStages);
    ASSERT_TRUE(menu->currentItem()) << "the current item, whatever its company";
    EXPECT_EQ(menu->currentItem()->role, "Designer");
    EXPECT_EQ(menu->menuTitle(), "Move to Tracker");
    EXPECT_FALSE(run(menu->addNew(empty, "New", "Acme"))) << "no stages, nothing written";

    // Without a company there is nothing to match items against, yet the trackers and their stage
    // flags still load, so an email can be filed as a new item.
    showEmail("other@x", std::nullopt);
    ASSERT_EQ(menu->targets().size(), 3u);
    for (const auto& target : menu->targets()) EXPECT_TRUE(target.items.empty());
    EXPECT_TRUE(menu->targets()[1].hasStages);
}

TEST_F(MenuModelTest, AnEndingCustomStageHidesItsItemsUntilTheFlagIsCleared) {
    const QUuid deals = applications.addTracker("Deals");
    applications.addStage("Lead", deals);
    const StageRef won = applications.addStage("Won", deals);
    applications.newApplication(deals, "acme.com", "Acme", "Big deal", {});
    // Won is marked as ending before the first load, which shows that the flag affects only items
    // standing at that stage and not the whole tracker.
    applications.setStageEnds(won, true);
    showEmail("a@x");
    EXPECT_EQ(itemRoles(1), QStringList{"Big deal"}) << "it starts at the first stage";
    for (const auto& item : applications.applications(deals, false)) applications.setStage(item.id, won);
    // The menu holds what its last load read, so each change in the store needs another show
    // before it can be seen.
    showEmail("a@x");
    EXPECT_TRUE(itemRoles(1).isEmpty());
    applications.setStageEnds(won, false);
    showEmail("a@x");
    EXPECT_EQ(itemRoles(1), QStringList{"Big deal"});
}

// The list of open items leaves archived ones out, but the lookup of the email's own item does
// not, so the title still offers a move.
TEST_F(MenuModelTest, AnArchivedCurrentItemIsStillCurrent) {
    const QUuid item = file("a@x", "Acme", "Engineer", ago(1h));
    applications.archive(item);
    showEmail("a@x");
    EXPECT_TRUE(itemRoles().isEmpty());
    ASSERT_TRUE(menu->currentItem());
    EXPECT_EQ(menu->currentItem()->id, item);
    EXPECT_EQ(menu->menuTitle(), "Move to Tracker");
}

TEST_F(MenuModelTest, OnlyTheLatestOfOverlappingLoadsLands) {
    file("a@x", "Acme", "Engineer", ago(1h));
    auto first = menu->show(rfc("a@x"), {}, acme());
    // One store call is enough for the first load to have read the current item. When it resumes
    // it must notice that a newer load has begun and drop that result.
    runCalls(1);  // the first load is under way
    auto second = menu->show(rfc("b@x"), {}, std::nullopt);
    settle();
    EXPECT_FALSE(menu->currentItem()) << "the first load found a@x's item, but came too early";
    for (const auto& target : menu->targets()) EXPECT_TRUE(target.items.empty());
    EXPECT_FALSE(menu->company());

    // An earlier load also loses to a later one that stops at once.
    auto third = menu->show(rfc("a@x"), {}, acme());
    // This load needs no store call and clears the menu at once. The third load is still waiting
    // in the queue and must not fill the menu again when settle runs it.
    auto fourth = menu->show(std::nullopt, {}, std::nullopt);
    settle();
    EXPECT_TRUE(menu->targets().empty());
    EXPECT_FALSE(menu->currentItem());
}

TEST_F(MenuModelTest, AFailedStageReadEmptiesTheWholeList) {
    applications.addTracker("Deals");
    applications.addTracker("Clients");
    file("a@x", "Acme", "Engineer", ago(1h));
    showEmail("a@x", std::nullopt);
    // The list is full before the failing load starts, so the empty result below cannot be a
    // leftover from the beginning.
    ASSERT_EQ(menu->targets().size(), 3u);
    auto loading = menu->show(rfc("a@x"), {}, std::nullopt);
    runCalls(3);  // the current item, the trackers, the first tracker's stages
    // The failure hits the next store call, when one tracker's stages have already been read. A
    // partly read list must not be shown, and the current item found by the first call goes too.
    applications.failNext(OrganizerError(OrganizerError::Case::database));
    settle();
    EXPECT_TRUE(menu->targets().empty());
    EXPECT_FALSE(menu->currentItem());
}

TEST_F(MenuModelTest, ANewItemTakesTheDetectedCompanysKeyOnlyForItsExactName) {
    showEmail("a@x");
    // Surrounding spaces are trimmed before the comparison, so this equals the detected name and
    // takes its key acme.com. ACME below differs in case, so it gets a key built from the typed
    // name, name:acme.
    ASSERT_TRUE(run(menu->addNew(TrackerInfo::internshipsID(), "Engineer", "  Acme ")));
    showEmail("b@x");
    ASSERT_TRUE(run(menu->addNew(TrackerInfo::internshipsID(), "Analyst", "ACME")));
    QHash<QString, QString> keys;
    // Roles serve as hash keys here, which works because the two items have different ones.
    for (const auto& item : applications.applications(std::nullopt, true)) keys[item.role] = item.companyKey;
    EXPECT_EQ(keys.value("Engineer"), "acme.com");
    EXPECT_EQ(keys.value("Analyst"), "name:acme");
    EXPECT_EQ(changes, 2);
    ASSERT_TRUE(menu->currentItem());
    EXPECT_EQ(menu->currentItem()->role, "Analyst");
    EXPECT_FALSE(run(menu->addNew(TrackerInfo::internshipsID(), "Engineer", "   "))) << "no company";
    // A random id is not among the loaded targets, so the request is refused and the hook count
    // stays at 2.
    EXPECT_FALSE(run(menu->addNew(QUuid::createUuid(), "Engineer", "Acme"))) << "not a target";
    EXPECT_EQ(changes, 2);
}

TEST_F(MenuModelTest, DuplicateMatchesTheRoleKeyAndSkipsArchivedItems) {
    // The stored role has two spaces and capitals, the question below one space and none. Both
    // reduce to the same key, so the match ignores case and repeated spaces.
    const QUuid item = file("a@x", "Acme", "Software  Engineer", ago(1h));
    showEmail("b@x");
    const auto found = run(menu->duplicate(TrackerInfo::internshipsID(), "software engineer", "Acme"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, item);
    EXPECT_FALSE(run(menu->duplicate(TrackerInfo::internshipsID(), "software engineer", "Other")));

    applications.archive(item);
    EXPECT_FALSE(run(menu->duplicate(TrackerInfo::internshipsID(), "software engineer", "Acme")));

    const int before = applications.calls();
    // This role is answered with no match before the store is asked, as the unchanged call count
    // shows.
    EXPECT_FALSE(run(menu->duplicate(TrackerInfo::internshipsID(), "a@b", "Acme")));
    EXPECT_EQ(applications.calls(), before);

    applications.failNext(OrganizerError(OrganizerError::Case::database));
    // Unlike add, which turns a store error into false, duplicate passes it on, so callers must
    // handle the exception and not take it for no match.
    EXPECT_THROW(run(menu->duplicate(TrackerInfo::internshipsID(), "x", "Acme")), OrganizerError);
}

TEST_F(MenuModelTest, TheHookRunsOnceAfterTheReloadOfASuccessAndNeverAfterAFailure) {
    const QUuid item = file("a@x", "Acme", "Engineer", ago(1h));
    showEmail("b@x");
    // Filing b@x into the item that already holds a@x brings its email count to 2, and the reload
    // makes that item the current one.
    EXPECT_TRUE(run(menu->add(item)));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(targetsAtChange, 1u);
    ASSERT_TRUE(menu->currentItem());
    EXPECT_EQ(menu->currentItem()->id, item);
    EXPECT_EQ(stored(item)->emailCount, 2);

    // Three kinds of failure follow: an item that does not exist, a store error and an email the
    // store refuses. Each returns false and leaves the hook count at 1.
    EXPECT_FALSE(run(menu->add(QUuid::createUuid())));
    applications.failNext(OrganizerError(OrganizerError::Case::database));
    EXPECT_FALSE(run(menu->add(item)));
    run(menu->show(ResolvedIdentity{MessageIdentity::unscopedRFC(""), std::nullopt}, {}, std::nullopt));
    EXPECT_FALSE(run(menu->add(item))) << "the store refuses an empty Message-ID";
    EXPECT_EQ(changes, 1);
}

TEST_F(MenuModelTest, AnActionFilesTheEmailItTookAndEndsDescribingTheOneShownNow) {
    const QUuid item = file("a@x", "Acme", "Engineer", ago(1h));
    showEmail("b@x");
    // The email is fixed when add is called and not when its store call runs, so the show that
    // follows cannot redirect the filing to c@x.
    auto adding = menu->add(item);  // takes b@x
    auto showing = menu->show(rfc("c@x"), {}, std::nullopt);
    settle();
    EXPECT_EQ(stored(item)->emailCount, 2);
    EXPECT_EQ(applications.application(MessageIdentity::rfc("acct", "b@x"))->id, item);
    EXPECT_FALSE(applications.application(MessageIdentity::rfc("acct", "c@x")));
    // The reload after the filing describes the email shown by then. If it used the filed email,
    // b@x and its item would appear here.
    EXPECT_EQ(menu->identity(), rfc("c@x"));
    EXPECT_FALSE(menu->currentItem()) << "c@x is in no item";
    EXPECT_FALSE(menu->company());

    // An email given explicitly is filed whatever the model shows.
    TrackerMenuModel::Email d{rfc("d@x"), {}, acme()};
    EXPECT_TRUE(run(menu->add(item, d)));
    EXPECT_EQ(applications.application(MessageIdentity::rfc("acct", "d@x"))->id, item);
    // The model still shows c@x, which is in no item, so filing d@x leaves the current item empty.
    EXPECT_FALSE(menu->currentItem());
}

}  // namespace
}  // namespace vantel::test
