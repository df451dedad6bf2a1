// Team sharing against the stand-in turned hostile, as a compromised server helped by a
// member who left would act: it mints the next key from the old one, replays and
// reorders the log, and passes on changes sealed without an author or that do not open.
// And a member removed and invited back receives the shared tracker whole again.
#include "Notes/Database/SQLiteDatabase.h"
#include "TeamComputer.h"
#include "TeamSimServer.h"

#include <nlohmann/json.hpp>

#include <mutex>

namespace vantel {
namespace {

using test::buttonIn;
using test::custom;
using test::settles;
using test::uuid;
using Computer = test::TeamComputer;
using Request = TeamSimService::Request;
using Reply = TeamSimService::Reply;

class TeamsAgainstAHostileServer : public ::testing::Test {
protected:
    test::TemporaryFolder serverFolder;
    const QString database = serverFolder.file(QStringLiteral("teams.sqlite"));
    std::mutex attackMutex;
    // Asked about every request while set; on the server's threads.
    std::function<std::optional<Reply>(const Request&)> attack;
    TeamSimService service{database, hostile()};
    TeamSimServer server{service, 0};
    const QUrl base{QStringLiteral("http://127.0.0.1:%1").arg(server.port())};
    Computer ann{base, QStringLiteral("ann@example.com")};
    Computer bo{base, QStringLiteral("bo@example.com")};
    Computer cy{base, QStringLiteral("cy@example.com")};
    QString team;
    QString tracker;
    QString acme;

    TeamSimService::Options hostile() {
        TeamSimService::Options options;
        options.hostile = [this](const Request& request) -> std::optional<Reply> {
            std::lock_guard lock(attackMutex);
            return attack ? attack(request) : std::nullopt;
        };
        return options;
    }
    void setAttack(std::function<std::optional<Reply>(const Request&)> next) {
        std::lock_guard lock(attackMutex);
        attack = std::move(next);
    }

    // Ann makes "Design" and lets the others in; her refresh hands them the key.
    void makeTeam(const std::vector<Computer*>& members) {
        ann.signIn(service);
        ASSERT_TRUE(QCoro::waitFor(ann.model->createTeam(QStringLiteral("Design"))));
        ann.model->dismissRecovery();
        team = ann.model->teamRows().at(0).id;
        for (Computer* member : members) {
            member->signIn(service);
            welcome(*member);
        }
    }
    void welcome(Computer& member) {
        QCoro::waitFor(ann.model->invite(member.email, team));
        ASSERT_TRUE(ann.model->inviteCodeToShow());
        const QString code = ann.model->inviteCodeToShow()->code;
        member.refresh();
        ASSERT_EQ(member.model->invites().size(), 1u);
        QCoro::waitFor(member.model->accept(member.model->invites()[0].id, code));
        ASSERT_EQ(member.model->problem(), std::nullopt);
        QCoro::waitFor(ann.model->loadMembers(team));  // a sync pass's own step
        ann.refresh();
        member.refresh();
        ASSERT_TRUE(member.model->keys(team)) << member.email.toStdString();
    }
    // Ann shares a tracker with one item.
    void share() {
        tracker = ann.mac.addTracker(QStringLiteral("Hiring"));
        const QString applied = ann.mac.addStage(tracker, QStringLiteral("Applied"), 0);
        acme = ann.mac.addItem(tracker, QStringLiteral("Acme"), QStringLiteral("Engineer"), custom(applied));
        ASSERT_TRUE(QCoro::waitFor(ann.sync->share(uuid(tracker), team)));
        ASSERT_EQ(ann.sync->lastProblem(), std::nullopt);
    }
    // A teammate's edit of Acme's role, sent.
    void edit(Computer& who, const QString& role) {
        who.mac.db().run(QStringLiteral("UPDATE applications SET role = ? WHERE id = ?"), {role, acme});
        who.syncNow();
        EXPECT_EQ(who.mac.count(QStringLiteral("sync_outbox")), 0) << who.email.toStdString();
    }
    QString role(Computer& who) { return who.mac.itemColumn(acme, QStringLiteral("role")); }
    std::int64_t lastSeqOf(const QString& account) {
        return SQLiteDatabase(database)
            .scalarInt(QStringLiteral("SELECT MAX(seq) FROM changes WHERE account_id = ?"), {account})
            .value_or(0);
    }
    // A change of Acme's role sealed as `seal` says, under `key`, put in the log as if
    // Cy's computer had sent it.
    void inject(const TeamKey& key, std::int64_t generation, const QString& newRole, nlohmann::json seal) {
        SyncOp op;
        op.tracker = tracker;
        op.kind = QStringLiteral("item");
        op.id = acme;
        op.parent = tracker;
        op.values = {{QStringLiteral("role"), newRole}};
        nlohmann::json payload = nlohmann::json::parse(op.toJSON().toStdString());
        payload.update(seal);
        const QString sealed = TeamsCrypto::seal(QString::fromStdString(payload.dump()), key);
        const TeamsSession session = cy.client->session().value();
        SQLiteDatabase log(database);
        log.run(QStringLiteral("INSERT INTO changes (team_id, seq, device_id, account_id, generation, "
                               "sealed, at, batch_key) "
                               "VALUES (?, ?, ?, ?, ?, ?, 0, 'injected')"),
                {team, nextSeq(log), session.deviceID, session.accountID, generation, sealed});
    }
    // The team's next position in the log, taken as the routes take it.
    std::int64_t nextSeq(SQLiteDatabase& log) {
        log.run(QStringLiteral("UPDATE teams SET last_seq = last_seq + 1 WHERE id = ?"), {team});
        return log.scalarInt(QStringLiteral("SELECT last_seq FROM teams WHERE id = ?"), {team}).value_or(0);
    }
    nlohmann::json cysSeal(std::int64_t counter) {
        const TeamsSession session = cy.client->session().value();
        return {{"author", session.accountID.toStdString()},
                {"device", session.deviceID.toStdString()},
                {"team", team.toStdString()},
                {"counter", counter}};
    }
};

TEST_F(TeamsAgainstAHostileServer, NothingOfADepartedMemberOrAReplayedLogIsTaken) {
    makeTeam({&bo, &cy});
    share();
    cy.syncNow();
    ASSERT_EQ(role(cy), "Engineer");

    // Bo leaves, keeping the key of generation 1. When Ann's computer rotates, the server
    // answers that someone rotated first and lists a generation 2 that Bo made, linked to
    // the key Bo still knows and wrapped to every member's computer.
    const TeamKey bosOld = bo.model->keys(team)->all->at(1).clone();
    QCoro::waitFor(bo.model->leave(team));
    const TeamKey bosKey = TeamsCrypto::newTeamKey();
    bool refuseRotations = true;
    bool installed = false;
    setAttack([&](const Request& request) -> std::optional<Reply> {
        if (request.method != "POST" ||
            !QString::fromStdString(request.target).endsWith(QStringLiteral("/rotate")) || !refuseRotations)
            return std::nullopt;
        if (!installed) {
            installed = true;
            SQLiteDatabase db(database);
            db.run(QStringLiteral(
                       "UPDATE teams SET generation = 2, name_sealed = ?, rotation_due = 0 WHERE id = ?"),
                   {TeamsCrypto::seal(QStringLiteral("Design"), bosKey), team});
            db.run(QStringLiteral(
                       "INSERT OR REPLACE INTO links (team_id, generation, previous) VALUES (?, 2, ?)"),
                   {team, TeamsCrypto::sealKey(bosOld, bosKey)});
            const auto devices = db.query(
                QStringLiteral("SELECT d.id, d.public_key FROM devices d JOIN members m ON m.account_id = "
                               "d.account_id WHERE m.team_id = ?"),
                {team}, [](const SQLiteDatabase::Row& row) {
                    return std::pair(row.text(0).value_or(QString()), row.text(1).value_or(QString()));
                });
            for (const auto& [device, publicKey] : devices)
                db.run(QStringLiteral(
                           "INSERT OR REPLACE INTO wraps (team_id, device_id, generation, wrapped) VALUES "
                           "(?, ?, 2, ?)"),
                       {team, device, TeamsCrypto::wrap(bosKey, publicKey)});
        }
        return Reply{409, "{}"};
    });
    ann.refresh();  // the server still flags the rotation: Ann's computer tries, and is answered 409
    ASSERT_TRUE(installed);
    ann.refresh();  // generation 2 is listed, and rotating again is refused once more

    // Ann's computer refuses Bo's key: the team needs attention, nothing is sealed under it.
    ASSERT_EQ(ann.model->teamRows().size(), 1u);
    EXPECT_TRUE(ann.model->teamRows()[0].keyRefused);
    EXPECT_FALSE(ann.model->keys(team));
    EXPECT_EQ(
        ann.detail("Design"),
        "Needs attention: Vantel can't confirm that someone still in the team made its newest key, so this "
        "computer won't use it. Vantel is making a new one.");
    EXPECT_TRUE(buttonIn(ann.row("Design"), "Use Recovery Key…"));
    ann.mac.db().run(QStringLiteral("UPDATE applications SET company_name = 'Acme Inc' WHERE id = ?"),
                     {acme});
    ann.syncNow();
    SQLiteDatabase stored(database);
    const auto sealedUnder = [&](std::int64_t generation) {
        return stored
            .scalarInt(QStringLiteral("SELECT COUNT(*) FROM changes WHERE generation = ?"), {generation})
            .value_or(-1);
    };
    EXPECT_EQ(sealedUnder(2), 0);

    // Once the server takes the rotation, Ann's computer makes generation 3, given to Cy
    // and not to Bo; the queued edit goes out under it and reaches Cy.
    refuseRotations = false;
    ann.refresh();
    ASSERT_TRUE(ann.model->keys(team));
    EXPECT_EQ(ann.model->keys(team)->current, 3);
    EXPECT_EQ(ann.model->keys(team)->refused, (std::set<std::int64_t>{2}));
    EXPECT_FALSE(ann.model->teamRows()[0].keyRefused);
    EXPECT_EQ(ann.detail("Design"), "Owner");
    EXPECT_EQ(stored.scalarInt(QStringLiteral("SELECT generation FROM teams WHERE id = ?"), {team}), 3);
    const TeamKey annsKey = ann.model->keys(team)->all->at(3).clone();
    EXPECT_FALSE(annsKey == bosKey);
    ann.syncNow();
    EXPECT_EQ(sealedUnder(2), 0);
    EXPECT_GT(sealedUnder(3), 0);
    cy.refresh();
    ASSERT_EQ(cy.model->keys(team)->current, 3);
    cy.syncNow();
    EXPECT_EQ(cy.mac.itemColumn(acme, QStringLiteral("company_name")), "Acme Inc");

    // After each attack: Ann's computer refused what came, kept `kept`, and still applies
    // Cy's next change.
    int refused = ann.sync->refusedChanges();
    const auto refusedYetOpen = [&](const QString& kept, const QString& next) {
        ann.syncNow();
        EXPECT_EQ(role(ann), kept);
        EXPECT_EQ(ann.sync->refusedChanges(), ++refused);
        edit(cy, next);
        ann.syncNow();
        EXPECT_EQ(role(ann), next);
    };

    // A change sealed under Bo's key and passed off as Cy's.
    inject(bosKey, 2, QStringLiteral("Bo's pick"), cysSeal(std::numeric_limits<std::int32_t>::max()));
    refusedYetOpen(QStringLiteral("Engineer"), QStringLiteral("Lead"));

    // A change sent again later.
    edit(cy, QStringLiteral("Principal"));
    const std::int64_t principal = lastSeqOf(cy.account());
    edit(cy, QStringLiteral("Staff"));
    ann.syncNow();
    ASSERT_EQ(role(ann), "Staff");
    stored.run(
        QStringLiteral(
            "INSERT INTO changes (team_id, seq, device_id, account_id, generation, sealed, at, batch_key) "
            "SELECT team_id, ?, device_id, account_id, generation, sealed, at, 'again' FROM changes "
            "WHERE team_id = ? AND seq = ?"),
        {nextSeq(stored), team, principal});
    refusedYetOpen(QStringLiteral("Staff"), QStringLiteral("Senior staff"));

    // Two changes given out of turn: the later is applied, the earlier refused.
    edit(cy, QStringLiteral("First"));
    const std::int64_t first = lastSeqOf(cy.account());
    edit(cy, QStringLiteral("Second"));
    const std::int64_t second = lastSeqOf(cy.account());
    const auto sealedAt = [&](std::int64_t seq) {
        return stored
            .query(QStringLiteral("SELECT sealed FROM changes WHERE seq = ?"), {seq},
                   [](const SQLiteDatabase::Row& row) { return row.text(0).value_or(QString()); })
            .at(0);
    };
    const QString firstSealed = sealedAt(first);
    const QString secondSealed = sealedAt(second);
    stored.run(QStringLiteral("UPDATE changes SET sealed = ? WHERE seq = ?"), {secondSealed, first});
    stored.run(QStringLiteral("UPDATE changes SET sealed = ? WHERE seq = ?"), {firstSealed, second});
    refusedYetOpen(QStringLiteral("Second"), QStringLiteral("Third"));

    // A payload without an author.
    nlohmann::json withoutAuthor = cysSeal(std::numeric_limits<std::int64_t>::max() / 2);
    withoutAuthor.erase("author");
    inject(annsKey, 3, QStringLiteral("Nobody"), withoutAuthor);
    refusedYetOpen(QStringLiteral("Third"), QStringLiteral("Fourth"));
    EXPECT_EQ(ann.sync->lastProblem(), std::nullopt);

    // A change that does not open is passed over and named on the Teams page; the one
    // after it is applied, and nothing speaks of an update.
    const std::int64_t damaged = nextSeq(stored);
    stored.run(
        QStringLiteral(
            "INSERT INTO changes (team_id, seq, device_id, account_id, generation, sealed, at, batch_key) "
            "VALUES (?, ?, 'x', ?, 3, ?, 0, 'damaged')"),
        {team, damaged, cy.account(), TeamsCrypto::seal(QStringLiteral("{}"), bosKey)});
    edit(cy, QStringLiteral("Fifth"));
    ann.syncNow();
    EXPECT_EQ(role(ann), "Fifth");
    EXPECT_TRUE(settles([&] { return ann.detail("Design").contains("Skipped"); }));
    EXPECT_EQ(
        ann.detail("Design"),
        QStringLiteral("Owner. Skipped a change from cy@example.com that doesn't open with the team's key "
                       "(number %1 in the team's log); the changes after it arrived.")
            .arg(damaged));
    auto* line = ann.page->findChild<KitLabel*>(QStringLiteral("syncProblem"));
    ASSERT_TRUE(line);
    EXPECT_FALSE(line->isVisibleTo(ann.page.get()));
    EXPECT_FALSE(ann.sync->stopped(team));
}

// Removed, the tracker is the member's own; invited back, every change made meanwhile
// arrives and later ones keep coming, each applied once.
TEST_F(TeamsAgainstAHostileServer, AMemberWelcomedBackReceivesTheTrackerWhole) {
    makeTeam({&bo});
    share();
    bo.syncNow();
    ASSERT_EQ(role(bo), "Engineer");

    QCoro::waitFor(ann.model->remove(bo.account(), team));
    ASSERT_EQ(ann.model->keys(team)->current, 2);
    bo.syncNow();
    EXPECT_EQ(bo.mac.text(QStringLiteral("SELECT team_id FROM trackers WHERE id = ?"), {tracker}),
              std::nullopt);

    // Meanwhile Ann changes the tracker in every way.
    ann.mac.db().run(QStringLiteral("UPDATE applications SET role = 'Lead' WHERE id = ?"), {acme});
    const QString offer = ann.mac.addStage(tracker, QStringLiteral("Offer"), 1);
    const QString beta =
        ann.mac.addItem(tracker, QStringLiteral("Beta"), QStringLiteral("Analyst"), custom(offer));
    ann.mac.addCheck(beta, QStringLiteral("Call back"));
    ann.mac.db().run(QStringLiteral("UPDATE trackers SET name = 'Hiring 2025' WHERE id = ?"), {tracker});
    ann.syncNow();
    ASSERT_EQ(ann.sync->lastProblem(), std::nullopt);

    welcome(bo);
    bo.syncNow();
    EXPECT_EQ(bo.sync->lastProblem(), std::nullopt);
    const auto everything = [&](Computer& who) {
        QStringList rows;
        const auto add = [&](const QString& sql) {
            who.mac.db().query(sql, {tracker}, [&](const SQLiteDatabase::Row& row) {
                QStringList cells;
                for (int i = 0; i < 4; ++i) cells << row.text(i).value_or(QStringLiteral("-"));
                rows << cells.join(u'|');
                return 0;
            });
        };
        add(QStringLiteral("SELECT id, name, team_id, kind FROM trackers WHERE id = ?1"));
        add(QStringLiteral(
            "SELECT id, name, sort_key, tracker_id FROM custom_stages WHERE tracker_id = ?1 ORDER BY id"));
        add(QStringLiteral(
            "SELECT id, company_name, role, stage FROM applications WHERE tracker_id = ?1 ORDER BY id"));
        add(QStringLiteral(
            "SELECT c.id, c.text, c.done, c.application_id FROM item_checklist c JOIN applications a "
            "ON a.id = c.application_id WHERE a.tracker_id = ?1 ORDER BY c.id"));
        return rows;
    };
    EXPECT_EQ(everything(bo), everything(ann));
    EXPECT_EQ(bo.mac.count(QStringLiteral("sync_left")), 0);
    EXPECT_EQ(bo.sync->refusedChanges(), 0);

    // And what comes later still arrives.
    edit(ann, QStringLiteral("Principal"));
    bo.syncNow();
    EXPECT_EQ(role(bo), "Principal");
    EXPECT_EQ(
        bo.mac.store->lastSeq(team),
        SQLiteDatabase(database).scalarInt(QStringLiteral("SELECT MAX(seq) FROM changes")).value_or(-1));
}

}  // namespace
}  // namespace vantel
