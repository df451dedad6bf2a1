// One sync pass against a scripted server: how the outbox is batched, where a pull
// stops, and what each failure leaves in lastProblem.
#include "AwaitTask.h"
#include "Doubles/InMemoryDefaults.h"
#include "Doubles/ManualTimers.h"
#include "InlineStoreCaller.h"
#include "SharingFixture.h"
#include "Support/Actor.h"
#include "TeamSync/TeamMembership.h"
#include "TeamSync/TeamSync.h"
#include "WaitUntil.h"

#include <QCoroTask>
#include <QEventLoop>

#include <nlohmann/json.hpp>

namespace vantel {
namespace {

using test::await;
using test::custom;
using test::InlineCaller;
using test::SharingMac;
using test::uuid;
using test::waitUntil;

const QString team = QStringLiteral("team-1");

// Answers push and pull from a script; every other operation is unused here.
class ScriptedServer final : public TeamsServing {
public:
    std::optional<TeamsSession> signedIn = TeamsSession{"tok", "acc-a", "dev-a", "a@example.com"};
    std::vector<std::size_t> pushedSizes;
    std::optional<TeamsError> pushFailure;
    std::optional<TeamsError> pullFailure;
    std::vector<ChangePage> pages;  // answered in order; an empty page after the last
    std::vector<std::int64_t> pulledAfter;

    std::vector<QString> batchKeys;                 // of every push tried
    std::vector<std::vector<SealedChange>> pushed;  // of every push taken

    std::optional<TeamsSession> session() const override { return signedIn; }
    QCoro::Task<std::vector<std::int64_t>> push(QString, std::vector<SealedChange> changes,
                                                QString batchKey) const override {
        self().batchKeys.push_back(batchKey);
        if (pushFailure) throw TeamsFailure(*pushFailure);
        self().pushedSizes.push_back(changes.size());
        self().pushed.push_back(changes);
        co_return std::vector<std::int64_t>(changes.size(), 1);
    }
    QCoro::Task<ChangePage> pull(QString, std::int64_t after) const override {
        if (pullFailure) throw TeamsFailure(*pullFailure);
        ScriptedServer& me = self();
        me.pulledAfter.push_back(after);
        if (me.pages.empty()) co_return ChangePage{};
        ChangePage page = me.pages.front();
        me.pages.erase(me.pages.begin());
        co_return page;
    }

#define UNUSED(signature) \
    signature const override { throw TeamsFailure(TeamsError::server); }
    UNUSED(QCoro::Task<void> requestCode(QString))
    UNUSED(QCoro::Task<TeamsSession> signIn(QString, QString, QString))
    UNUSED(QCoro::Task<void> signOut())
    UNUSED(QCoro::Task<void> signOutEverywhere())
    UNUSED(QCoro::Task<void> deleteAccount())
    UNUSED(QCoro::Task<std::vector<RemoteTeam>> teams())
    UNUSED(QCoro::Task<QString> createTeam(QString, QString))
    UNUSED(QCoro::Task<void> deleteTeam(QString))
    UNUSED(QCoro::Task<void> invite(QString, QString, std::optional<QString>))
    UNUSED(QCoro::Task<std::vector<RemoteInvite>> invites())
    UNUSED(QCoro::Task<void> accept(QString))
    UNUSED(QCoro::Task<void> putProof(QString, QString))
    UNUSED(QCoro::Task<void> putOwnRecord(QString, QString))
    UNUSED(QCoro::Task<void> setDomain(QString, std::optional<QString>))
    UNUSED(QCoro::Task<std::vector<RemoteMember>> members(QString))
    UNUSED(QCoro::Task<std::vector<RemoteEvent>> activity(QString))
    UNUSED(QCoro::Task<void> remove(QString, QString))
    UNUSED(QCoro::Task<void> setRole(QString, QString, QString))
    UNUSED(QCoro::Task<std::vector<RemoteDevice>> keylessDevices(QString, std::optional<std::int64_t>))
    UNUSED(QCoro::Task<void> rotate(QString, std::int64_t, QString, QString, std::map<QString, QString>))
    UNUSED(QCoro::Task<void> putKey(QString, QString, std::int64_t, QString))
    UNUSED(QCoro::Task<void> approve(QString, QString, std::int64_t, QString))
#undef UNUSED

private:
    ScriptedServer& self() const { return const_cast<ScriptedServer&>(*this); }
};

class FixedTeams final : public TeamMembership {
public:
    bool listedTeam = true;
    bool refreshes = true;
    TeamKeys keysByGeneration;
    std::vector<RemoteMember> memberList{{"acc-a", "a@example.com", "owner", std::nullopt}};

    bool isTurnedOff() const override { return false; }
    QCoro::Task<bool> refresh() override { co_return refreshes; }
    std::vector<TeamRow> teams() const override {
        if (!listedTeam) return {};
        return {{team, "Team", "owner", true, std::nullopt}};
    }
    std::set<std::int64_t> refusedGenerations;
    std::optional<Keys> keys(const QString&) const override {
        if (!keysByGeneration.count(1)) return std::nullopt;
        return Keys{1, &keysByGeneration, refusedGenerations};
    }
    QCoro::Task<void> loadMembers(const QString&) override { co_return; }
    std::optional<std::vector<RemoteMember>> members(const QString&) const override { return memberList; }
};

class TeamSyncPass : public ::testing::Test {
protected:
    SharingMac mac;
    TeamKey key = TeamsCrypto::newTeamKey();
    std::shared_ptr<ScriptedServer> server = std::make_shared<ScriptedServer>();
    FixedTeams teams;
    InMemoryDefaults defaults;
    ManualTimers timers;
    std::unique_ptr<TeamSync> sync;
    QString tracker;
    QString stage;

    void SetUp() override {
        teams.keysByGeneration.emplace(1, key.clone());
        sync = std::make_unique<TeamSync>(
            TeamSync::Collaborators{&teams, server, std::make_shared<InlineCaller>(*mac.store), &defaults,
                                    &timers, QStringLiteral("help@vantel.example")});
        tracker = mac.addTracker("Hiring", team);
        stage = mac.addStage(tracker, "Applied", 0);
    }

    // A new item of the shared tracker, as a teammate's computer sends it.
    SyncOp itemOp(const QString& company) {
        SyncOp op;
        op.tracker = tracker;
        op.kind = QStringLiteral("item");
        op.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        op.parent = tracker;
        op.values = {{"company_name", company},          {"company_key", "name:" + company.toLower()},
                     {"role", QStringLiteral("R")},      {"role_key", QStringLiteral("r")},
                     {"stage", custom(stage)},           {"created_at", QStringLiteral("1")},
                     {"updated_at", QStringLiteral("1")}};
        return op;
    }
    // That item's change, sealed as a teammate's computer would, with dev-b's next counter.
    RemoteChange change(std::int64_t seq, const QString& company, std::int64_t generation = 1,
                        std::optional<QString> sealedText = std::nullopt) {
        const QString text = sealedText.value_or(
            QString::fromUtf8(TeamSync::payload(itemOp(company), {"acc-b", "dev-b", team, ++counter})));
        return {seq, "dev-b", generation, TeamsCrypto::seal(text, key), 0, QStringLiteral("acc-b")};
    }
    std::int64_t counter = 0;  // dev-b's, as it seals
    // The payload of a new item with its seal changed by `spoil`.
    QString spoiled(const QString& company, const std::function<void(nlohmann::json&)>& spoil) {
        nlohmann::json payload = nlohmann::json::parse(
            TeamSync::payload(itemOp(company), {"acc-b", "dev-b", team, ++counter}).toStdString());
        spoil(payload);
        return QString::fromStdString(payload.dump());
    }
    std::int64_t items() { return mac.count("applications WHERE tracker_id = ?", {tracker}); }
};

TEST_F(TeamSyncPass, TheOutboxGoesInBatchesOf200) {
    mac.db().run("DELETE FROM sync_outbox");
    await(sync->syncNow());
    EXPECT_TRUE(server->pushedSizes.empty());  // an empty outbox sends nothing

    for (int i = 0; i < 450; ++i) mac.addItem(tracker, QStringLiteral("Co %1").arg(i), "R", custom(stage));
    mac.db().run("DELETE FROM sync_outbox WHERE kind <> 'item'");
    await(sync->syncNow());
    EXPECT_EQ(server->pushedSizes, (std::vector<std::size_t>{200, 200, 50}));
    EXPECT_EQ(mac.count("sync_outbox"), 0);
    EXPECT_EQ(sync->lastProblem(), std::nullopt);
}

TEST(TeamsSentence, AFullTeamNamesTheSupportAddressOnlyWhenTheBuildHasOne) {
    const QString full = QStringLiteral("Your team has reached its storage limit, so changes aren't sent.");
    EXPECT_EQ(teamsSentence(TeamsError::teamFull, QString()), full);
    EXPECT_EQ(teamsSentence(TeamsError::teamFull, QStringLiteral(" ")), full);
    EXPECT_EQ(teamsSentence(TeamsError::teamFull, QStringLiteral("help@vantel.example")),
              full + QStringLiteral(" Write to help@vantel.example."));
}

TEST_F(TeamSyncPass, APushFailureKeepsTheQueueAndSaysWhy) {
    mac.addItem(tracker, "Acme", "R", custom(stage));
    const std::int64_t queued = mac.count("sync_outbox");
    ASSERT_GT(queued, 0);
    struct Row {
        TeamsError error;
        const char* sentence;
        bool pulls;
    };
    const Row rows[] = {
        {TeamsError::offline, "Vantel couldn't reach its server. Check your connection and try again.",
         false},
        {TeamsError::server, "Vantel's server had a problem. Nothing was changed. Try again later.", false},
        {TeamsError::notAllowed,
         "The team server refused this computer's changes. Nothing was lost; Vantel will try again.", true},
        {TeamsError::teamFull,
         "Your team has reached its storage limit, so changes aren't sent. Write to help@vantel.example.",
         true},
        {TeamsError::signedOut, "You're signed out. Sign in again to see your teams.", false},
    };
    for (const Row& row : rows) {
        server->pushFailure = row.error;
        server->pulledAfter.clear();
        await(sync->syncNow());
        EXPECT_EQ(sync->lastProblem(), QString::fromUtf8(row.sentence));
        EXPECT_EQ(!server->pulledAfter.empty(), row.pulls) << row.sentence;
        EXPECT_EQ(mac.count("sync_outbox"), queued);
        EXPECT_FALSE(sync->isSyncing());
    }
}

TEST_F(TeamSyncPass, PullsStopAtAChangeThatCannotBeRead) {
    // A generation this computer holds no key for: the first two apply, no problem, and
    // the next pass starts at the third.
    server->pages = {{{change(1, "A"), change(2, "B"), change(3, "C", 2), change(4, "D")}, true}};
    await(sync->syncNow());
    EXPECT_EQ(items(), 2);
    EXPECT_EQ(sync->lastProblem(), std::nullopt);
    EXPECT_EQ(mac.store->lastSeq(team), 2);
    EXPECT_EQ(server->pulledAfter, (std::vector<std::int64_t>{0}));
    EXPECT_EQ(sync->stopped(team),
              "Sync stopped at a change sealed with a key this computer doesn't have yet. The changes after "
              "it wait.");

    // A change that does not open, or opens to something that is not a change.
    const RemoteChange third = change(3, "C");
    for (const QString& bad :
         {QStringLiteral("not json"), QStringLiteral("{\"kind\":\"item\"}"),
          QStringLiteral("{\"author\":7,\"deleted\":false,\"id\":\"x\",\"kind\":\"item\","
                         "\"tracker\":\"t\",\"values\":{}}"),
          spoiled("D", [](nlohmann::json& p) { p["counter"] = "12"; })}) {
        server->pages = {{{third, change(4, "D", 1, bad), change(5, "E")}, false}};
        await(sync->syncNow());
        EXPECT_EQ(sync->lastProblem(),
                  "A teammate's change needs a newer Vantel. Update Vantel to receive it and the changes "
                  "after it.");
        EXPECT_EQ(mac.store->lastSeq(team), 3);
        EXPECT_EQ(
            sync->stopped(team),
            "Sync stopped at a teammate's change that needs a newer Vantel. The changes after it wait.");
    }
    EXPECT_EQ(items(), 3);

    // Past it, the stop is over.
    server->pages = {{{change(4, "D")}, false}};
    await(sync->syncNow());
    EXPECT_EQ(sync->stopped(team), std::nullopt);
    EXPECT_EQ(items(), 4);
}

// What nobody holding the key made (damaged, random bytes, not base64, under a key the
// team never had, below the first or past the next) is passed over and named; the changes
// after it are applied.
TEST_F(TeamSyncPass, AChangeNobodyWithTheKeyMadeIsSkippedAndTheLaterOnesApplied) {
    RemoteChange tampered = change(1, "A");
    tampered.sealed[10] = tampered.sealed[10] == 'A' ? 'B' : 'A';
    RemoteChange noise = change(3, "C");
    noise.sealed = QString::fromLatin1(QByteArray(64, '\x5a').toBase64());
    RemoteChange notBase64 = change(4, "D");
    notBase64.sealed = QStringLiteral("not base64!");
    server->pages = {
        {{tampered, change(2, "B"), noise, notBase64, change(5, "E", 999), change(6, "F")}, false}};
    await(sync->syncNow());
    EXPECT_EQ(items(), 2);
    EXPECT_EQ(mac.count("applications WHERE company_name IN ('B', 'F')"), 2);
    EXPECT_EQ(mac.store->lastSeq(team), 6);
    EXPECT_EQ(sync->stopped(team), std::nullopt);
    EXPECT_EQ(sync->lastProblem(), std::nullopt) << "nothing of an update: no newer format is involved";
    EXPECT_EQ(sync->skipped(team),
              "Skipped a change from a former member that is sealed with a key the team never had (number 5 "
              "in the team's log); the changes after it arrived.");

    teams.memberList.push_back({"acc-b", "b@example.com", "member", std::nullopt});
    noise.seq = 9;
    server->pages = {{{change(7, "X", 0), change(8, "Y", -3), noise, change(10, "G")}, false}};
    await(sync->syncNow());
    EXPECT_EQ(items(), 3);
    EXPECT_EQ(mac.store->lastSeq(team), 10);
    EXPECT_EQ(sync->stopped(team), std::nullopt) << "no key comes for a generation below the first";
    EXPECT_EQ(sync->skipped(team),
              "Skipped a change from b@example.com that doesn't open with the team's key (number 9 in the "
              "team's log); the changes after it arrived.");
}

TEST_F(TeamSyncPass, AChangeSealedWithoutItsAuthorDeviceTeamOrCounterIsRefused) {
    using nlohmann::json;
    const std::pair<const char*, std::function<void(json&)>> spoils[] = {
        {"no author", [](json& p) { p.erase("author"); }},
        {"no device", [](json& p) { p.erase("device"); }},
        {"no team", [](json& p) { p.erase("team"); }},
        {"no counter", [](json& p) { p.erase("counter"); }},
        {"another team", [](json& p) { p["team"] = "team-2"; }},
    };
    std::int64_t seq = 0;
    for (const auto& [what, spoil] : spoils) {
        const int refused = sync->refusedChanges();
        server->pages = {{{change(++seq, "Co", 1, spoiled("Co", spoil))}, false}};
        await(sync->syncNow());
        EXPECT_EQ(items(), 0) << what;
        EXPECT_EQ(sync->refusedChanges(), refused + 1) << what;
        EXPECT_EQ(mac.store->lastSeq(team), seq) << what;
        EXPECT_EQ(sync->lastProblem(), std::nullopt) << what;
    }
    server->pages = {{{change(++seq, "Whole")}, false}};
    await(sync->syncNow());
    EXPECT_EQ(items(), 1);
}

// The server sends an earlier change again, and two changes out of the order they were
// sealed in: only what comes after the last one taken from that device is applied.
TEST_F(TeamSyncPass, ChangesSentAgainOrOutOfTurnAreRefused) {
    const RemoteChange a = change(1, "A");
    server->pages = {{{a, change(2, "B")}, false}};
    await(sync->syncNow());
    ASSERT_EQ(items(), 2);

    RemoteChange again = a;
    again.seq = 3;
    RemoteChange earlier = change(5, "C");
    RemoteChange later = change(4, "D");
    server->pages = {{{again, later, earlier}, false}};
    await(sync->syncNow());
    EXPECT_EQ(items(), 3);  // D only
    EXPECT_EQ(mac.count("applications WHERE company_name = 'D'"), 1);
    EXPECT_EQ(sync->refusedChanges(), 2);
    EXPECT_EQ(mac.store->lastSeq(team), 5);

    // Another device of the same account keeps its own order.
    const QString text = QString::fromUtf8(TeamSync::payload(itemOp("E"), {"acc-b", "dev-c", team, 1}));
    server->pages = {{{change(6, "E", 1, text), change(7, "F")}, false}};
    await(sync->syncNow());
    EXPECT_EQ(items(), 5);
}

TEST_F(TeamSyncPass, ChangesUnderARefusedKeyArePassedOver) {
    teams.keysByGeneration.emplace(2, TeamsCrypto::newTeamKey());
    teams.refusedGenerations = {2};
    server->pages = {{{change(1, "A", 2), change(2, "B")}, false}};
    await(sync->syncNow());
    EXPECT_EQ(items(), 1);
    EXPECT_EQ(sync->refusedChanges(), 1);
    EXPECT_EQ(mac.store->lastSeq(team), 2);
    EXPECT_EQ(sync->stopped(team), std::nullopt);
}

// Counters grow from batch to batch, and a batch sent again after a failure is the same
// batch: its counters, and so its batch key, do not change.
TEST_F(TeamSyncPass, SealedCountersGrowAndARetryKeepsThem) {
    mac.db().run("DELETE FROM sync_outbox");
    mac.addItem(tracker, "Acme", "R", custom(stage));
    server->pushFailure = TeamsError::offline;
    await(sync->syncNow());
    server->pushFailure.reset();
    await(sync->syncNow());
    ASSERT_EQ(server->batchKeys.size(), 2u);
    EXPECT_EQ(server->batchKeys[0], server->batchKeys[1]);
    const auto sealOf = [&](const SealedChange& sealed) {
        return nlohmann::json::parse(TeamsCrypto::open(sealed.sealed, key).value().toStdString());
    };
    const nlohmann::json first = sealOf(server->pushed.at(0).at(0));
    EXPECT_EQ(first["author"], "acc-a");
    EXPECT_EQ(first["device"], "dev-a");
    EXPECT_EQ(first["team"], team.toStdString());

    mac.addItem(tracker, "Beta", "R", custom(stage));
    mac.addItem(tracker, "Gamma", "R", custom(stage));
    await(sync->syncNow());
    ASSERT_EQ(server->pushed.size(), 2u);
    ASSERT_EQ(server->pushed[1].size(), 2u);
    const std::int64_t second = sealOf(server->pushed[1][0])["counter"];
    EXPECT_GT(second, first["counter"].get<std::int64_t>());
    EXPECT_EQ(sealOf(server->pushed[1][1])["counter"].get<std::int64_t>(), second + 1);
}

// Unshared here because the team was gone, a tracker is taken back once the team lists
// this computer again, and the team's changes apply to it; one the person stopped
// sharing stays theirs.
TEST_F(TeamSyncPass, TrackersUnsharedWhenTheTeamWentComeBackWithIt) {
    const QString own = mac.addTracker("Own", team);
    await(sync->stopSharing(uuid(own)));
    teams.listedTeam = false;
    await(sync->syncNow());
    ASSERT_EQ(mac.text("SELECT team_id FROM trackers WHERE id = ?", {tracker}), std::nullopt);
    ASSERT_EQ(mac.count("sync_left"), 2);
    server->pulledAfter.clear();

    teams.listedTeam = true;
    server->pages = {{{change(1, "A")}, false}};
    await(sync->syncNow());
    EXPECT_EQ(mac.text("SELECT team_id FROM trackers WHERE id = ?", {tracker}), team);
    EXPECT_EQ(mac.text("SELECT tracker_id FROM sync_left"), own);
    EXPECT_EQ(items(), 1);
    EXPECT_EQ(mac.count("sync_outbox"), 0);  // taken back, not sent anew
    EXPECT_TRUE(defaults.dictionary(TeamSync::departedKey).value_or(QVariantMap()).isEmpty());
}

TEST_F(TeamSyncPass, PagesContinueOnlyWhileTheServerMovesOn) {
    server->pages = {{{change(1, "A"), change(2, "B")}, true}, {{change(3, "C")}, false}};
    await(sync->syncNow());
    EXPECT_EQ(server->pulledAfter, (std::vector<std::int64_t>{0, 2}));
    EXPECT_EQ(items(), 3);

    // "more" on an empty page, or on a page that does not pass the cursor, ends the pull.
    server->pulledAfter.clear();
    server->pages = {{{}, true}, {{}, true}};
    await(sync->syncNow());
    EXPECT_EQ(server->pulledAfter, (std::vector<std::int64_t>{3}));
    server->pulledAfter.clear();
    server->pages = {{{change(2, "Old")}, true}, {{}, true}};
    await(sync->syncNow());
    EXPECT_EQ(server->pulledAfter, (std::vector<std::int64_t>{3}));

    // Changes already taken are passed over: nothing applies twice, the cursor never
    // moves back, and a page that goes back and forth continues from its highest change.
    EXPECT_EQ(items(), 3);
    EXPECT_EQ(mac.store->lastSeq(team), 3);
    server->pulledAfter.clear();
    server->pages = {{{change(3, "Again"), change(5, "E"), change(4, "Late")}, true}, {{}, false}};
    await(sync->syncNow());
    EXPECT_EQ(items(), 4);
    EXPECT_EQ(mac.store->lastSeq(team), 5);
    EXPECT_EQ(server->pulledAfter, (std::vector<std::int64_t>{3, 5}));
}

// The open views read again once a pass has committed what changed: teammates' changes
// applied, or trackers unshared because the team went; a pass that takes nothing, or only
// refused changes, tells nothing.
TEST_F(TeamSyncPass, ToldOnceCommittedWhenThePassChangedTheStore) {
    std::vector<std::int64_t> itemsWhenTold;
    QObject::connect(sync.get(), &TeamSync::storeChanged, [&] { itemsWhenTold.push_back(items()); });
    await(sync->syncNow());
    EXPECT_TRUE(itemsWhenTold.empty());

    server->pages = {{{change(1, "A"), change(2, "B")}, true}, {{change(3, "C")}, false}};
    await(sync->syncNow());
    EXPECT_EQ(itemsWhenTold, (std::vector<std::int64_t>{2, 3}));

    itemsWhenTold.clear();
    RemoteChange forged = change(4, "D");
    forged.accountId = QStringLiteral("acc-c");
    server->pages = {{{forged}, false}};
    await(sync->syncNow());
    EXPECT_EQ(mac.store->lastSeq(team), 4);
    EXPECT_TRUE(itemsWhenTold.empty());

    teams.listedTeam = false;
    await(sync->syncNow());
    ASSERT_EQ(mac.text("SELECT team_id FROM trackers WHERE id = ?", {tracker}), std::nullopt);
    EXPECT_EQ(itemsWhenTold.size(), 1u);
}

TEST_F(TeamSyncPass, MembersAndMissingTeams) {
    // A team with no member list is pushed but not pulled.
    teams.memberList.clear();
    mac.addItem(tracker, "Acme", "R", custom(stage));
    await(sync->syncNow());
    EXPECT_FALSE(server->pushedSizes.empty());
    EXPECT_TRUE(server->pulledAfter.empty());

    // After a failed refresh an unlisted team is still synced; after a good one its
    // trackers are unshared here and nothing is sent.
    teams.memberList = {{"acc-a", "a@example.com", "owner", std::nullopt}};
    teams.listedTeam = false;
    teams.refreshes = false;
    mac.addItem(tracker, "Beta", "R", custom(stage));
    server->pushedSizes.clear();
    await(sync->syncNow());
    EXPECT_EQ(server->pushedSizes.size(), 1u);
    EXPECT_EQ(mac.text("SELECT team_id FROM trackers WHERE id = ?", {tracker}), team);

    teams.refreshes = true;
    mac.addItem(tracker, "Gamma", "R", custom(stage));
    server->pushedSizes.clear();
    await(sync->syncNow());
    EXPECT_TRUE(server->pushedSizes.empty());
    EXPECT_EQ(mac.text("SELECT team_id FROM trackers WHERE id = ?", {tracker}), std::nullopt);
    EXPECT_EQ(mac.count("sync_outbox"), 0);
}

TEST_F(TeamSyncPass, RefusedChangesAreCountedOnceAndPassed) {
    // A change sealed as someone other than the account the server names.
    const auto forged = [&](std::int64_t seq, const QString& company) {
        RemoteChange refused = change(seq, company);
        refused.accountId = QStringLiteral("acc-c");
        return refused;
    };
    // Refused at the end of a page, in the middle, and a page of nothing but refused ones.
    server->pages = {{{change(1, "A"), forged(2, "B"), change(3, "C"), forged(4, "D"), forged(5, "E")}, true},
                     {{forged(6, "F")}, false}};
    await(sync->syncNow());
    EXPECT_EQ(items(), 2);
    EXPECT_EQ(sync->refusedChanges(), 4);
    EXPECT_EQ(mac.store->lastSeq(team), 6);
    EXPECT_EQ(server->pulledAfter, (std::vector<std::int64_t>{0, 5}));

    // The next pass starts after them and counts nothing again.
    server->pulledAfter.clear();
    await(sync->syncNow());
    EXPECT_EQ(server->pulledAfter, (std::vector<std::int64_t>{6}));
    EXPECT_EQ(sync->refusedChanges(), 4);
    EXPECT_EQ(sync->lastProblem(), std::nullopt);

    // A refused change before one that cannot be read is passed; the unreadable one waits.
    server->pages = {{{forged(7, "G"), change(8, "H", 2), change(9, "I")}, false}};
    await(sync->syncNow());
    EXPECT_EQ(mac.store->lastSeq(team), 7);
    EXPECT_EQ(items(), 2);
}

// The store on its own thread, as the application hosts it: writes that queue outbox rows
// bring a pass 2 s after the last of them.
TEST_F(TeamSyncPass, LocalWritesToASharedTrackerBringOnePassAfterTheLast) {
    const QString item = mac.addItem(tracker, "Acme", "R", custom(stage));
    const QString other = mac.addTracker("Private");
    const QString privateItem = mac.addItem(other, "Beta", "R", QStringLiteral("saved"));
    Actor<OrganizerStore> actor([path = mac.path] { return std::make_unique<OrganizerStore>(path); });
    sync = std::make_unique<TeamSync>(TeamSync::Collaborators{
        &teams, server, std::make_shared<ActorServiceCaller<SyncServing&, OrganizerStore>>(actor), &defaults,
        &timers, QStringLiteral("help@vantel.example")});
    const auto passes = [&] { return server->pulledAfter.size(); };
    const auto rename = [&](const QString& id, const QString& role) {
        actor.call([&](OrganizerStore& store) { store.renameRole(*parseUUID(id), role); }).waitForFinished();
        // The store's notice was posted before the write answered.
        QCoreApplication::processEvents();
    };

    sync->start();
    ASSERT_TRUE(waitUntil([&] { return passes() == 1 && !sync->isSyncing(); }));
    ASSERT_EQ(server->pushedSizes.size(), 1u);

    // A write outside shared trackers queues nothing and brings no pass.
    rename(privateItem, "Other");
    timers.advance(std::chrono::seconds(5));
    QCoreApplication::processEvents();
    EXPECT_EQ(passes(), 1u);

    // Three writes a second apart: one pass, 2 s after the third.
    for (const char* role : {"R1", "R2", "R3"}) {
        rename(item, QString::fromLatin1(role));
        timers.advance(std::chrono::seconds(1));
    }
    timers.advance(std::chrono::milliseconds(999));
    QCoreApplication::processEvents();
    EXPECT_EQ(passes(), 1u);
    timers.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitUntil([&] { return passes() == 2 && !sync->isSyncing(); }));
    EXPECT_EQ(server->pushedSizes.size(), 2u);
    EXPECT_EQ(mac.count("sync_outbox"), 0);
    timers.advance(std::chrono::seconds(5));
    QCoreApplication::processEvents();
    EXPECT_EQ(passes(), 2u);
    sync.reset();
}

}  // namespace
}  // namespace vantel
