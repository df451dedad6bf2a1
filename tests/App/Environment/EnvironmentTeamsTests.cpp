// The environment's team sharing against the team server stand-in: the teams model over the
// team keychain, the sync over the organizer store, and the launch's hooks: who may approve
// in a shared tracker, and a deleted account unsharing every tracker here.
#include "App/Environment/AppEnvironment.h"
#include "App/Launch/TeamsHost.h"
#include "Doubles/InMemoryDefaults.h"
#include "Doubles/InMemoryKeychain.h"
#include "Support/Uuid.h"
#include "TeamSimServer.h"
#include "TeamSimService.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

namespace vantel {
namespace {

TEST(EnvironmentTeams, TheLaunchHooksTeamSharingIntoTrackersAndTheAccount) {
    test::TemporaryFolder folder;
    TeamSimService service{folder.file("teams.sqlite"), {}};
    TeamSimServer server{service, 0};
    AppEnvironment::LiveSetup setup;
    setup.databasePath = folder.file("Notes/vantel.sqlite");
    setup.defaults = std::make_shared<InMemoryDefaults>();
    setup.defaults->set(QString::fromLatin1(TeamsHost::settingKey),
                        QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
    setup.outlookKeychain = std::make_shared<InMemoryKeychain>();
    setup.teamsKeychain = std::make_shared<InMemoryKeychain>();
    setup.bridgePort = 0;
    setup.environment = {};
    auto environment = AppEnvironment::live(std::move(setup));
    ASSERT_TRUE(environment->teamSync());
    TeamsModel& teams = environment->teams();
    EXPECT_EQ(teams.state(), TeamsModel::State::signedOut());

    QCoro::waitFor(teams.requestCode(QStringLiteral("ann@example.com")));
    QCoro::waitFor(teams.signIn(QString::fromStdString(*service.lastCode("ann@example.com"))));
    ASSERT_EQ(teams.state(), TeamsModel::State::signedIn(QStringLiteral("ann@example.com")));
    ASSERT_TRUE(QCoro::waitFor(teams.createTeam(QStringLiteral("Design"))));
    const QString team = teams.teamRows().at(0).id;
    environment->launch(false);
    EXPECT_FALSE(environment->internships().approvalContext(team));  // no members loaded yet
    QCoro::waitFor(teams.loadMembers(team));
    const auto context = environment->internships().approvalContext(team);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->me, teams.session()->accountID);
    ASSERT_EQ(context->members.size(), 1u);
    EXPECT_EQ(context->members[0].email, "ann@example.com");
    EXPECT_EQ(context->members[0].role, "owner");
    EXPECT_TRUE(environment->updates().isTeamOwner());

    // A shared tracker goes back to being this computer's own when the account is deleted.
    const QString id = newUUIDString();
    const QUuid tracker = QUuid::fromString(id);
    auto made = environment->threads()->call([id](OrganizerStore& store) {
        store.database().run(
            QStringLiteral("INSERT INTO trackers (id, name, kind, sort_key, created_at) VALUES (?, "
                           "'Hiring', 'custom', 99, 0)"),
            {id});
    });
    made.waitForFinished();
    ASSERT_TRUE(QCoro::waitFor(environment->teamSync()->share(tracker, team)));
    const auto shared = [&] {
        auto listed =
            environment->threads()->call([](OrganizerStore& store) { return store.sharedTrackers(); });
        listed.waitForFinished();
        return listed.result().size();
    };
    ASSERT_EQ(shared(), 1u);
    ASSERT_TRUE(QCoro::waitFor(teams.deleteAccount()));
    EXPECT_EQ(shared(), 0u);
    // The launch's pass may still wait on the server; it ends before the environment goes.
    QDeadlineTimer deadline(30'000);
    while (environment->teamSync()->isSyncing() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(environment->teamSync()->isSyncing());
}

// What a sync pass committed reaches the open tracker pages as a local edit does: a
// tracker a teammate shared shows without a reopen.
TEST(EnvironmentTeams, TrackerPagesReadAgainWhenASyncPassChangedTheStore) {
    test::TemporaryFolder folder;
    AppEnvironment::LiveSetup setup;
    setup.databasePath = folder.file("Notes/vantel.sqlite");
    setup.defaults = std::make_shared<InMemoryDefaults>();
    setup.outlookKeychain = std::make_shared<InMemoryKeychain>();
    setup.teamsKeychain = std::make_shared<InMemoryKeychain>();
    setup.bridgePort = 0;
    setup.environment = {};
    auto environment = AppEnvironment::live(std::move(setup));
    ASSERT_TRUE(environment->teamSync());
    InternshipsModel& trackers = environment->internships();
    QCoro::waitFor(trackers.refresh());
    const QString id = newUUIDString();
    auto made = environment->threads()->call([id](OrganizerStore& store) {
        store.database().run(
            QStringLiteral("INSERT INTO trackers (id, name, kind, sort_key, created_at, team_id) "
                           "VALUES (?, 'Hiring', 'custom', 99, 0, 'team-1')"),
            {id});
    });
    made.waitForFinished();
    const auto listed = [&] {
        const auto& all = trackers.trackers();
        return std::any_of(all.begin(), all.end(),
                           [](const TrackerInfo& one) { return one.name == "Hiring"; });
    };
    QDeadlineTimer settle(1'000);
    while (!settle.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(listed());  // a write of no tracker page's own

    Q_EMIT environment->teamSync()->storeChanged();
    QDeadlineTimer deadline(10'000);
    while (!listed() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(listed());
}

}  // namespace
}  // namespace vantel
