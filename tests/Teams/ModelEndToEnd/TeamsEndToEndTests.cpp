// Two computers, each with its own folder, keychain, client, teams model and Teams page,
// against one real team server stand-in on loopback: a team is made, a colleague invited,
// joined and handed the key, then removed; what is shared afterwards stays closed to them.
#include "Doubles/ManualTimers.h"
#include "ScriptedTeamsServer.h"
#include "TeamComputer.h"
#include "TeamSim/ServerUnderTest.h"

#include <QMenu>
#include <QTest>

namespace vantel {
namespace {

using test::buttonIn;
using test::settles;
using Computer = test::TeamComputer;

TEST(TeamsEndToEnd, MakeInviteJoinHandOverAndRemove) {
    test::ServerUnderTest server;
    Computer a(server.base, QStringLiteral("ann@example.com"), server.caFile);
    Computer b(server.base, QStringLiteral("bo@example.com"), server.caFile);
    const auto mailed = [&](const QString& address) { return server.code(address); };
    a.signIn(mailed);
    b.signIn(mailed);

    // A makes "Design": its recovery key shows once.
    a.prompts.answers = {QStringLiteral("Design")};
    buttonIn(a.page.get(), "New Team…")->click();
    ASSERT_TRUE(settles([&] { return a.page->recoveryDialog() && a.idle(); }));
    ASSERT_EQ(a.model->problem(), std::nullopt);
    buttonIn(a.page->recoveryDialog(), "I've Saved It")->click();
    ASSERT_EQ(a.model->teamRows().size(), 1u);
    const QString team = a.model->teamRows()[0].id;
    ASSERT_TRUE(a.row("Design"));

    // A invites B and passes the code on by hand.
    a.prompts.answers = {QStringLiteral("bo@example.com")};
    buttonIn(a.row("Design"), "Invite…")->click();
    ASSERT_TRUE(settles([&] { return a.page->inviteCodeDialog() != nullptr; }));
    const QString code = a.model->inviteCodeToShow()->code;
    buttonIn(a.page->inviteCodeDialog(), "Done")->click();

    // B joins with the code; A's refresh hands the key over; B's row reads "Member".
    b.refresh();
    ASSERT_TRUE(buttonIn(b.page.get(), "Join…"));
    b.prompts.answers = {code.toLower()};
    buttonIn(b.page.get(), "Join…")->click();
    ASSERT_TRUE(settles([&] { return b.idle() && b.model->teamRows().size() == 1; }));
    ASSERT_EQ(b.model->problem(), std::nullopt);
    EXPECT_FALSE(b.model->teamRows()[0].hasKey);
    a.refresh();
    b.refresh();
    ASSERT_TRUE(b.row("Design"));
    EXPECT_EQ(b.row("Design")->detailLabel()->text(), "Member");

    // The members sheet lists both, and the owner sees who made and who joined.
    buttonIn(a.row("Design"), "Members…")->click();
    ASSERT_TRUE(a.page->membersDialog());
    ASSERT_TRUE(settles([&] {
        const auto activity = a.model->activity().find(team);
        return a.idle() && a.model->members(team) && a.model->members(team)->size() == 2 &&
               activity != a.model->activity().end() && activity->second.size() >= 2;
    }));
    QStringList sentences;
    for (const RemoteEvent& event : a.model->activity().at(team)) sentences << TeamsModel::sentence(event);
    EXPECT_TRUE(sentences.contains("ann@example.com made the team.")) << sentences.join(" | ").toStdString();
    EXPECT_TRUE(sentences.contains("bo@example.com joined.")) << sentences.join(" | ").toStdString();
    const TeamKey bosKey = b.model->keys(team)->all->at(1).clone();

    // A removes B: the key moves to generation 2 with a new recovery key; B's team goes.
    QPushButton* remove = nullptr;
    for (QWidget* row : a.page->membersDialog()->findChildren<QWidget*>(QStringLiteral("memberRow")))
        if (buttonIn(row, "Remove")) remove = buttonIn(row, "Remove");
    ASSERT_TRUE(remove);
    remove->click();
    ASSERT_TRUE(
        settles([&] { return a.idle() && a.model->keys(team) && a.model->keys(team)->current == 2; }));
    EXPECT_EQ(a.model->problem(), std::nullopt);
    EXPECT_TRUE(settles([&] { return a.page->recoveryDialog() != nullptr; }));
    b.refresh();
    EXPECT_TRUE(b.model->teamRows().empty());
    EXPECT_FALSE(b.row("Design"));

    // A shares a tracker afterwards: B's key does not open what the server keeps.
    const QString tracker = a.mac.addTracker(QStringLiteral("Hiring"));
    a.mac.addStage(tracker, QStringLiteral("Applied"), 0);
    ASSERT_TRUE(QCoro::waitFor(a.sync->share(QUuid::fromString(tracker), team)));
    EXPECT_EQ(a.sync->lastProblem(), std::nullopt);
    // What the server keeps of the team, as any member's computer reads it.
    const ChangePage kept = QCoro::waitFor(a.client->pull(team, 0));
    ASSERT_FALSE(kept.changes.empty());
    for (const RemoteChange& change : kept.changes) {
        EXPECT_TRUE(TeamsCrypto::open(change.sealed, a.model->keys(team)->all->at(2)));
        EXPECT_FALSE(TeamsCrypto::open(change.sealed, bosKey));
        EXPECT_EQ(change.generation, 2);
    }
}

// Signing out while a pass waits on the server drops the model's keys; the pass goes on
// with its own copy.
TEST(TeamsSyncPass, KeepsItsOwnKeysWhenTheAccountSignsOutMeanwhile) {
    auto server = std::make_shared<test::ScriptedTeamsServer>();
    server->signedIn = TeamsSession{QStringLiteral("token"), QStringLiteral("acc-me"),
                                    QStringLiteral("dev-me"), QStringLiteral("me@example.com")};
    auto keychain = std::make_shared<InMemoryKeychain>();
    InMemoryDefaults defaults;
    TeamsModel model(server, keychain, defaults, QStringLiteral("help@x.example"));
    TeamKey key = TeamsCrypto::newTeamKey();
    RemoteTeam team;
    team.id = QStringLiteral("t1");
    team.role = QStringLiteral("member");
    team.generation = 1;
    team.nameSealed = TeamsCrypto::seal(QStringLiteral("Design"), key);
    team.wraps = {{1, TeamsCrypto::wrap(key, DeviceKey::loadOrCreate(*keychain).publicKeyText())}};
    const auto invite = TeamsCrypto::newInvite(team.id, QStringLiteral("me@example.com"), key);
    team.invite = invite.sealed;
    server->teamList = {team};
    server->memberLists[team.id] = {
        {QStringLiteral("acc-me"), QStringLiteral("me@example.com"), team.role, {}}};
    QCoro::waitFor(model.enterInviteCode(invite.code, team.id));
    ASSERT_TRUE(model.keys(team.id));

    test::SharingMac mac;
    mac.addTracker(QStringLiteral("Hiring"), team.id);
    InMemoryDefaults syncDefaults;
    ManualTimers timers;
    TeamSync sync({&model, server, std::make_shared<test::InlineCaller>(*mac.store), &syncDefaults, &timers,
                   QStringLiteral("help@x.example")});
    RemoteChange change;
    change.seq = 1;
    change.deviceId = QStringLiteral("dev-other");
    change.generation = 1;
    change.sealed = TeamsCrypto::seal(QStringLiteral("{}"), key);
    server->pages = {ChangePage{{change}, false}};
    server->whilePulling = [&model] { [[maybe_unused]] auto out = model.signOut(); };
    QCoro::waitFor(sync.syncNow());
    EXPECT_EQ(model.state(), TeamsModel::State::signedOut());
    EXPECT_FALSE(model.keys(team.id));
    EXPECT_EQ(server->count("pull"), 1)
        << server->calls.join(", ").toStdString() << " / " << sync.lastProblem().value_or("").toStdString();
}

}  // namespace
}  // namespace vantel
