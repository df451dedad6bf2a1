/*
 * Checks the SQL triggers that record changes to shared trackers in sync_outbox. Three triggers
 * are compared as text, and then a list of statements is run against a migrated database and the
 * queued rows are read after each one. A tracker without a team queues nothing, and neither does a
 * change made while sync_applying holds a row. The statements share one database and build on each
 * other, so their order matters.
 */
#include "Notes/Database/SyncSchema.h"
#include "SchemaTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace vantel;

namespace {

TEST(ChangeCaptureTriggers, AreBuiltWordForWord) {
    const QStringList v12 = SyncSchema::triggers(SyncSchema::v12Tables());
    // Has to hold before the list is indexed below, up to 14.
    ASSERT_EQ(v12.size(), 17);
    // An update queues the column that changed, each column by its own SELECT. IS NOT treats NULL
    // as a value, so a change to or from NULL counts, where <> would yield NULL and queue nothing.
    EXPECT_EQ(
        v12[0],
        "CREATE TRIGGER sync_trackers_update AFTER UPDATE ON trackers WHEN NOT EXISTS (SELECT 1 FROM "
        "sync_applying) AND NEW.team_id IS NOT NULL\n"
        "BEGIN\n"
        "    INSERT INTO sync_outbox (team_id, tracker_id, kind, record_id, parent_id, col, deleted) SELECT "
        "NEW.team_id, NEW.id, 'tracker', NEW.id, NULL, 'name', 0 WHERE OLD.name IS NOT NEW.name;\n"
        "END");
    // A value row has no tracker of its own; the team is found through its item. The EXISTS on the
    // field makes the team NULL once the field is gone, which keeps the trigger silent when values
    // disappear along with their field.
    EXPECT_EQ(
        v12[14],
        "CREATE TRIGGER sync_item_field_values_insert AFTER INSERT ON item_field_values WHEN NOT EXISTS "
        "(SELECT 1 FROM sync_applying) AND (SELECT t.team_id FROM applications a JOIN trackers t ON t.id = "
        "a.tracker_id WHERE a.id = NEW.application_id AND EXISTS (SELECT 1 FROM tracker_fields f WHERE f.id "
        "= NEW.field_id)) IS NOT NULL\n"
        "BEGIN INSERT INTO sync_outbox (team_id, tracker_id, kind, record_id, parent_id, col, deleted) "
        "VALUES ((SELECT t.team_id FROM applications a JOIN trackers t ON t.id = a.tracker_id WHERE a.id = "
        "NEW.application_id AND EXISTS (SELECT 1 FROM tracker_fields f WHERE f.id = NEW.field_id)), (SELECT "
        "tracker_id FROM applications WHERE id = NEW.application_id), 'value', NEW.field_id, "
        "NEW.application_id, NULL, 0); END");
    // After a delete only OLD can be read. The row is queued with deleted set to 1 and no column
    // name.
    EXPECT_EQ(
        v12[4],
        "CREATE TRIGGER sync_custom_stages_delete AFTER DELETE ON custom_stages WHEN NOT EXISTS (SELECT 1 "
        "FROM sync_applying) AND (SELECT team_id FROM trackers WHERE id = OLD.tracker_id) IS NOT NULL\n"
        "BEGIN INSERT INTO sync_outbox (team_id, tracker_id, kind, record_id, parent_id, col, deleted) "
        "VALUES ((SELECT team_id FROM trackers WHERE id = OLD.tracker_id), OLD.tracker_id, 'stage', OLD.id, "
        "OLD.tracker_id, NULL, 1); END");

    const auto stage = SyncSchema::table("stage");
    ASSERT_TRUE(stage.has_value());
    EXPECT_EQ(stage->columns, (QStringList{"name", "sort_key", "ends", "approvers"}));
    const auto item = SyncSchema::table("item");
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->columns.size(), 12);
    EXPECT_TRUE(item->ints.contains("decided_at"));
    // A kind that is not synced gives an empty optional.
    EXPECT_FALSE(SyncSchema::table("history").has_value());
}

// The ids join a letter for the kind and the tracker's letter: IS is the item of S, GS its stage,
// FS its field and KS its step.
class ChangeCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::migrateFresh(db);
        // S is shared with team-1, U is not; each has an item, a stage, a field, a step and a value.
        for (const QString tracker : {"S", "U"}) {
            db.run("INSERT INTO trackers VALUES (?, 'Tracker ' || ?, 'custom', 1, 0, NULL)",
                   {tracker, tracker});
            db.run(
                "INSERT INTO applications (id, tracker_id, company_key, company_name, role, role_key, stage,"
                " deadline, created_at, updated_at) VALUES ('I' || ?, ?, 'k', 'Company', 'Role', 'role', "
                "'saved',"
                " 5, 0, 0)",
                {tracker, tracker});
            db.run(
                "INSERT INTO custom_stages (id, tracker_id, name, sort_key, created_at)"
                " VALUES ('G' || ?, ?, 'Stage', 1, 0)",
                {tracker, tracker});
            db.run("INSERT INTO tracker_fields VALUES ('F' || ?, ?, 'Field', 'text', 0, 0)",
                   {tracker, tracker});
            db.run("INSERT INTO item_checklist VALUES ('K' || ?, 'I' || ?, 'Step', 0, 0, 0, 0)",
                   {tracker, tracker});
        }
        // The team is set after the rows are in place, so none of the inserts above is queued. The
        // update itself leaves the name as it was and queues nothing either.
        db.exec("UPDATE trackers SET team_id = 'team-1' WHERE id = 'S'");
        // The unshared item gets the value here. IS and FS stay without one, because a later
        // change inserts that pair.
        db.exec("INSERT INTO item_field_values VALUES ('IU', 'FU', 'v', 0)");
    }

    // Joins each outbox row into one line, oldest first. NULL is spelled out because joining text
    // with NULL in SQL makes the whole line NULL.
    QStringList outbox() {
        const auto rows = db.query(
            "SELECT team_id || '|' || tracker_id || '|' || kind || '|' || record_id || '|' ||"
            " COALESCE(parent_id, 'NULL') || '|' || COALESCE(col, 'NULL') || '|' || deleted FROM sync_outbox"
            " ORDER BY id",
            {}, [](const SQLiteDatabase::Row& row) { return row.text(0).value_or(""); });
        return QStringList(rows.begin(), rows.end());
    }

    test::TemporaryFolder folder;
    // Declared after the folder, whose path it needs, and therefore closed before the folder goes
    // away.
    SQLiteDatabase db{folder.file("vantel.sqlite")};
};

struct Change {
    const char* what;
    const char* sql;
    QStringList queued;
};

// Several statements have no WHERE and touch both trackers, yet only the row of S is expected.
// Changes to a row come before the statement that deletes it: GS gets its approvers first, and the
// value of FS is added before the fields go.
const std::vector<Change> changes{
    {"rename a shared tracker",
     "UPDATE trackers SET name = 'Renamed' WHERE id = 'S'",
     {"team-1|S|tracker|S|NULL|name|0"}},
    {"rename a tracker that is not shared", "UPDATE trackers SET name = 'Renamed U' WHERE id = 'U'", {}},
    {"set stage and updated_at of a shared item",
     "UPDATE applications SET stage = 'applied', updated_at = 9",
     {"team-1|S|item|IS|S|stage|0"}},
    {"clear a deadline",
     "UPDATE applications SET deadline = NULL WHERE id = 'IS'",
     {"team-1|S|item|IS|S|deadline|0"}},
    {"set an approval column",
     "UPDATE applications SET pending_stage = 'offer', pending_by = 'm' WHERE id = 'IS'",
     {"team-1|S|item|IS|S|pending_stage|0", "team-1|S|item|IS|S|pending_by|0"}},
    {"set a stage's approvers",
     "UPDATE custom_stages SET approvers = '[]' WHERE id = 'GS'",
     {"team-1|S|stage|GS|S|approvers|0"}},
    {"leave a step's done as it was", "UPDATE item_checklist SET done = 0", {}},
    {"add a step",
     "INSERT INTO item_checklist VALUES ('K2', 'IS', 'Next', 0, 1, 0, 0)",
     {"team-1|S|check|K2|IS|NULL|0"}},
    {"add a field value",
     "INSERT INTO item_field_values VALUES ('IS', 'FS', 'v', 0)",
     {"team-1|S|value|FS|IS|NULL|0"}},
    {"delete a stage", "DELETE FROM custom_stages WHERE id = 'GS'", {"team-1|S|stage|GS|S|NULL|1"}},
    {"delete a field: its values are not queued once it is gone",
     "DELETE FROM tracker_fields",
     {"team-1|S|field|FS|S|NULL|1"}},
    {"add a tracker that is shared already",
     "INSERT INTO trackers VALUES ('T3', 'New', 'custom', 2, 0, 'team-1')",
     {}},
    {"delete a shared item", "DELETE FROM applications", {"team-1|S|item|IS|S|NULL|1"}},
};

TEST_F(ChangeCaptureTest, QueuesTheChangesOfSharedTrackersOnly) {
    // Adds and removes a value of the shared item, then empties the outbox, so the first change
    // starts from nothing queued and the pair is free again.
    db.exec("INSERT INTO item_field_values VALUES ('IS', 'FS', 'old', 0)");
    db.exec("DELETE FROM item_field_values WHERE application_id = 'IS'");
    db.exec("DELETE FROM sync_outbox");
    for (const Change& change : changes) {
        db.exec(change.sql);
        EXPECT_EQ(outbox(), change.queued) << change.what;
        // Emptied after each change, so a row belongs to the statement just run.
        db.exec("DELETE FROM sync_outbox");
    }
}

TEST_F(ChangeCaptureTest, QueuesNothingWhileApplying) {
    // The marker row is added and removed inside one transaction, so other connections do not see
    // it and their own changes would still be queued.
    db.exec("BEGIN IMMEDIATE; INSERT INTO sync_applying VALUES (1)");
    for (const Change& change : changes) db.exec(change.sql);
    db.exec("DELETE FROM sync_applying; COMMIT");
    EXPECT_EQ(outbox(), QStringList());
}

}  // namespace
