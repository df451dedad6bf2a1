// Shared-tracker sync between two computers: each its own store and client, one real
// team server stand-in between them, the teams model replaced by a small fake.
#include "Appearance/Announcements/Announcer.h"
#include "AwaitTask.h"
#include "Doubles/InMemoryDefaults.h"
#include "Doubles/InMemoryKeychain.h"
#include "Doubles/ManualTimers.h"
#include "Home/Model/HomeModel.h"
#include "Home/Sidebar/HomeViewSettings.h"
#include "Home/Views/TodayView.h"
#include "InlineStoreCaller.h"
#include "SharingFixture.h"
#include "TeamSim/ServerUnderTest.h"
#include "TeamSync/TeamSync.h"
#include "Teams/TeamsClient.h"
#include "Tracker/InternshipsModel.h"
#include "WaitUntil.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <nlohmann/json.hpp>

namespace vantel {
namespace {

using test::await;
using test::custom;
using test::InlineCaller;
using test::SharingMac;
using test::uuid;
using test::waitUntil;

// Drives two complete sync stacks in turn and checks what each store, approval list and notifier
// holds afterwards. A change starts in one store, waits in that computer's sync_outbox, is pushed
// by its own pass and reaches the other store on the other computer's next pass. The two sides
// share only the server and the team key, so the order of the awaited passes decides what each has
// seen. The fixture signs both in, then creates the team, joins the second member and registers
// its key before a test body runs. The fakes let a test change permission, team state and key
// generation between passes.
class FakeNotifier final : public ReminderNotifying {
public:
    bool permitted = true;
    // Filled by show() whatever the value of permitted, so an empty list proves that show() was
    // not called at all.
    std::vector<ReminderNotificationText> shown;
    QCoro::Task<bool> show(ReminderNotificationText text) override {
        shown.push_back(std::move(text));
        co_return true;
    }
    QCoro::Task<bool> allowed() override { co_return permitted; }
};

// The teams model as the sync reads it: the server's teams and members, and keys the
// test hands out.
class FakeTeams final : public TeamMembership {
public:
    // The client is kept by reference and must outlive this object. Computer declares it earlier
    // for that reason.
    explicit FakeTeams(const TeamsClient& client) : client_(client) {}
    bool turnedOff = false;
    // keys() hands out a pointer to this map, not a copy, so it has to stay alive and unchanged
    // while a pass is using it.
    TeamKeys keysByGeneration;
    // Generation that keys() looks up. Setting it to 2 while the map holds only 1 plays a computer
    // that has not received the newer key.
    std::int64_t current = 1;

    bool isTurnedOff() const override { return turnedOff; }
    // Answers false when the request throws. The old rows are cleared only after the reply has
    // arrived, so a failed refresh leaves them in place.
    QCoro::Task<bool> refresh() override {
        try {
            // The task is a named local, so it lives in the coroutine frame until its reply has
            // been read.
            auto pending = client_.teams();
            const auto teams = co_await pending;
            rows_.clear();
            for (const RemoteTeam& team : teams)
                rows_.push_back({team.id, "Team", team.role, true, std::nullopt});
            co_return true;
        } catch (...) {
            co_return false;
        }
    }
    std::vector<TeamRow> teams() const override { return rows_; }
    // The team argument is ignored: one set of keys serves whichever team is asked for. Without a
    // key for the current generation the answer is nullopt.
    std::optional<Keys> keys(const QString&) const override {
        if (!keysByGeneration.count(current)) return std::nullopt;
        return Keys{current, &keysByGeneration, {}};
    }
    // The name is a reference that is read again after the await, so the caller must keep the
    // string alive until the task ends.
    QCoro::Task<void> loadMembers(const QString& team) override {
        try {
            auto pending = client_.members(team);
            // The right side is evaluated first, so a request that throws adds no entry and leaves
            // an earlier list as it was.
            members_[team] = co_await pending;
        } catch (...) {
        }
    }
    // Nullopt means that no list was ever loaded for the team, which differs from a loaded list
    // with nobody in it.
    std::optional<std::vector<RemoteMember>> members(const QString& team) const override {
        const auto found = members_.find(team);
        if (found == members_.end()) return std::nullopt;
        return found->second;
    }

private:
    const TeamsClient& client_;
    std::vector<TeamRow> rows_;
    std::map<QString, std::vector<RemoteMember>> members_;
};

// Member order matters here. The client is built from the keychain, the teams from the client and
// the caller from the store in mac, so each must be declared after what it uses.
struct Computer {
    Computer(test::ServerUnderTest& server, const QString& email, const TeamKey& key)
        : client({server.base,
                  keychain,
                  {},
                  TeamsClient::defaultReplyLimit,
                  {},
                  std::chrono::seconds(15),
                  server.caFile}),
          teams(client),
          caller(std::make_shared<InlineCaller>(*mac.store)),
          notifier(std::make_shared<FakeNotifier>()) {
        // Each computer gets its own clone of the same key under generation 1, the generation
        // FakeTeams starts with, so either side can open what the other seals.
        teams.keysByGeneration.emplace(1, key.clone());
        // The code is asked for first, because the sign-in on the next line reads it back from the
        // server.
        await(client.requestCode(email));
        session = await(client.signIn(email, server.code(email), QStringLiteral("a2V5")));
        // The client is a plain member, so the shared_ptr given to the sync has a deleter that
        // does nothing. An ordinary one would delete a member.
        sync = std::make_unique<TeamSync>(TeamSync::Collaborators{
            &teams, std::shared_ptr<const TeamsServing>(&client, [](const TeamsServing*) {}), caller,
            &defaults, &timers, QStringLiteral("help@vantel.example")});
        sync->setNotifier(notifier);
    }

    SharingMac mac;
    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    TeamsClient client;
    FakeTeams teams;
    std::shared_ptr<InlineCaller> caller;
    std::shared_ptr<FakeNotifier> notifier;
    InMemoryDefaults defaults;
    ManualTimers timers;
    TeamsSession session;
    // Declared last and so destroyed first, while the teams, defaults and timers it holds raw
    // pointers to still exist.
    std::unique_ptr<TeamSync> sync;
};

// The server and the key are declared before the two computers, whose constructors already sign in
// against that server and clone that key.
class TeamSyncEndToEnd : public ::testing::Test {
protected:
    test::ServerUnderTest server;
    TeamKey key = TeamsCrypto::newTeamKey();
    QString bo = server.address(QStringLiteral("bo"));
    Computer a{server, server.address(QStringLiteral("ann")), key};
    Computer b{server, bo, key};
    QString team;

    void SetUp() override {
        team = await(a.client.createTeam(QStringLiteral("bmFtZQ=="), QStringLiteral("d3JhcA==")));
        await(a.client.invite(bo, team, std::nullopt));
        const auto invites = await(b.client.invites());
        // A fatal failure here also keeps the test body from running, and it guards the index on
        // the next line.
        ASSERT_EQ(invites.size(), 1u);
        await(b.client.accept(invites[0].id));
        // As A's computer would: only a computer given the key may push.
        await(a.client.putKey(team, b.session.deviceID, 1, QStringLiteral("d3JhcA==")));
    }
};

TEST_F(TeamSyncEndToEnd, ASharedTrackerItsMovesAndAnApprovalTravel) {
    const QString tracker = a.mac.addTracker("Hiring");
    const QString applied = a.mac.addStage(tracker, "Applied", 0);
    const QString offer = a.mac.addStage(tracker, "Offer", 1);
    const QString acme = a.mac.addItem(tracker, "Acme", "Engineer", custom(applied));
    // Makes Offer a guarded stage with A as its approver. That is why B's later move comes back as
    // requested and does not take effect at once.
    a.mac.store->setApprovers(uuid(offer), QStringList{a.session.accountID});

    EXPECT_TRUE(await(a.sync->share(uuid(tracker), team)));
    EXPECT_EQ(a.sync->lastProblem(), std::nullopt);
    // An empty queue shows that share() ran a pass and sent the tracker, beyond just marking it.
    EXPECT_EQ(a.mac.count("sync_outbox"), 0);

    await(b.sync->syncNow());
    EXPECT_EQ(b.sync->lastProblem(), std::nullopt);
    EXPECT_EQ(b.mac.itemColumn(acme, "company_name"), "Acme");
    EXPECT_EQ(b.mac.text("SELECT team_id FROM trackers WHERE id = ?", {tracker}), team);

    // A's edit reaches B on B's next pass.
    a.mac.db().run("UPDATE applications SET role = 'Lead engineer' WHERE id = ?", {acme});
    // A has to push before B pulls. With these two lines swapped, B would still read the old role.
    await(a.sync->syncNow());
    await(b.sync->syncNow());
    EXPECT_EQ(b.mac.itemColumn(acme, "role"), "Lead engineer");

    // B asks to move the item into the guarded stage: it waits for A, who is told once.
    const TeamRoles roles{{a.session.accountID}, {a.session.accountID, b.session.accountID}};
    EXPECT_EQ(
        b.mac.store->requestStage(uuid(acme), StageRef::custom(uuid(offer)), b.session.accountID, roles),
        StageMove::requested);
    // The request is in B's store only, so B pushes it first and A then finds it.
    await(b.sync->syncNow());
    await(a.sync->syncNow());
    ASSERT_EQ(a.sync->waiting().size(), 1u);
    EXPECT_EQ(a.sync->waiting()[0].requestedBy, b.session.accountID);
    ASSERT_EQ(a.notifier->shown.size(), 1u);
    EXPECT_EQ(a.notifier->shown[0].title, "Approval needed in Hiring");
    // The text carries the role as edited above, not the one the item was created with.
    EXPECT_EQ(a.notifier->shown[0].body, "Acme · Lead engineer: moving to Offer");
    EXPECT_EQ(a.sync->name(b.session.accountID), bo);
    await(a.sync->syncNow());
    EXPECT_EQ(a.notifier->shown.size(), 1u);  // not announced twice
    // The request is remembered once in the defaults. This record, kept between passes, is what
    // the second pass is checked against.
    EXPECT_EQ(a.defaults.stringArray(TeamSync::toldKey)->size(), 1);

    // A approves; B sees the decision.
    a.mac.store->decide(uuid(acme), true, std::nullopt, a.session.accountID, roles);
    // Same rule in the other direction: the decision leaves A's store first, then B's pass brings
    // it in.
    await(a.sync->syncNow());
    await(b.sync->syncNow());
    EXPECT_EQ(b.mac.itemColumn(acme, "stage"), custom(offer));
    EXPECT_EQ(b.mac.itemColumn(acme, "decision"), "approved");
    EXPECT_TRUE(a.sync->waiting().empty());
}

// The request is recorded as told even though nothing was shown, so switching notifications on
// later does not bring up old requests.
TEST_F(TeamSyncEndToEnd, AnApprovalSeenWhileNotificationsAreOffIsNeverAnnounced) {
    const QString tracker = a.mac.addTracker("Hiring");
    const QString applied = a.mac.addStage(tracker, "Applied", 0);
    const QString offer = a.mac.addStage(tracker, "Offer", 1);
    const QString acme = a.mac.addItem(tracker, "Acme", "Engineer", custom(applied));
    a.mac.store->setApprovers(uuid(offer), QStringList{a.session.accountID});
    ASSERT_TRUE(await(a.sync->share(uuid(tracker), team)));
    await(b.sync->syncNow());
    const TeamRoles roles{{a.session.accountID}, {a.session.accountID, b.session.accountID}};
    ASSERT_EQ(
        b.mac.store->requestStage(uuid(acme), StageRef::custom(uuid(offer)), b.session.accountID, roles),
        StageMove::requested);
    await(b.sync->syncNow());

    a.notifier->permitted = false;
    await(a.sync->syncNow());
    EXPECT_EQ(a.sync->waiting().size(), 1u);
    // One entry although show() was not called: being seen is enough to count as told.
    EXPECT_EQ(a.defaults.stringArray(TeamSync::toldKey)->size(), 1);
    a.notifier->permitted = true;
    // The request is still waiting in this pass and permission is back, so only the told record
    // can hold the notification back.
    await(a.sync->syncNow());
    EXPECT_TRUE(a.notifier->shown.empty());
}

// B is a real member and seals with the right team key, so neither membership nor decryption can
// be the cause of the refusal. Only the author inside the sealed text is wrong.
TEST_F(TeamSyncEndToEnd, AChangeWhoseSealedAuthorIsNotThePusherIsRefused) {
    const QString tracker = a.mac.addTracker("Hiring");
    const QString applied = a.mac.addStage(tracker, "Applied", 0);
    const QString acme = a.mac.addItem(tracker, "Acme", "Engineer", custom(applied));
    ASSERT_TRUE(await(a.sync->share(uuid(tracker), team)));
    await(b.sync->syncNow());
    // Shows that the item had reached B before the forged change names it.
    ASSERT_EQ(b.mac.itemColumn(acme, "role"), "Engineer");

    // B's computer pushes a change that claims to be A's.
    SyncOp forged;
    forged.tracker = tracker;
    forged.kind = QStringLiteral("item");
    forged.id = acme;
    forged.parent = tracker;
    forged.values = {{QStringLiteral("role"), QStringLiteral("Forged")}};
    const QString text =
        QString::fromUtf8(TeamSync::payload(forged, {a.session.accountID, a.session.deviceID, team, 1}));
    // Goes straight through B's client, past B's sync, which would have written B as the author.
    await(b.client.push(team, {{1, TeamsCrypto::seal(text, key)}}, QString(64, 'f')));

    await(a.sync->syncNow());
    EXPECT_EQ(a.mac.itemColumn(acme, "role"), "Engineer");
    // A refused change is counted and does not become a problem, so the pass itself still ends
    // well.
    EXPECT_EQ(a.sync->refusedChanges(), 1);
    EXPECT_EQ(a.sync->lastProblem(), std::nullopt);
}

// The steps build on each other: the queue filled by the first share stays full through the pass
// without a key and is emptied only by the timed pass.
TEST_F(TeamSyncEndToEnd, PassesThatDoNothing) {
    const QString tracker = a.mac.addTracker("Hiring");
    a.mac.addStage(tracker, "Applied", 0);

    // Teams turned off: sharing still marks and queues, answers true, sends nothing.
    a.teams.turnedOff = true;
    EXPECT_TRUE(await(a.sync->share(uuid(tracker), team)));
    EXPECT_GT(a.mac.count("sync_outbox"), 0);
    EXPECT_EQ(a.mac.text("SELECT team_id FROM trackers WHERE id = ?", {tracker}), team);
    a.teams.turnedOff = false;

    // A key this computer lacks: nothing is pushed, nothing is lost.
    a.teams.current = 2;
    await(a.sync->syncNow());
    EXPECT_GT(a.mac.count("sync_outbox"), 0);
    // Back to the generation this computer holds, otherwise the timed pass below could not send
    // either.
    a.teams.current = 1;

    // Timers: 2 s after a local write, a pass sends the queue.
    a.sync->noteLocalWrite();
    // The clock moves by hand: 1999 ms leaves the queue untouched and 1 ms more completes the 2000
    // ms, which pins the delay from both sides.
    a.timers.advance(std::chrono::milliseconds(1999));
    EXPECT_GT(a.mac.count("sync_outbox"), 0);
    a.timers.advance(std::chrono::milliseconds(1));
    // Until the timed pass has ended, so that it cannot meet the sign-out below.
    EXPECT_TRUE(waitUntil([&] { return a.mac.count("sync_outbox") == 0 && !a.sync->isSyncing(); }));
    EXPECT_FALSE(a.sync->isSyncing());

    // Sharing a tracker that is not a custom one fails with its sentence.
    EXPECT_FALSE(await(a.sync->share(QUuid::createUuid(), team)));
    EXPECT_EQ(a.sync->lastProblem(), "Vantel couldn't share that tracker.");

    // Signed out: a pass does nothing and keeps the last problem.
    await(a.client.signOut());
    // The client is signed out but the sync object still exists, so the problem from the failed
    // share must survive this pass unchanged.
    await(a.sync->syncNow());
    EXPECT_EQ(a.sync->lastProblem(), "Vantel couldn't share that tracker.");
}

// Today's approvals block over the engine: a teammate's request shows, with who asked,
// and leaves the page once decided.
TEST_F(TeamSyncEndToEnd, TodayShowsTheApprovalsTheSyncFinds) {
    const QString tracker = a.mac.addTracker("Hiring");
    const QString applied = a.mac.addStage(tracker, "Applied", 0);
    const QString offer = a.mac.addStage(tracker, "Offer", 1);
    const QString acme = a.mac.addItem(tracker, "Acme", "Engineer", custom(applied));
    a.mac.store->setApprovers(uuid(offer), QStringList{a.session.accountID});
    ASSERT_TRUE(await(a.sync->share(uuid(tracker), team)));
    await(b.sync->syncNow());

    HomeModel home(nullptr, Announcer::silent());
    InternshipsModel trackers(nullptr);
    InMemoryDefaults scene;
    HomeViewSettings settings(scene);
    TodayView today(home, trackers, settings, Clock::system(), TodayView::Approvals::of(a.sync.get()));
    // Rows are joined with a line break, so a phrase cannot match by running from the end of one
    // row into the next.
    const auto shows = [&](const QString& text) { return today.rowTexts().join(u'\n').contains(text); };
    // Checked before the request exists, so the block appearing later can only come from it.
    EXPECT_FALSE(shows("WAITING FOR YOUR APPROVAL"));

    const TeamRoles roles{{a.session.accountID}, {a.session.accountID, b.session.accountID}};
    ASSERT_EQ(
        b.mac.store->requestStage(uuid(acme), StageRef::custom(uuid(offer)), b.session.accountID, roles),
        StageMove::requested);
    await(b.sync->syncNow());
    await(a.sync->syncNow());
    // The page may catch up after the pass has ended, so the event loop is turned until the
    // heading is there.
    ASSERT_TRUE(waitUntil([&] { return shows("WAITING FOR YOUR APPROVAL"); }));
    EXPECT_TRUE(shows("Acme · Engineer"));
    EXPECT_TRUE(shows("Move to Offer, asked by " + bo));
    // One key for one request, although the heading adds text of its own.
    EXPECT_EQ(today.rowKeys().size(), 1);

    a.mac.store->decide(uuid(acme), true, std::nullopt, a.session.accountID, roles);
    await(a.sync->syncNow());
    ASSERT_TRUE(waitUntil([&] { return !shows("WAITING FOR YOUR APPROVAL"); }));
    EXPECT_TRUE(today.rowKeys().isEmpty());
}

}  // namespace
}  // namespace vantel
