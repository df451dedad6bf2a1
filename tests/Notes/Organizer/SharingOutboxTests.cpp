/*
 * Covers how changes to a shared tracker are queued and turned into batches to send. Sharing
 * writes one outbox row per existing record, and from then on triggers add a row for later edits.
 * pendingChanges folds the rows of one team into one op per record, filled with the record's
 * current values, and markPushed removes the rows up to the id the batch reported. The first tests
 * fix the JSON form of an op, which has to survive a round trip and reject wrong types.
 */
#include "SharingFixture.h"

#include "Support/StrictJson.h"

using namespace vantel;
using namespace vantel::test;

namespace {

// Lists the queued kinds in queue order and checks on the way that every row stands for a whole,
// living record: no single column named and not deleted.
QStringList outboxKinds(SharingMac& mac) {
    QStringList kinds;
    mac.db().query(QStringLiteral("SELECT kind, col IS NULL, deleted FROM sync_outbox ORDER BY id"), {},
                   [&](const SQLiteDatabase::Row& row) {
                       kinds.append(*row.text(0));
                       EXPECT_EQ(row.int64(1), 1);
                       EXPECT_EQ(row.int64(2), 0);
                       return 0;
                   });
    return kinds;
}

}  // namespace

TEST(SharingSyncOp, JSONFormLeavesOutParentAndAuthor) {
    // The fields are tracker, kind, id, parent, values, deleted and author. A missing parent is
    // left out of the JSON, while a value of nullopt is written as null, because clearing a column
    // is itself a change.
    SyncOp op{"T", "tracker", "T", std::nullopt, {{"name", "Hiring"}, {"b", std::nullopt}}, false, "acct-1"};
    EXPECT_EQ(
        op.toJSON(),
        R"({"deleted":false,"id":"T","kind":"tracker","tracker":"T","values":{"b":null,"name":"Hiring"}})");
    op.parent = "P";
    op.deleted = true;
    op.values.clear();
    EXPECT_EQ(op.toJSON(),
              R"({"deleted":true,"id":"T","kind":"tracker","parent":"P","tracker":"T","values":{}})");

    // The author is not part of the JSON, so it has to be copied over before the two ops can be
    // equal.
    SyncOp decoded = SyncOp::fromJSON(op.toJSON());
    EXPECT_EQ(decoded.author, std::nullopt);
    decoded.author = op.author;
    EXPECT_EQ(decoded, op);
}

TEST(SharingSyncOp, DecoderIsStrictOnTypes) {
    const auto decodes = [](const char* json) { return SyncOp::fromJSON(QByteArray(json)); };
    // Unknown keys are ignored, and a parent of null means the same as no parent.
    EXPECT_EQ(
        decodes(R"({"tracker":"T","kind":"k","id":"I","values":{},"deleted":false,"extra":1,"parent":null})")
            .parent,
        std::nullopt);
    EXPECT_EQ(decodes(R"({"tracker":"T","kind":"k","id":"I","values":{"a":"1"},"deleted":true,"parent":"P"})")
                  .parent,
              QStringLiteral("P"));
    // Nothing is converted or filled in: the text "false" is not a Boolean, and a missing id or
    // deleted flag is an error, not a default.
    for (const char* bad : {
             R"({"tracker":"T","kind":"k","id":"I","values":{}})",                    // no deleted
             R"({"tracker":"T","kind":"k","id":"I","values":{},"deleted":"false"})",  // deleted not a Boolean
             R"({"tracker":"T","kind":"k","values":{},"deleted":false})",             // no id
             R"({"tracker":"T","kind":"k","id":7,"values":{},"deleted":false})",      // id not a string
             R"({"tracker":"T","kind":"k","id":"I","values":[],"deleted":false})",    // values not an object
             R"({"tracker":"T","kind":"k","id":"I","values":{"a":1},"deleted":false})",  // value a number
             R"({"tracker":"T","kind":"k","id":"I","values":{},"deleted":false,"parent":3})",
             R"([1])",
             "not json",
         })
        EXPECT_THROW(decodes(bad), JsonError) << bad;
}

class SharingOutboxTest : public ::testing::Test {
protected:
    SharingMac mac;
    // Declared after mac because it binds to the store that mac creates.
    OrganizerStore& store = *mac.store;
};

TEST_F(SharingOutboxTest, SharingQueuesTheWholeTrackerParentsFirst) {
    const QString tracker = mac.addTracker("Hiring");
    // Added before the stage with the lower sort key, so that queueing by sort key can be told
    // apart from queueing by insertion.
    const QString second = mac.addStage(tracker, "Second", 2);
    mac.addStage(tracker, "First", 1);
    const QString field = mac.addField(tracker, "Salary");
    const QString item = mac.addItem(tracker, "Acme", "Engineer", custom(second));
    mac.addCheck(item, "Call back");
    mac.setValue(item, field, "100");
    ASSERT_EQ(mac.count("sync_outbox"), 0);  // not shared yet: nothing captured

    store.shareTracker(uuid(tracker), "team-1");
    // Records come after the ones they refer to: the item after its stage, and the value last,
    // since it needs both the item and the field.
    EXPECT_EQ(outboxKinds(mac),
              QStringList({"tracker", "stage", "stage", "field", "item", "check", "value"}));
    // Compares the queue order of the two stages with their sort order; the inner queries fix the
    // order before the ids are joined.
    EXPECT_EQ(
        mac.text(
            "SELECT group_concat(record_id) FROM (SELECT record_id FROM sync_outbox WHERE kind = 'stage' "
            "ORDER BY id)"),
        mac.text("SELECT group_concat(id) FROM (SELECT id FROM custom_stages ORDER BY sort_key)"));
    // One tracker, two stages, one field, one item, one check and one value make seven rows.
    EXPECT_EQ(mac.count("sync_outbox WHERE team_id = 'team-1' AND tracker_id = ?", {tracker}), 7);
    EXPECT_EQ(store.sharedTrackers(), std::vector<SharedTracker>({{uuid(tracker), "team-1"}}));

    // From now on the triggers queue changes.
    mac.db().run("UPDATE applications SET role = 'Lead' WHERE id = ?", {item});
    // An edit of one column queues a row naming that column, not the whole record again.
    EXPECT_EQ(mac.count("sync_outbox WHERE col = 'role'"), 1);
}

TEST_F(SharingOutboxTest, OnlyCustomTrackersCanBeShared) {
    // Taken from the migrated database, which already contains this built-in tracker.
    const QString builtIn = *mac.text("SELECT id FROM trackers WHERE kind = 'internships'");
    EXPECT_ORGANIZER_ERROR(store.shareTracker(uuid(builtIn), "team-1"), notFound);
    EXPECT_ORGANIZER_ERROR(store.shareTracker(QUuid::createUuid(), "team-1"), notFound);
    // A refused share must leave neither queued rows nor a team on any tracker.
    EXPECT_EQ(mac.count("sync_outbox"), 0);
    EXPECT_EQ(mac.count("trackers WHERE team_id IS NOT NULL"), 0);
}

TEST_F(SharingOutboxTest, UnsharingDropsQueuedChangesOfEveryTeamAndLeaves) {
    const QString tracker = mac.addTracker("Hiring");
    const QString other = mac.addTracker("Other", "team-1");
    store.shareTracker(uuid(tracker), "team-1");
    // A row for a second team is planted by hand, since a tracker holds one team at a time.
    // Unsharing has to remove it too.
    mac.db().run(
        "INSERT INTO sync_outbox (team_id, tracker_id, kind, record_id) VALUES ('team-2', ?, 'tracker', ?)",
        {tracker, tracker});
    // Queues a change of a tracker that stays shared, to show that unsharing touches the rows of
    // its own tracker alone.
    mac.db().run("UPDATE trackers SET name = 'Other 2' WHERE id = ?", {other});

    store.unshareTracker(uuid(tracker));
    EXPECT_EQ(mac.count("sync_outbox WHERE tracker_id = ?", {tracker}), 0);
    EXPECT_EQ(mac.count("sync_outbox WHERE tracker_id = ?", {other}), 1);
    // Leaving is noted in sync_left, and the tracker itself stays in the database without a team.
    EXPECT_EQ(mac.count("sync_left WHERE tracker_id = ?", {tracker}), 1);
    EXPECT_EQ(mac.count("trackers WHERE id = ? AND team_id IS NULL", {tracker}), 1);
    store.unshareTracker(QUuid::createUuid());  // unknown: no error

    // Sharing again removes the leave note and queues the tracker afresh; it has no stages or
    // items, so that is one row.
    store.shareTracker(uuid(tracker), "team-1");
    EXPECT_EQ(mac.count("sync_left WHERE tracker_id = ?", {tracker}), 0);
    EXPECT_EQ(mac.count("sync_outbox WHERE tracker_id = ?", {tracker}), 1);
}

TEST_F(SharingOutboxTest, BatchRules) {
    const QString tracker = mac.addTracker("Hiring");
    const QString stage = mac.addStage(tracker, "Applied", 0);
    const QString field = mac.addField(tracker, "Salary");
    const QString item = mac.addItem(tracker, "Acme", "Engineer", custom(stage));
    const QString other = mac.addItem(tracker, "Beta", "Engineer", custom(stage));
    store.shareTracker(uuid(tracker), "team-1");
    // Each case starts from an empty queue, so rows left by sharing or by an earlier case cannot
    // slip into its batch.
    const auto clear = [&] { mac.db().run("DELETE FROM sync_outbox"); };
    const auto run = [&](const char* sql, const SQLValues& values) {
        mac.db().run(QString::fromUtf8(sql), values);
    };
    // The columns a whole item sends. Empty ones are listed as nullopt and not left out; derived
    // or local ones such as company_key and updated_at are absent.
    const SyncOp::Values wholeItem{{"company_name", "Acme"},        {"role", "Engineer"},
                                   {"stage", custom(stage)},        {"deadline", std::nullopt},
                                   {"archived_at", std::nullopt},   {"pending_stage", std::nullopt},
                                   {"pending_by", std::nullopt},    {"decision", std::nullopt},
                                   {"decided_by", std::nullopt},    {"decided_at", std::nullopt},
                                   {"decision_note", std::nullopt}, {"decision_stage", std::nullopt}};

    // Each case changes records and answers the ops the batch must hold.
    struct Case {
        // The change function both edits the database and returns the ops expected from it,
        // because some ids exist only once it has run.
        const char* name;
        std::function<std::vector<SyncOp>()> change;
    };
    // The cases share one database and run in this order, so an edit to one must leave the item as
    // the next expects: role Engineer, company Acme, no deadline.
    const std::vector<Case> cases{
        {"three columns of one item give one op with exactly those columns",
         [&]() -> std::vector<SyncOp> {
             run("UPDATE applications SET role = 'Lead' WHERE id = ?", {item});
             run("UPDATE applications SET deadline = 5 WHERE id = ?", {item});
             run("UPDATE applications SET company_name = 'Acme Inc' WHERE id = ?", {item});
             // Sets the values back, so the op must carry the final state. The deadline was 5 for
             // a while, but it is sent as null, and the columns that were never touched do not
             // appear.
             run("UPDATE applications SET role = 'Engineer', company_name = 'Acme', deadline = NULL WHERE id "
                 "= ?",
                 {item});
             return {{tracker,
                      "item",
                      item,
                      tracker,
                      {{"company_name", "Acme"}, {"role", "Engineer"}, {"deadline", std::nullopt}},
                      false,
                      {}}};
         }},
        {"an insert then updates send the whole record",
         [&]() -> std::vector<SyncOp> {
             run("DELETE FROM applications WHERE id = ?", {item});
             // Removes the row queued by the deletion, so the batch sees an insert followed by
             // updates.
             run("DELETE FROM sync_outbox", {});
             run("INSERT INTO applications (id, tracker_id, company_key, company_name, role, role_key, "
                 "stage, "
                 "created_at, updated_at) VALUES (?, ?, 'name:acme', 'Acme', 'Engineer', 'engineer', ?, 0, "
                 "0)",
                 {item, tracker, custom(stage)});
             run("UPDATE applications SET role = 'Lead' WHERE id = ?", {item});
             run("UPDATE applications SET role = 'Engineer' WHERE id = ?", {item});
             // The insert asks for the whole record, and the later column rows do not narrow it
             // down to the role.
             return {{tracker, "item", item, tracker, wholeItem, false, {}}};
         }},
        {"a record changed then deleted is sent deleted without values",
         [&]() -> std::vector<SyncOp> {
             const QString check = mac.addCheck(other, "Call");
             run("UPDATE item_checklist SET done = 1 WHERE id = ?", {check});
             run("DELETE FROM item_checklist WHERE id = ?", {check});
             // The deletion wins over the earlier insert and update of the same check, and the op
             // still names its parent item.
             return {{tracker, "check", check, other, {}, true, {}}};
         }},
        {"the same record id under two parents is two records; groups keep first-row order",
         [&]() -> std::vector<SyncOp> {
             // Both values use the field's id as record id and differ by parent item. Three rows
             // make two ops: the first is for the item written first, and it holds 300, not 200.
             mac.setValue(other, field, "200");
             mac.setValue(item, field, "100");
             mac.setValue(other, field, "300");
             return {{tracker, "value", field, other, {{"value", "300"}}, false, {}},
                     {tracker, "value", field, item, {{"value", "100"}}, false, {}}};
         }},
        {"a column that is not synchronised is dropped",
         [&]() -> std::vector<SyncOp> {
             // Planted by hand, with a column that is not sent to the team. The op remains, but
             // its values are empty.
             run("INSERT INTO sync_outbox (team_id, tracker_id, kind, record_id, parent_id, col) VALUES "
                 "('team-1', "
                 "?, 'item', ?, ?, 'updated_at')",
                 {tracker, item, tracker});
             return {{tracker, "item", item, tracker, {}, false, {}}};
         }},
    };
    for (const Case& c : cases) {
        clear();
        const std::vector<SyncOp> expected = c.change();
        const SyncBatch batch = store.pendingChanges("team-1", 200);
        EXPECT_EQ(batch.ops, expected) << c.name;
        // upTo is the highest queue id the batch covers, which is what markPushed needs
        // afterwards.
        EXPECT_EQ(batch.upTo, mac.db().scalarInt("SELECT MAX(id) FROM sync_outbox")) << c.name;
    }

    clear();
    // With nothing queued the batch equals a default one, so callers can tell that there is
    // nothing to send.
    EXPECT_EQ(store.pendingChanges("team-1", 200), SyncBatch{});
}

TEST_F(SharingOutboxTest, BatchesTakeAtMostTheLimitAndPushedRowsLeave) {
    const QString tracker = mac.addTracker("Hiring", "team-1");
    const QString item = mac.addItem(tracker, "Acme", "Engineer", "applied");
    mac.db().run("DELETE FROM sync_outbox");
    // One row more than the limit of 200 used below, all for the same column of one item.
    for (int i = 0; i < 201; ++i)
        mac.db().run("UPDATE applications SET deadline = ? WHERE id = ?", {i, item});
    mac.db().run(
        "INSERT INTO sync_outbox (team_id, tracker_id, kind, record_id, col) VALUES ('team-2', ?, "
        "'tracker', ?, 'name')",
        {tracker, tracker});
    const auto firstID = *mac.db().scalarInt("SELECT MIN(id) FROM sync_outbox");

    const SyncBatch first = store.pendingChanges("team-1", 200);
    // Ids run on without gaps here, so 200 rows starting at firstID end at firstID + 199. The
    // limit counts queue rows, not ops: they fold into a single op.
    EXPECT_EQ(first.upTo, firstID + 199);
    ASSERT_EQ(first.ops.size(), 1u);
    EXPECT_EQ(first.ops[0].values, (SyncOp::Values{{"deadline", "200"}}));  // state when the batch is built

    // Removes this team's rows up to upTo. Of its 201 rows one is left, and the other team's row
    // is not touched.
    store.markPushed("team-1", *first.upTo);
    EXPECT_EQ(mac.count("sync_outbox WHERE team_id = 'team-1'"), 1);
    EXPECT_EQ(mac.count("sync_outbox WHERE team_id = 'team-2'"), 1);
    // The remaining row has the id firstID + 200. The row of team-2 comes after it and must not
    // raise the number.
    EXPECT_EQ(store.pendingChanges("team-1", 200).upTo, firstID + 200);
    // Pushing does not advance the team's last sequence number; it is still 0.
    EXPECT_EQ(store.lastSeq("team-1"), 0);
}
