/*
 * Pins down, with plain SQL, the schema the migrations build. One test compares a new database's
 * tables, indexes and triggers with exact lists; the others use a fixture that migrates a fresh
 * database and adds a small set of linked rows, then insert, update and delete around them.
 * Statements expected to break a rule go through a helper that turns the SQLite error into a
 * value, so a test can compare its code and message. The rest run directly, where an error would
 * throw and fail the test. What the deletes take along or leave behind is read back with row
 * counts.
 */
#include "Notes/Database/Migrations.h"
#include "SchemaTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace vantel;

namespace {

// Compared exactly with the error text, because the code alone cannot tell a guard's refusal from
// a foreign key failure: both give 19.
const QString guardMessage = QStringLiteral("rfc_message_id identity required");
// The fixture stores this reference with a Message-ID and gives it the note N-RFC. The fingerprint
// one beside it gets N-FP. The shared endings let a test build a note's id as 'N-' || 'RFC'.
const QString rfc = QStringLiteral("E-RFC");
const QString fingerprint = QStringLiteral("E-FP");
// The migrations create the tracker with this id. The tests insert no row for it, but they do
// attach rows to it and delete it.
const QString builtIn = QString::fromLatin1(Migrations::builtInTrackerID);

// One row of each table that keeps an email reference alive, for the email bound as ?1.
const std::vector<QString> keepingRows{
    "INSERT INTO chain_items VALUES ('L1', ?1, 0, 0)",
    "INSERT INTO thread_items VALUES (?1, 'C1', 'auto', 0)",
    "INSERT INTO application_emails VALUES (?1, 'I1', NULL, NULL, 'manual', 0)",
    "INSERT INTO application_ignored VALUES (?1, 0)",
    "INSERT INTO email_tags VALUES (?1, 'T1', 0)",
    "INSERT INTO email_status VALUES (?1, 'open', NULL, 0, 0)",
    "INSERT INTO email_reminders VALUES (?1, 100, NULL, NULL, 0)",
    "INSERT INTO email_pins VALUES (?1, 0)",
    "INSERT INTO note_attachments VALUES ('A-' || ?1, ?1, 'a.txt', 'text/plain', X'00', 0)",
    "INSERT INTO email_views VALUES (?1, 0)",
};

// Gives each test its own migrated database, holding one email of each identity kind, a note on
// each, and one parent row of each sort the tests hang rows from. GoogleTest builds a new fixture
// object per test, so rows left by one test are not seen by another, and counts over a whole table
// stay meaningful.
class SchemaTest : public ::testing::Test {
protected:
    // Parents go in before the rows that name them: the migrations first, then the references,
    // then their notes. The ids L1, T1, C1 and I1 are the ones keepingRows refers to, so changing
    // one here breaks the inserts there.
    void SetUp() override {
        test::migrateFresh(db);
        insertEmail(rfc);
        // The opposite of what insertEmail writes: an account and a fingerprint but no Message-ID,
        // with the identity kind set to match. This is the row the guards must refuse to hang
        // things on.
        db.run("INSERT INTO email_references VALUES (?, 'acct', NULL, 'fp', 'composite_fingerprint', 0, 0)",
               {fingerprint});
        // Both emails get a note, since a note itself is allowed on a fingerprint email. The
        // guards act on what is attached to the note, such as tags and a status.
        db.run("INSERT INTO notes VALUES ('N-RFC', ?, 'text', 0, 0)", {rfc});
        db.run("INSERT INTO notes VALUES ('N-FP', ?, 'text', 0, 0)", {fingerprint});
        // The application names no tracker and so falls to the built-in one, which the cascade
        // test relies on. The field F1 is put in that same tracker, so I1 can hold a value for it.
        db.exec(
            "INSERT INTO chains VALUES ('L1', 'List', 'list', NULL, 0, 0);"
            "INSERT INTO tags VALUES ('T1', 'Tag', 'tag', NULL, 0, 0);"
            "INSERT INTO threads VALUES ('C1', 'Example', 'example.com', NULL, 0, 0, 0);"
            "INSERT INTO applications (id, company_key, company_name, role, role_key, stage, created_at,"
            " updated_at) VALUES ('I1', 'example.com', 'Example', 'Intern', 'intern', 'saved', 0, 0);"
            "INSERT INTO tracker_fields VALUES ('F1', '" +
            builtIn + "', 'Amount', 'amount', 0, 0);");
    }

    void insertEmail(const QString& id, const QString& messageID = {}) {
        db.run("INSERT INTO email_references VALUES (?, NULL, ?, NULL, 'rfc_message_id', 0, 0)",
               {id, messageID.isEmpty() ? id + "@example.com" : messageID});
    }

    // The SQLite error of a statement, or code -1 when it succeeded.
    SQLiteError failureOf(const QString& sql, const SQLValues& values = {}) {
        try {
            // A statement that succeeds stays applied, so later statements in the same test see
            // its rows. An exception of another type is not caught here and fails the test.
            db.run(sql, values);
        } catch (const SQLiteError& error) {
            return error;
        }
        // SQLite's own result codes are not negative, so -1 cannot be mistaken for a real error.
        return SQLiteError(-1, QStringLiteral("succeeded"));
    }

    // Must stay declared above db: members are built in declaration order, and db takes its path
    // from the folder. They are destroyed in reverse, so the database is gone before the folder
    // that holds its file.
    test::TemporaryFolder folder;
    SQLiteDatabase db{folder.file("vantel.sqlite")};
};

// Uses its own database instead of the fixture, so whatever it finds was put there by the
// migrations alone. The name lists are compared whole and in order: a missing, extra or renamed
// object fails, and a migration that adds one must be matched by an entry here.
TEST(SchemaAtLatestVersion, HoldsEveryTableIndexAndTriggerAndChecksClean) {
    test::TemporaryFolder folder;
    SQLiteDatabase db(folder.file("vantel.sqlite"));
    test::migrateFresh(db);

    EXPECT_EQ(test::userVersion(db), Migrations::latestVersion());
    // Kept in SQLite's byte order, as schemaNames returns it. The underscore sorts before
    // lowercase letters, which is why email_tag_order comes before email_tags.
    const QStringList tables{"application_aliases",
                             "application_emails",
                             "application_ignored",
                             "applications",
                             "chain_items",
                             "chains",
                             "change_log",
                             "company_notes",
                             "custom_stages",
                             "email_labels",
                             "email_pins",
                             "email_references",
                             "email_reminders",
                             "email_status",
                             "email_tag_order",
                             "email_tags",
                             "email_undated",
                             "email_views",
                             "follow_up_reminders",
                             "item_checklist",
                             "item_events",
                             "item_field_values",
                             "note_attachments",
                             "note_status",
                             "note_tags",
                             "note_templates",
                             "note_versions",
                             "notes",
                             "person_cards",
                             "reply_snippets",
                             "saved_views",
                             "search_log",
                             "store_checks",
                             "sync_applying",
                             "sync_left",
                             "sync_outbox",
                             "sync_state",
                             "sync_tombstones",
                             "tags",
                             "thread_aliases",
                             "thread_counts",
                             "thread_items",
                             "threads",
                             "tracker_fields",
                             "trackers"};
    // Holds explicitly created indexes. Those SQLite makes itself for a UNIQUE or PRIMARY KEY
    // clause have names starting with sqlite_ and are filtered out by schemaNames, so a change to
    // such a clause does not show up here.
    const QStringList indexes{"ix_application_emails_application",
                              "ix_application_emails_stages",
                              "ix_applications_deadline",
                              "ix_applications_last_email",
                              "ix_applications_tracker",
                              "ix_chain_items_order",
                              "ix_chain_items_reference",
                              "ix_custom_stages_tracker",
                              "ix_email_labels_date",
                              "ix_email_labels_newest",
                              "ix_email_labels_sender",
                              "ix_email_labels_sender_date",
                              "ix_email_references_created",
                              "ix_email_reminders_unshown",
                              "ix_email_status_emails",
                              "ix_email_status_since",
                              "ix_email_status_status",
                              "ix_email_tag_order_page",
                              "ix_email_tags_tag",
                              "ix_email_undated_created",
                              "ix_email_views_time",
                              "ix_item_checklist_item",
                              "ix_item_events_item",
                              "ix_item_field_values_field",
                              "ix_note_attachments_reference",
                              "ix_note_status_status",
                              "ix_note_tags_tag",
                              "ix_note_versions_reference",
                              "ix_notes_updated",
                              "ix_sync_outbox_team",
                              "ix_thread_counts_last",
                              "ix_thread_items_email_thread",
                              "ix_thread_items_thread",
                              "ix_thread_items_thread_email",
                              "ux_email_references_fingerprint",
                              "ux_email_references_rfc",
                              "ux_tracker_fields_name",
                              "ux_trackers_internships",
                              "ux_trackers_name"};
    // Not const, because the change log's triggers are appended below. These 81 names are the ones
    // written out by hand.
    QStringList triggers{"application_emails_rfc_only",
                         "application_ignored_rfc_only",
                         "chain_items_rfc_only",
                         "email_labels_rfc_only",
                         "email_pins_rfc_only",
                         "email_references_keep_chained",
                         "email_reminders_rfc_only",
                         "email_status_rfc_only",
                         "email_tag_order_label_delete",
                         "email_tag_order_label_insert",
                         "email_tag_order_label_update",
                         "email_tag_order_tag_delete",
                         "email_tag_order_tag_insert",
                         "email_tag_order_tag_update",
                         "email_tags_rfc_only",
                         "email_undated_label_delete",
                         "email_undated_label_insert",
                         "email_undated_label_update",
                         "email_undated_reference_delete",
                         "email_undated_reference_insert",
                         "email_undated_reference_update",
                         "email_views_rfc_only",
                         "follow_up_reminders_rfc_only",
                         "follow_up_reminders_rfc_only_on_move",
                         "note_status_rfc_only",
                         "note_tags_rfc_only",
                         "note_versions_follow_note",
                         "search_log_email_labels_delete",
                         "search_log_email_labels_insert",
                         "search_log_email_labels_update",
                         "search_log_email_references_delete",
                         "search_log_email_references_insert",
                         "search_log_email_references_update",
                         "search_log_email_reminders_delete",
                         "search_log_email_reminders_insert",
                         "search_log_email_reminders_update",
                         "search_log_email_status_delete",
                         "search_log_email_status_insert",
                         "search_log_email_status_update",
                         "search_log_email_tags_delete",
                         "search_log_email_tags_insert",
                         "search_log_email_tags_update",
                         "search_log_notes_delete",
                         "search_log_notes_insert",
                         "search_log_notes_update",
                         "search_log_prune",
                         "search_log_tags_delete",
                         "search_log_tags_insert",
                         "search_log_tags_update",
                         "search_log_thread_items_delete",
                         "search_log_thread_items_insert",
                         "search_log_thread_items_update",
                         "search_log_threads_delete",
                         "search_log_threads_insert",
                         "search_log_threads_update",
                         "store_checks_message_id_insert",
                         "store_checks_message_id_update",
                         "sync_applications_delete",
                         "sync_applications_insert",
                         "sync_applications_update",
                         "sync_custom_stages_delete",
                         "sync_custom_stages_insert",
                         "sync_custom_stages_update",
                         "sync_item_checklist_delete",
                         "sync_item_checklist_insert",
                         "sync_item_checklist_update",
                         "sync_item_field_values_delete",
                         "sync_item_field_values_insert",
                         "sync_item_field_values_update",
                         "sync_tracker_fields_delete",
                         "sync_tracker_fields_insert",
                         "sync_tracker_fields_update",
                         "sync_trackers_delete",
                         "sync_trackers_update",
                         "thread_counts_item_delete",
                         "thread_counts_item_insert",
                         "thread_counts_item_update",
                         "thread_counts_label_delete",
                         "thread_counts_label_insert",
                         "thread_counts_label_update",
                         "thread_items_rfc_only"};
    // The change log's: its pruning, and an insert, a delete and an update of each table it follows.
    triggers << QStringLiteral("change_log_prune") << QStringLiteral("change_log_note_texts_update");
    // Builds three names for each of the 23 tables, 69 in all; for example, tags gives
    // change_log_tags_delete, change_log_tags_insert and change_log_tags_update. A newly followed
    // table needs an entry here and a higher count below.
    for (const char* table : {"application_emails",
                              "applications",
                              "chain_items",
                              "chains",
                              "company_notes",
                              "custom_stages",
                              "email_labels",
                              "email_pins",
                              "email_references",
                              "email_reminders",
                              "email_status",
                              "email_tags",
                              "email_views",
                              "item_checklist",
                              "item_field_values",
                              "notes",
                              "saved_views",
                              "tags",
                              "thread_counts",
                              "thread_items",
                              "threads",
                              "tracker_fields",
                              "trackers"})
        for (const char* event : {"delete", "insert", "update"})
            triggers << QStringLiteral("change_log_%1_%2").arg(QLatin1String(table), QLatin1String(event));
    // The appended names sit at the end, while the query returns them in name order, so the
    // comparison would fail without this sort.
    triggers.sort();
    EXPECT_EQ(tables.size(), 45);
    // Comes to 152: the 81 names written out, the 2 appended singly and the 69 built in the loop.
    // It checks the expected list itself, before that list is compared with the database.
    EXPECT_EQ(triggers.size(), 14 + 2 + 17 + 22 + 6 + 2 + 6 + 2 + 6 + 6 + 23 * 3);
    EXPECT_EQ(test::schemaNames(db, "table"), tables);
    EXPECT_EQ(test::schemaNames(db, "index"), indexes);
    EXPECT_EQ(test::schemaNames(db, "trigger"), triggers);
    EXPECT_EQ(test::schemaNames(db, "view"), QStringList());

    // SQLite answers with the single row "ok" when it finds nothing wrong, and otherwise with a
    // row per problem, which the helper joins so that a failure prints them together. Foreign keys
    // are not part of that check, hence the separate count after it.
    EXPECT_EQ(test::integrityCheck(db), "ok");
    EXPECT_EQ(db.foreignKeyViolations(), 0);
    // Nothing in this test inserts a tracker, so finding exactly one here shows that the
    // migrations add it under the expected id, name and kind.
    EXPECT_EQ(db.scalarInt("SELECT COUNT(*) FROM trackers WHERE id = ? AND name = 'Applications' AND kind = "
                           "'internships'",
                           {builtIn}),
              1);
}

// Runs each insert twice, first for the fingerprint email and then for the Message-ID one. The
// refusal followed by a success of the same SQL shows that the email's identity made the
// difference, not a mistake in the statement.
TEST_F(SchemaTest, GuardsRefuseOrganiserRowsOnFingerprintReferences) {
    // Every keeping table but attachments is guarded, and so are labels and the note-keyed tables.
    std::vector<QString> inserts;
    for (const QString& row : keepingRows) {
        if (!row.contains("note_attachments")) inserts.push_back(row);
    }
    inserts.insert(inserts.end(),
                   {
                       "INSERT INTO email_labels VALUES (?, 'Title', NULL, NULL, 0)",
                       "INSERT INTO note_tags VALUES ('N-' || ?, 'T1')",
                       "INSERT INTO note_status VALUES ('N-' || ?, 'open', NULL, 0)",
                       "INSERT INTO follow_up_reminders VALUES ('N-' || ?, 100, NULL, NULL, 0)",
                   });
    for (const QString& insert : inserts) {
        SCOPED_TRACE(insert.toStdString());
        // Tables keyed by note take the ending of a note's id: 'FP' becomes 'N-FP', the note on
        // the fingerprint email. The other tables take the reference id itself, here 'E-FP'.
        const bool throughNote = insert.contains("'N-' ||");
        const SQLiteError refused = failureOf(insert, {throughNote ? QString("FP") : fingerprint});
        EXPECT_EQ(refused.code(), 19);
        EXPECT_EQ(refused.message(), guardMessage);
        // Also leaves a follow-up reminder on N-RFC, which the move at the end of this test needs.
        // Without that row the UPDATE would match nothing and succeed.
        EXPECT_EQ(failureOf(insert, {throughNote ? QString("RFC") : rfc}).code(), -1);
    }

    // A missing email is left to the foreign key.
    const SQLiteError missing = failureOf("INSERT INTO chain_items VALUES ('L1', 'E-NONE', 0, 1)");
    EXPECT_EQ(missing.code(), 19);
    // The foreign key's own text shows that the guard stayed silent for an id with no reference
    // row, although both refusals carry code 19.
    EXPECT_EQ(missing.message(), "FOREIGN KEY constraint failed");

    // Moving a legacy reminder onto a fingerprint email's note is refused too.
    const SQLiteError moved =
        failureOf("UPDATE follow_up_reminders SET note_id = 'N-FP' WHERE note_id = 'N-RFC'");
    EXPECT_EQ(moved.message(), guardMessage);
}

// For each kind of keeping row, builds an email with a note, a version and a tag, then adds the
// keeper and deletes the reference. The reference must survive while the note and what belongs to
// it go. The last part repeats the delete on an email that has no keeper.
TEST_F(SchemaTest, DeletingAStillUsedReferenceDeletesOnlyItsNote) {
    int n = 0;
    for (const QString& keeper : keepingRows) {
        SCOPED_TRACE(keeper.toStdString());
        // A new id for each round, from E-KEEP-1 to E-KEEP-10, so one round's keeper cannot hold
        // another round's email. The Message-ID that insertEmail derives from it is new as well.
        const QString email = QStringLiteral("E-KEEP-%1").arg(++n);
        insertEmail(email);
        db.run("INSERT INTO notes VALUES ('N-' || ?, ?, 'text', 0, 0)", {email, email});
        db.run("INSERT INTO note_versions VALUES ('V-' || ?, ?, 'old', 0, 0)", {email, email});
        db.run("INSERT INTO note_tags VALUES ('N-' || ?, 'T1')", {email});
        db.run(keeper, {email});

        // The delete raises no error but reports 0 rows, since the reference stays. Its note rows
        // are gone all the same, so a caller cannot read 0 as "nothing changed".
        EXPECT_EQ(db.run("DELETE FROM email_references WHERE id = ?", {email}), 0);
        EXPECT_EQ(test::count(db, "email_references WHERE id = ?", {email}), 1);
        EXPECT_EQ(test::count(db, "notes WHERE email_reference_id = ?", {email}), 0);
        EXPECT_EQ(test::count(db, "note_versions WHERE email_reference_id = ?", {email}), 0);
        EXPECT_EQ(test::count(db, "note_tags WHERE note_id = 'N-' || ?", {email}), 0);
    }
    // One of the ten keepers adds an attachment, and it must still be there after its email's note
    // has been deleted.
    EXPECT_EQ(test::count(db, "note_attachments"), 1);  // attachments hang off the reference

    // With nothing but a note, the reference goes, and its note and versions with it.
    db.run("INSERT INTO note_versions VALUES ('V-RFC', ?, 'old', 0, 0)", {rfc});
    // E-RFC has the fixture's note and the version just added, but no row from keepingRows in this
    // test. So the reference itself is deleted and the count is 1.
    EXPECT_EQ(db.run("DELETE FROM email_references WHERE id = ?", {rfc}), 1);
    EXPECT_EQ(test::count(db, "notes WHERE id = 'N-RFC'"), 0);
    EXPECT_EQ(test::count(db, "note_versions WHERE id = 'V-RFC'"), 0);
}

// The version and the attachment both carry the email's id and no note id, yet they must behave
// differently: the version goes with the note, while the attachment stays with the email.
TEST_F(SchemaTest, DeletingANoteTakesItsTagsStatusRemindersAndVersionsButNotAttachments) {
    db.exec(
        "INSERT INTO note_tags VALUES ('N-RFC', 'T1');"
        "INSERT INTO note_status VALUES ('N-RFC', 'done', NULL, 0);"
        "INSERT INTO follow_up_reminders VALUES ('N-RFC', 100, NULL, NULL, 0);"
        "INSERT INTO note_versions VALUES ('V1', 'E-RFC', 'old', 0, 0);"
        "INSERT INTO note_attachments VALUES ('A1', 'E-RFC', 'a.txt', 'text/plain', X'00', 0);"
        "DELETE FROM notes WHERE id = 'N-RFC';");
    // Counting whole tables is enough, because the rows inserted above are the only ones this test
    // puts there and all of them belong to N-RFC.
    for (const QString table : {"note_tags", "note_status", "follow_up_reminders", "note_versions"})
        EXPECT_EQ(test::count(db, table), 0) << table.toStdString();
    EXPECT_EQ(test::count(db, "note_attachments"), 1);
}

// Tries values at a limit and just past it, along with duplicates and malformed text. The cases
// share one database and run in order, so an accepted row is there for the cases after it. A new
// case needs a free id, or it may be refused for a reason other than the one it names.
TEST_F(SchemaTest, ConstraintsAcceptTheBoundsAndRefuseOneBeyond) {
    // The description is printed when a case fails, which is the quickest way to find it in the
    // table; accepted selects the outcome the loop expects.
    struct Case {
        const char* what;
        QString sql;
        SQLValues values;
        bool accepted;
    };
    // Repeated 200000 times it makes 400000 bytes from half as many characters, which puts the
    // body exactly on the limit. The refused body reaches 400001 bytes with one-byte letters.
    const QString twoByteLetter = QString::fromUtf8("\xC3\xA9");  // 2 bytes of UTF-8
    // The second and third values complete the name and key, so 1 gives 'n1' and 'k1'. Different
    // numbers per case keep a refusal from coming from a repeated name.
    const QString template_ = "INSERT INTO note_templates VALUES (?, 'n' || ?, 'k' || ?, ?, 0, 0, 0)";
    const QString attachment = "INSERT INTO note_attachments VALUES (?, 'E-RFC', 'a', 't', ?, 0)";
    // The cases write to the same item and field, so a plain INSERT would fail on the existing
    // value once the 200-character one is in. With REPLACE the old row gives way, and a refusal
    // comes from the value's length. SQLite still rejects a broken CHECK under OR REPLACE.
    const QString fieldValue = "INSERT OR REPLACE INTO item_field_values VALUES ('I1', 'F1', ?, 0)";
    const std::vector<Case> cases{
        {"attachment of 10 MiB", attachment, {"A1", QByteArray(10485760, 'x')}, true},
        {"attachment one byte over", attachment, {"A2", QByteArray(10485761, 'x')}, false},
        {"empty attachment", attachment, {"A3", QByteArray()}, false},
        {"template body of 400000 bytes, fewer characters",
         template_,
         {"P1", 1, 1, twoByteLetter.repeated(200000)},
         true},
        {"template body of 400001 bytes", template_, {"P2", 2, 2, QString(400001, 'x')}, false},
        {"empty note text", "INSERT INTO notes VALUES ('N2', 'E-FP', '', 0, 0)", {}, false},
        {"reminder at the last second of 9999",
         "INSERT INTO email_reminders VALUES ('E-RFC', 253402300799, NULL, NULL, 0)",
         {},
         true},
        {"snooze equal to the reminder",
         "INSERT OR REPLACE INTO email_reminders VALUES ('E-RFC', 100, 100, NULL, 0)",
         {},
         false},
        {"a list whose name differs only in case",
         "INSERT INTO chains VALUES ('L2', 'LIST', 'list', NULL, 0, 0)",
         {},
         false},
        {"bad due day", "INSERT INTO note_status VALUES ('N-RFC', 'open', '2024-5-1', 0)", {}, false},
        {"bad sender key", "INSERT INTO email_labels VALUES ('E-RFC', 't', 'ABC', NULL, 0)", {}, false},
        {"Message-ID without an account, and with one",
         "INSERT INTO email_references VALUES ('E2', 'acct', 'E-RFC@example.com', NULL, 'rfc_message_id', 0, "
         "0)",
         {},
         true},
        {"the same Message-ID twice without an account",
         "INSERT INTO email_references VALUES ('E3', NULL, 'E-RFC@example.com', NULL, 'rfc_message_id', 0, "
         "0)",
         {},
         false},
        {"field value of 200 characters", fieldValue, {QString(200, 'v')}, true},
        {"field value of 201 characters", fieldValue, {QString(201, 'v')}, false},
        {"empty field value", fieldValue, {QString("")}, false},
        {"checklist done of 2", "INSERT INTO item_checklist VALUES ('K1', 'I1', 'x', 2, 0, 0, 0)", {}, false},
        {"a second tracker named like the first in other letters",
         "INSERT INTO trackers VALUES ('TR2', 'APPLICATIONS', 'custom', 1, 0, NULL)",
         {},
         false},
        {"a second internships tracker",
         "INSERT INTO trackers VALUES ('TR3', 'Jobs', 'internships', 1, 0, NULL)",
         {},
         false},
        {"a field named like another of its tracker",
         "INSERT INTO tracker_fields VALUES ('F2', '" + builtIn + "', 'AMOUNT', 'text', 1, 0)",
         {},
         false},
        {"the same company and role twice in a tracker",
         "INSERT INTO applications (id, company_key, company_name, role, role_key, stage, created_at, "
         "updated_at)"
         " VALUES ('I2', 'example.com', 'Example', 'Intern', 'intern', 'saved', 0, 0)",
         {},
         false},
        {"a second sync_applying row other than 1", "INSERT INTO sync_applying VALUES (2)", {}, false},
        {"a bad approval decision", "UPDATE applications SET decision = 'maybe' WHERE id = 'I1'", {}, false},
    };
    for (const Case& c : cases) {
        const SQLiteError outcome = failureOf(c.sql, c.values);
        if (c.accepted) {
            EXPECT_EQ(outcome.code(), -1) << c.what << ": " << outcome.what();
        } else {
            // SQLite gives 19 for a CHECK, UNIQUE or foreign key failure alike, so this does not
            // tell which rule was broken. Each refused statement should therefore be valid apart
            // from the one thing it tests.
            EXPECT_EQ(outcome.code(), 19) << c.what << ": " << outcome.what();
        }
    }
    // S1 takes the builtin value 'applied' without naming a tracker. TR4 must exist before S2 is
    // tried, or a foreign key failure would return the same 19 and hide what is being tested.
    db.exec(
        "INSERT INTO custom_stages (id, name, builtin, sort_key, created_at) VALUES ('S1', 'Sent', "
        "'applied', 0, 0);"
        "INSERT INTO trackers VALUES ('TR4', 'Grants', 'custom', 1, 0, NULL)");
    EXPECT_EQ(
        failureOf("INSERT INTO custom_stages VALUES ('S2', 'TR4', 'Sent', 'applied', 0, 0, 0, NULL)").code(),
        19)
        << "builtin is unique across trackers";
}

// Contrasts two kinds of delete. Removing a company's thread leaves the item and clears its link,
// while removing a tracker takes its items and everything under them. I2 sits in a second tracker
// with a thread, so it serves the first check and must survive the second.
TEST_F(SchemaTest, TrackerDeletesCascadeAndCompanyDeletesDetach) {
    db.exec(
        "INSERT INTO application_emails VALUES ('E-RFC', 'I1', NULL, NULL, 'manual', 0);"
        "INSERT INTO item_checklist VALUES ('K1', 'I1', 'x', 0, 0, 0, 0);"
        "INSERT INTO item_field_values VALUES ('I1', 'F1', 'v', 0);"
        "INSERT INTO item_events VALUES ('H1', 'I1', 'created', NULL, NULL, 0);"
        "INSERT INTO custom_stages (id, name, sort_key, created_at) VALUES ('S1', 'Mine', 1, 0);"
        "INSERT INTO trackers VALUES ('TR2', 'Grants', 'custom', 1, 0, NULL);"
        "INSERT INTO applications (id, tracker_id, company_key, company_name, role, role_key, stage,"
        " thread_id, created_at, updated_at) VALUES ('I2', 'TR2', 'fund', 'Fund', 'Grant', 'grant', 'saved',"
        " 'C1', 0, 0);");
    EXPECT_EQ(db.scalarInt("SELECT COUNT(*) FROM applications WHERE id = 'I1' AND tracker_id = ?", {builtIn}),
              1)
        << "an item made without a tracker belongs to the built-in tracker";

    db.exec("DELETE FROM threads WHERE id = 'C1'");
    EXPECT_EQ(test::count(db, "applications WHERE id = 'I2' AND thread_id IS NULL"), 1);

    // Takes I1 with its email link, checklist, value and event, and also F1 and S1, which hang
    // from the tracker itself. S1 was inserted without a tracker, so its removal shows that it had
    // been given the built-in one.
    db.run("DELETE FROM trackers WHERE id = ?", {builtIn});
    // Each table must be completely empty, which works because TR2 and I2 were given no rows in
    // them. Adding such a row to the setup above would break these counts.
    for (const QString table : {"application_emails", "item_checklist", "item_field_values", "item_events",
                                "custom_stages", "tracker_fields"})
        EXPECT_EQ(test::count(db, table), 0) << table.toStdString();
    EXPECT_EQ(test::count(db, "applications"), 1);
    // The link between the item and the email is gone, but the cascade must stop there and leave
    // the email reference in place.
    EXPECT_EQ(test::count(db, "email_references WHERE id = 'E-RFC'"), 1);
}

}  // namespace
