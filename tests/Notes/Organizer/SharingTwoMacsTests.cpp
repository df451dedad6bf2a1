// Two Macs of one team share a tracker through a stand-in for the team server: every
// change is read from the outbox, travels as JSON, is given its author and is applied on
// both Macs (a Mac receives its own changes back, as from the real server).
#include "SharingFixture.h"

using namespace vantel;
using namespace vantel::test;

namespace {

const QString team = QStringLiteral("team-1");
const TeamRoles roles{{"alice"}, {"alice", "bob"}};

struct TeamServer {
    std::vector<AppliedChange> log;

    void push(SharingMac& mac, const QString& account) {
        for (;;) {
            const SyncBatch batch = mac.store->pendingChanges(team, 200);
            if (!batch.upTo) return;
            for (const SyncOp& op : batch.ops) {
                SyncOp received = SyncOp::fromJSON(op.toJSON());
                received.author = account;
                log.push_back({static_cast<std::int64_t>(log.size()) + 1, std::move(received)});
            }
            mac.store->markPushed(team, *batch.upTo);
        }
    }
    int pull(SharingMac& mac) {
        std::vector<AppliedChange> page;
        for (const AppliedChange& change : log)
            if (change.seq > mac.store->lastSeq(team)) page.push_back(change);
        return mac.store->applyRemote(page, team, roles);
    }
};

// Every shared row of the Mac's trackers, one line each, without the times and the
// tracker names (made free on each Mac alone) that each Mac keeps for itself.
std::string sharedRows(SharingMac& mac) {
    static const std::pair<int, const char*> selects[] = {
        {3, "SELECT id, kind, team_id FROM trackers WHERE team_id IS NOT NULL ORDER BY id"},
        {6, "SELECT id, tracker_id, name, sort_key, ends, approvers FROM custom_stages ORDER BY id"},
        {5, "SELECT id, tracker_id, name, kind, sort_key FROM tracker_fields ORDER BY id"},
        {16,
         "SELECT id, tracker_id, company_key, company_name, role, role_key, stage, deadline, archived_at, "
         "pending_stage, pending_by, decision, decided_by, decided_at, decision_note, decision_stage FROM "
         "applications WHERE tracker_id IN (SELECT id FROM trackers WHERE team_id IS NOT NULL) ORDER BY id"},
        {5, "SELECT id, application_id, text, done, sort_key FROM item_checklist ORDER BY id"},
        {3,
         "SELECT application_id, field_id, value FROM item_field_values ORDER BY application_id, field_id"},
    };
    QStringList rows;
    for (const auto& [columns, select] : selects) {
        mac.db().query(QString::fromLatin1(select), {}, [&](const SQLiteDatabase::Row& row) {
            QStringList values;
            for (int i = 0; i < columns; ++i) values.append(row.text(i).value_or(QStringLiteral("NULL")));
            rows.append(values.join(u'|'));
            return 0;
        });
    }
    return rows.join(u'\n').toStdString();
}

void settle(TeamServer& server, SharingMac& a, SharingMac& b) {
    for (int round = 0; round < 5; ++round) {
        server.push(a, "alice");
        server.push(b, "bob");
        EXPECT_EQ(server.pull(a), 0);
        EXPECT_EQ(server.pull(b), 0);
        if (a.count("sync_outbox") == 0 && b.count("sync_outbox") == 0) return;
    }
    ADD_FAILURE() << "the Macs never stopped sending";
}

}  // namespace

TEST(SharingTwoMacs, BothMacsEndWithTheSameSharedRows) {
    SharingMac a, b;
    TeamServer server;

    // Alice's tracker, shared with the team.
    const QString tracker = a.addTracker("Hiring");
    const QString applied = a.addStage(tracker, "Applied", 0);
    const QString offer = a.addStage(tracker, "Offer", 1);
    const QString salary = a.addField(tracker, "Salary");
    const QString acme = a.addItem(tracker, "Acme", "Engineer", custom(applied));
    const QString beta = a.addItem(tracker, "Beta", "Analyst", custom(applied));
    const QString call = a.addCheck(acme, "Call back");
    a.setValue(acme, salary, "100");
    a.store->setApprovers(uuid(offer), QStringList{"bob"});
    a.store->shareTracker(uuid(tracker), team);
    b.addTracker("hiring");  // Bob's own tracker of the same name stays his and keeps its name
    settle(server, a, b);
    ASSERT_EQ(sharedRows(a), sharedRows(b));
    EXPECT_EQ(b.text("SELECT name FROM trackers WHERE id = ?", {tracker}), "Hiring (2)");

    // Both change the tracker before they sync again.
    a.db().run("DELETE FROM item_checklist WHERE id = ?", {call});
    a.addCheck(acme, "Send portfolio", 1);
    a.setValue(acme, salary, "120");
    EXPECT_EQ(a.store->requestStage(uuid(acme), StageRef::custom(uuid(offer)), "alice", roles),
              StageMove::requested);
    const QString aliceBonus = a.addField(tracker, "Bonus", 1);
    const QString bobBonus = b.addField(tracker, "bonus", 1);
    const QString aliceDesigner = a.addItem(tracker, "Delta", "Designer", custom(applied));
    const QString bobDesigner = b.addItem(tracker, "Delta", "designer", custom(applied));
    b.db().run("DELETE FROM applications WHERE id = ?", {beta});
    settle(server, a, b);
    ASSERT_EQ(sharedRows(a), sharedRows(b));

    const QString keeper = std::min(aliceBonus, bobBonus);
    const QString yielding = std::max(aliceBonus, bobBonus);
    // The smaller id keeps the name; the other takes the free variant, on both Macs.
    EXPECT_EQ(a.text("SELECT lower(name) FROM tracker_fields WHERE id = ?", {keeper}).value_or(""), "bonus");
    EXPECT_EQ(a.text("SELECT lower(name) FROM tracker_fields WHERE id = ?", {yielding}).value_or(""),
              "bonus (2)");
    EXPECT_EQ(a.text("SELECT group_concat(role_key, '/') FROM (SELECT role_key FROM applications WHERE "
                     "company_name = 'Delta' ORDER BY id)"),
              "designer/designer (2)");
    EXPECT_NE(aliceDesigner, bobDesigner);
    EXPECT_EQ(a.count("applications WHERE id = ?", {beta}), 0);
    EXPECT_EQ(a.count("sync_tombstones WHERE record_id = ?", {beta}), 1);
    EXPECT_EQ(b.text("SELECT value FROM item_field_values WHERE application_id = ?", {acme}), "120");
    EXPECT_EQ(b.text("SELECT group_concat(text) FROM item_checklist WHERE application_id = ?", {acme}),
              "Send portfolio");
    EXPECT_EQ(b.itemColumn(acme, "pending_stage"), custom(offer));

    // Bob approves: the item moves into the guarded stage on both Macs.
    ASSERT_EQ(b.store->waitingForMe("bob", roles).size(), 1u);
    b.store->decide(uuid(acme), true, std::nullopt, "bob", roles);
    settle(server, a, b);
    ASSERT_EQ(sharedRows(a), sharedRows(b));
    EXPECT_EQ(a.itemColumn(acme, "stage"), custom(offer));
    EXPECT_EQ(a.itemColumn(acme, "decision"), "approved");
    EXPECT_EQ(a.itemColumn(acme, "decided_by"), "bob");
    EXPECT_EQ(a.itemColumn(acme, "pending_stage"), "<null>");
}
