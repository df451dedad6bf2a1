// Merging the organiser: companies by company key (their summaries following them),
// named ordered records, trackers, stages, items and item data. Each merge here must
// also leave a database whose next backup the reader accepts.
#include "RestoreFixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace vantel {
namespace {

using namespace restoretest;

// Each test here puts live rows in with plain SQL, merges a backup and then queries the tables to
// see which record won. The fixture tests describe the backup by hand in a snapshot, which the
// merge helper packs and restores. The last two tests need no fixture: they back up the live
// database itself, change its rows and merge that older state back in. Order matters throughout:
// live rows and the snapshot must be complete before the merge, and the check that a later backup
// still reads looks at the database as it stands at that moment.
class RestoreMergeOrganiser : public ::testing::Test {
protected:
    Database db;
    BackupSnapshot s;

    void SetUp() override {
        // Both are the shared starting point: the built-in tracker that item() refers to by
        // default, and email 1, which has the Message-ID m1@x and the reference id id('A', 1).
        s.trackers = {builtInTracker()};
        addEmail(s, 1);
    }
    RestoreResult merge() {
        // A refused backup or failed restore is reported with its own message instead of an
        // uncaught exception. ADD_FAILURE does not stop the test, so the checks after it still
        // run, against an empty result and whatever the database then holds.
        try {
            return db.restore(backupOf(s), RestoreMode::merge);
        } catch (const BackupError& error) {
            ADD_FAILURE() << error.message().toStdString();
            return {};
        }
    }
    void liveCompany(const QString& id, const QString& key) {
        // The live name is the upper-cased key, marked as not custom, so "acme" is stored with the
        // name "ACME". Both times are 1.
        db.run(
            "INSERT INTO threads (id, name, company_key, name_is_custom, created_at, updated_at) VALUES (?, "
            "?, ?, 0, "
            "1, 1)",
            {id, key.toUpper(), key});
    }
    void liveItem(const QString& id, const QString& companyKey, const QString& role, const QString& stage,
                  const QString& tracker = QString::fromStdString(builtIn)) {
        // The company key also serves as the company name, and the role is bound twice, the second
        // time through lower() to form the role key: "Role" is stored with the key "role". That
        // key is what a backup item's role has to match.
        db.run(
            "INSERT INTO applications (id, tracker_id, company_key, company_name, role, role_key, stage, "
            "created_at, "
            "updated_at) VALUES (?, ?, ?, ?, ?, lower(?), ?, 1, 1)",
            {id, tracker, companyKey, companyKey, role, role, stage});
    }
    BackupApplication item(int n, const std::string& companyKey, const std::string& role,
                           const std::string& stage) {
        // The fields are filled by position, so a change to the order of members in
        // BackupApplication must be repeated here. The item lands in the built-in tracker with
        // both times at 1; a test that needs another tracker changes trackerId afterwards.
        return {id('F', n), companyKey,   companyKey,   role, stage, 0,       std::nullopt,
                "[]",       std::nullopt, std::nullopt, 1,    1,     builtIn, std::nullopt};
    }
    void laterBackupReads() {
        try {
            // Backing up the merged database and reading the result back is the check itself: a
            // BackupError means the merge stored something the reader refuses. The returned backup
            // is not needed.
            backupOfDatabase(db.path);
        } catch (const BackupError& error) {
            ADD_FAILURE() << error.message().toStdString();
        }
    }
};

TEST_F(RestoreMergeOrganiser, CompanySummariesFollowTheCompanyTheyBecame) {
    liveCompany("33333333-0000-4000-8000-000000000001", "acme");
    liveCompany(QString::fromStdString(id('E', 1)), "other");  // holds the backup's acme id
    liveCompany(QString::fromStdString(id('E', 2)), "taken");  // holds the backup's newco id
    // The live acme also answers to the key "acme-old", which one of the backup's companies
    // carries as its main key.
    db.run(
        "INSERT INTO thread_aliases (company_key, thread_id) VALUES ('acme-old', "
        "'33333333-0000-4000-8000-000000000001')");
    liveCompany(QString::fromStdString(id('E', 4)), "keyed");  // a backup company without a key lands here
    // Four ways to land: E4 has no key and joins the live row with its id, E1 joins the live acme
    // by key although its id differs, E2 has a free key but a taken id and needs a new one, and E3
    // has a key that is a live alias.
    s.threads = {{id('E', 4), "No key", std::nullopt, std::nullopt, 0, 1, 1},
                 {id('E', 1), "Acme", "acme", std::nullopt, 0, 1, 1},
                 {id('E', 2), "Newco", "newco", std::nullopt, 0, 1, 1},
                 {id('E', 3), "Old Acme", "acme-old", std::nullopt, 0, 1, 1}};
    s.threadItems = {{id('A', 1), id('E', 3), "auto", 1}};
    // These summaries still name the backup's ids. They have to go through the mapping built while
    // the companies were merged, because E1 and E2 belong to different companies in the live data.
    s.companyNotes = {
        {id('E', 1), "About Acme", 5}, {id('E', 2), "About Newco", 5}, {id('E', 4), "Keyed", 5}};
    const RestoreResult result = merge();
    // Newco and Old Acme are the two new rows; the company without a key and Acme both joined live
    // ones.
    EXPECT_EQ(result.threadsAdded, 2);
    EXPECT_EQ(db.text("SELECT content FROM company_notes WHERE thread_id = ?",
                      {QString::fromStdString(id('E', 4))}),
              "Keyed");
    EXPECT_EQ(
        db.text("SELECT content FROM company_notes WHERE thread_id = '33333333-0000-4000-8000-000000000001'"),
        "About Acme");
    // The live row with this id is "other". A summary written under the backup's own id, without
    // mapping, would show up here.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM company_notes WHERE thread_id = ?",
                        {QString::fromStdString(id('E', 1))}),
              0);
    // The merge picks Newco's new id, so the test can reach the row only through its company key.
    EXPECT_EQ(db.text("SELECT n.content FROM company_notes n JOIN threads t ON t.id = n.thread_id WHERE "
                      "t.company_key = 'newco'"),
              "About Newco");
    // A company whose key is a live alias comes in without it, its name marked as chosen.
    EXPECT_EQ(db.text("SELECT quote(company_key) || name_is_custom FROM threads WHERE name = 'Old Acme'"),
              "NULL1");
    // The alias still leads to the live acme. Had Old Acme kept its key, "acme-old" would have
    // meant two companies at once.
    EXPECT_EQ(db.text("SELECT thread_id FROM thread_aliases WHERE company_key = 'acme-old'"),
              "33333333-0000-4000-8000-000000000001");
    laterBackupReads();
}

TEST_F(RestoreMergeOrganiser, NamedRecordsAreAppendedAndSameNamesWithOtherContentKept) {
    // The sort key 7 is deliberately not 0, so that appended templates must continue from the last
    // live key and not from the number of rows.
    db.run(
        "INSERT INTO note_templates (id, name, name_key, body, sort_key, created_at, updated_at) VALUES "
        "('33333333-0000-4000-8000-000000000004', "
        "'Thanks', 'thanks', 'Thank you', 7, 1, 1)");
    db.run(
        "INSERT INTO reply_snippets (id, name, name_key, body, sort_key, created_at, updated_at) VALUES "
        "('33333333-0000-4000-8000-000000000005', "
        "'Hi', 'hi', 'Hello there', 0, 1, 1)");
    // A name of 80 characters leaves no room for a suffix, so a clash can only be solved by
    // shortening the name first.
    const std::string longName(80, 'x');
    db.run(
        "INSERT INTO saved_views (id, name, name_key, definition, sort_key, created_at, updated_at) VALUES "
        "('33333333-0000-4000-8000-000000000006', "
        "?, ?, ?, 0, 1, 1)",
        {QString::fromStdString(longName), QString::fromStdString(longName),
         R"({"due":"any","statuses":[],"tagMatch":"all","tags":[],"text":"","version":1})"});
    // Listed out of order on purpose: THANKS has the backup key 1 and Zebra 2, so it is the keys
    // and not the positions in the vector that must decide the order.
    s.noteTemplates = {{id('E', 2), "Zebra", "Z", 2, 1, 1}, {id('E', 1), "THANKS", "Thanks a lot", 1, 1, 1}};
    // The name differs from the live one only in case and the body is equal, which makes it the
    // same snippet.
    s.replySnippets = {{id('E', 3), "HI", "Hello there", 0, 1, 1}};
    // The same name as the live view, but tagMatch is "any" where the live one has "all".
    // Different content under one name must be kept as a second view.
    s.savedViews = {{id('E', 4), longName,
                     R"({"due":"any","statuses":[],"tagMatch":"any","tags":[],"text":"","version":1})", 0, 1,
                     1}};
    const RestoreResult result = merge();
    EXPECT_EQ(result.templatesAdded, 2);
    // Appending starts after the live 7: THANKS, first by its backup key, gets 8 and Zebra gets 9.
    // THANKS also gets a suffix, since its body differs from that of the live Thanks.
    EXPECT_EQ(db.texts("SELECT name || '=' || sort_key FROM note_templates ORDER BY sort_key"),
              (std::vector<QString>{"Thanks=7", "THANKS 2=8", "Zebra=9"}));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM reply_snippets"), 1) << "same name and content: already here";
    EXPECT_EQ(result.savedViewsAdded, 1);
    // 78 characters and the two of " 2" make 80 again, so the suffixed name is no longer than the
    // original.
    EXPECT_EQ(db.text("SELECT name FROM saved_views WHERE id <> '33333333-0000-4000-8000-000000000006'"),
              QString(78, 'x') + " 2");
    const Dump once = db.dump();
    // The backup still says THANKS, while its copy is now stored as "THANKS 2". The merge has to
    // recognise that copy by more than the plain name, or it would add another on each run.
    merge();
    EXPECT_EQ(db.dump()["note_templates"], once.at("note_templates"))
        << "a second merge adds no \"THANKS 3\"";
    laterBackupReads();
}

TEST_F(RestoreMergeOrganiser, ItemsMoveOnlyForwards) {
    db.run(
        "INSERT INTO custom_stages (id, tracker_id, name, sort_key, created_at) VALUES ('CS', ?, 'Screen', "
        "0, 1)",
        {QString::fromStdString(builtIn)});
    // The stage in live data, the stage in the backup and the stage expected after the merge. A
    // later stage wins, a closed item is not reopened by an offer, and a custom stage on either
    // side leaves the live stage alone.
    const struct {
        const char* live;
        const char* backup;
        const char* after;
    } cases[] = {{"interview", "applied", "interview"},
                 {"applied", "offer", "offer"},
                 {"rejected", "offer", "rejected"},
                 {"offer", "rejected", "rejected"},
                 {"custom:CS", "offer", "custom:CS"},
                 {"saved",
                  "custom:"
                  "12345678-0000-4000-8000-000000000001",
                  "saved"}};
    int n = 0;
    for (const auto& c : cases) {
        ++n;
        liveItem(QStringLiteral("I%1").arg(n), QStringLiteral("co%1").arg(n), "Role", c.live);
        // The counter ties the two sides together: live item I2 at "co2" meets backup item id('F',
        // 2) at "co2". Their ids differ and the roles are written "Role" and "ROLE", so they can
        // match only by company key and role key.
        s.applications.push_back(item(n, "co" + std::to_string(n), "ROLE", c.backup));
    }
    // Defines the custom stage that the last backup item refers to.
    s.customStages = {{"12345678-0000-4000-8000-000000000001", "Call", std::nullopt, 0, 1, builtIn, 0}};
    // A fixed time lets the event's timestamp be compared exactly. The odd 123 at the end shows
    // that milliseconds are kept and not rounded to seconds.
    db.clock.setNow(Clock::WallTime(std::chrono::milliseconds(1'800'000'000'123)));
    merge();
    // Counting starts again so that the second loop rebuilds the same item ids in the same order
    // as the first.
    n = 0;
    for (const auto& c : cases) {
        ++n;
        const QString item = QStringLiteral("I%1").arg(n);
        EXPECT_EQ(db.text("SELECT stage FROM applications WHERE id = ?", {item}), c.after)
            << c.live << " " << c.backup;
        // Only an actual change of stage may leave a trace. The second case expects the single
        // event "applied>offer@1800000000123", the first expects no event at all.
        const bool moved = QString(c.live) != c.after;
        EXPECT_EQ(db.texts("SELECT old || '>' || new || '@' || at FROM item_events WHERE application_id = ?",
                           {item}),
                  moved ? std::vector<QString>{QString(c.live) + ">" + c.after + "@1800000000123"}
                        : std::vector<QString>{});
    }
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM applications"), 6) << "every backup item found its live twin";

    // An item renamed live is still found through the alias of its old company.
    liveItem("33333333-0000-4000-8000-000000000070", "renamed", "Role", "applied");
    // The alias joins the old company key and the role key to the renamed item, the same pair by
    // which the backup still knows it.
    db.run(
        "INSERT INTO application_aliases (company_key, role_key, application_id) VALUES ('oldname', 'role', "
        "'33333333-0000-4000-8000-000000000070')");
    // Replaces the six earlier items, so this second merge is about the renamed one alone. The
    // custom stage goes too, as no item in the snapshot uses it now.
    s.applications = {item(9, "oldname", "Role", "interview")};
    s.customStages.clear();
    merge();
    // Six items from the loop and the renamed one. An eighth would mean the alias was not
    // followed.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM applications"), 7);
    EXPECT_EQ(db.text("SELECT stage FROM applications WHERE company_key = 'renamed'"), "interview");
}

TEST_F(RestoreMergeOrganiser, AddedItemsStayUnlessTheyAreDuplicates) {
    // Made by hand in the backup: no emails, nothing else. Stays.
    s.applications.push_back(item(1, "handmade", "Designer", "saved"));
    // Its only email is filed under a live item of another company: a duplicate, removed,
    // its alias moved to the item that holds the email.
    db.run(
        "INSERT INTO email_references (id, account_key, message_id, identity_method, created_at, updated_at) "
        "VALUES ('33333333-0000-4000-8000-000000000003', 'acc', 'm1@x', 'rfc_message_id', 1, 1)");
    // Same role as the backup's item but another company, so the two do not match by key; only the
    // shared email links them.
    liveItem("33333333-0000-4000-8000-000000000002", "elsewhere", "Engineer", "applied");
    db.run(
        "INSERT INTO application_emails (email_reference_id, application_id, mail_date, source, added_at) "
        "VALUES "
        "('33333333-0000-4000-8000-000000000003', '33333333-0000-4000-8000-000000000002', 77, 'auto', 1)");
    s.applications.push_back(item(2, "dupco", "Engineer", "applied"));
    // Email 1 of the backup has the same account and Message-ID as the live reference above, so it
    // becomes that reference, which is already filed under "elsewhere". Nothing is left for the
    // backup's item to hold.
    s.applicationEmails = {{id('A', 1), id('F', 2), "applied", 99, "auto", 1}};
    // The alias names an item that will not survive the merge, so it has to be pointed at the item
    // that holds the email.
    s.applicationAliases = {{"dupco-old", "engineer", id('F', 2)}};
    const RestoreResult result = merge();
    // Only the handmade item counts; the duplicate that was taken out again must not be reported
    // as added.
    EXPECT_EQ(result.applicationsAdded, 1);
    EXPECT_EQ(db.texts("SELECT company_key FROM applications ORDER BY company_key"),
              (std::vector<QString>{"elsewhere", "handmade"}));
    EXPECT_EQ(db.text("SELECT application_id FROM application_aliases WHERE company_key = 'dupco-old'"),
              "33333333-0000-4000-8000-000000000002");
    // quote() turns a null into the text NULL, which can then be compared. An item without emails
    // must have no last email time, and not a made-up one such as 0.
    EXPECT_EQ(db.text("SELECT quote(last_email_at) FROM applications WHERE company_key = 'handmade'"),
              "NULL");
    laterBackupReads();
}

TEST_F(RestoreMergeOrganiser, TrackersAndFieldsJoinByNameAndKind) {
    // Needed in two forms below: as the id of the stage row, and after the "custom:" prefix in the
    // item's stage.
    const std::string openStage = id('3', 50);
    db.run(
        "INSERT INTO trackers (id, name, kind, sort_key, created_at) VALUES "
        "('33333333-0000-4000-8000-000000000007', 'Leads', 'custom', 3, 1)");
    // Salary will meet a backup field of the same kind, Start one of the same name but another
    // kind.
    db.run(
        "INSERT INTO tracker_fields (id, tracker_id, name, kind, sort_key, created_at) VALUES "
        "('33333333-0000-4000-8000-000000000008', '33333333-0000-4000-8000-000000000007', "
        "'Salary', 'amount', 0, 1), ('33333333-0000-4000-8000-000000000009', "
        "'33333333-0000-4000-8000-000000000007', 'Start', 'text', 1, 1)");
    db.run(
        "INSERT INTO custom_stages (id, tracker_id, name, sort_key, created_at) VALUES (?, "
        "'33333333-0000-4000-8000-000000000007', 'Open', 0, 1)",
        {QString::fromStdString(openStage)});
    liveItem("33333333-0000-4000-8000-000000000010", "acme", "Engineer",
             "custom:" + QString::fromStdString(openStage), "33333333-0000-4000-8000-000000000007");
    db.run(
        "INSERT INTO item_field_values (application_id, field_id, value, updated_at) VALUES "
        "('33333333-0000-4000-8000-000000000010', '33333333-0000-4000-8000-000000000008', '5.00', 1)");
    db.run(
        "INSERT INTO item_checklist (id, application_id, text, sort_key, created_at, updated_at) VALUES "
        "('33333333-0000-4000-8000-000000000011', "
        "'33333333-0000-4000-8000-000000000010', 'Send CV', 0, 1, 1)");
    db.run(
        "INSERT INTO item_events (id, application_id, kind, old, new, at) VALUES "
        "('33333333-0000-4000-8000-000000000012', '33333333-0000-4000-8000-000000000010', 'created', 'a', "
        "'', 9)");
    const std::string leads = id('9', 1), apps = id('9', 2);
    // Differs from the live "Open" in case only and belongs to the tracker that joins Leads, so
    // the item's stage ends on the live stage.
    s.customStages = {{id('8', 1), "OPEN", std::nullopt, 0, 1, leads, 0}};
    // The built-in tracker is matched despite its other name and keeps the live one. LEADS joins
    // Leads, being equal but for case and of the same kind. The custom "applications" clashes by
    // name with a tracker of another kind, so it becomes a tracker of its own, "applications 2".
    s.trackers = {{builtIn, "Jobs", "internships", 0, 0},
                  {leads, "LEADS", "custom", 1, 1},
                  {apps, "applications", "custom", 2, 1}};
    auto backupItem = item(1, "acme", "Engineer", "custom:" + id('8', 1));
    // item() puts its result in the built-in tracker. Without this line the item would not belong
    // to the tracker that owns its stage and fields.
    backupItem.trackerId = leads;
    s.applications = {backupItem};
    // A field joins only when both name and kind agree. "salary" is an amount on both sides, but
    // Start is a date here and text in the live tracker, so it arrives as "Start 2".
    s.trackerFields = {{id('7', 1), leads, "salary", "amount", 0, 1},
                       {id('7', 2), leads, "Start", "date", 1, 1}};
    // The amount meets a live 5.00, which stays; the date belongs to a new field and is therefore
    // stored.
    s.itemFieldValues = {{id('F', 1), id('7', 1), "10.00", 1}, {id('F', 1), id('7', 2), "2030-01-02", 1}};
    // The first line matches the live "Send CV" apart from case and is not repeated. The second
    // only begins the same way and is a line of its own.
    s.itemChecklist = {{id('6', 1), id('F', 1), "SEND CV", 0, 0, 1, 1},
                       {id('6', 2), id('F', 1), "Send CV again", 0, 0, 1, 1}};
    // The first event has the kind and time of a live one, and its different old text does not
    // make it a new event. The second, at time 10, has no live counterpart and is added.
    s.itemEvents = {{id('5', 1), id('F', 1), "created", "other old", std::nullopt, 9},
                    {id('5', 2), id('F', 1), "stage", "applied", "offer", 10}};
    merge();
    EXPECT_EQ(db.texts("SELECT name || '/' || kind FROM trackers ORDER BY sort_key"),
              (std::vector<QString>{"Applications/internships", "Leads/custom", "applications 2/custom"}));
    EXPECT_EQ(
        db.texts("SELECT f.name || '=' || v.value FROM item_field_values v JOIN tracker_fields f ON f.id = "
                 "v.field_id ORDER BY f.name"),
        (std::vector<QString>{"Salary=5.00", "Start 2=2030-01-02"}))
        << "the live value stays; a date never lands on a text field";
    EXPECT_EQ(db.texts("SELECT text FROM item_checklist ORDER BY id"),
              (std::vector<QString>{"Send CV", "Send CV again"}));
    EXPECT_EQ(db.texts("SELECT kind FROM item_events ORDER BY at"),
              (std::vector<QString>{"created", "stage"}));
    laterBackupReads();
}

TEST_F(RestoreMergeOrganiser, SortKeysNeverPassTheBoundsALaterBackupChecks) {
    addEmail(s, 2);
    db.run(
        "INSERT INTO chains (id, name, name_key, created_at, updated_at) VALUES "
        "('33333333-0000-4000-8000-000000000013', 'Big', 'big', 1, 1)");
    db.run(
        "INSERT INTO email_references (id, account_key, message_id, identity_method, created_at, updated_at) "
        "VALUES ('33333333-0000-4000-8000-000000000014', 'acc', 'm9@x', 'rfc_message_id', 1, 1), "
        "('33333333-0000-4000-8000-000000000015', 'acc', 'm8@x', 'rfc_message_id', 1, 1)");
    // One key far above the usual range and one below zero, so that simply adding after the
    // largest would carry both odd values on into the next backup.
    db.run(
        "INSERT INTO chain_items (chain_id, email_reference_id, added_at, sort_key) VALUES "
        "('33333333-0000-4000-8000-000000000013', '33333333-0000-4000-8000-000000000014', 1, "
        "1000000000000000), ('33333333-0000-4000-8000-000000000013', '33333333-0000-4000-8000-000000000015', "
        "1, -5)");
    db.run(
        "INSERT INTO reply_snippets (id, name, name_key, body, sort_key, created_at, updated_at) VALUES "
        "('33333333-0000-4000-8000-000000000099', 'S', "
        "'s', 'b', 1000000000, 1, 1)");
    // At this point the built-in tracker is the only row, so the update needs no condition.
    db.run("UPDATE trackers SET sort_key = 1000000000");
    db.run(
        "INSERT INTO custom_stages (id, tracker_id, name, sort_key, created_at) VALUES "
        "('33333333-0000-4000-8000-000000000098', ?, "
        "'Screen', 1000000000, 1)",
        {QString::fromStdString(builtIn)});
    s.chains = {{id('C', 1), "big", std::nullopt, 1, 1}};
    // The list joins the live "Big" by name, so both emails have to be placed after members whose
    // keys are already out of range.
    s.chainItems = {{id('C', 1), id('A', 1), 1, 0}, {id('C', 1), id('A', 2), 1, 1}};
    s.replySnippets = {{id('E', 1), "T", "b", 0, 1, 1}};
    s.trackers.push_back({id('9', 1), "Other", "custom", 0, 1});
    s.customStages = {{id('8', 1), "Call", std::nullopt, 0, 1, builtIn, 0}};
    merge();
    // The whole list is numbered afresh from 0 in its existing order: -5 becomes 0,
    // 1000000000000000 becomes 1, and the backup's two emails follow as 2 and 3.
    EXPECT_EQ(db.texts("SELECT email_reference_id || '=' || sort_key FROM chain_items ORDER BY sort_key"),
              (std::vector<QString>{
                  "33333333-0000-4000-8000-000000000015=0", "33333333-0000-4000-8000-000000000014=1",
                  QString::fromStdString(id('A', 1)) + "=2", QString::fromStdString(id('A', 2)) + "=3"}));
    // The same rule for a single live row: 1000000000 leaves no room for a next key, so S goes
    // back to 0 and T takes 1. Trackers and custom stages are checked the same way below.
    EXPECT_EQ(db.texts("SELECT name || '=' || sort_key FROM reply_snippets ORDER BY sort_key"),
              (std::vector<QString>{"S=0", "T=1"}));
    EXPECT_EQ(db.texts("SELECT name || '=' || sort_key FROM trackers ORDER BY sort_key"),
              (std::vector<QString>{"Applications=0", "Other=1"}));
    EXPECT_EQ(db.texts("SELECT name || '=' || sort_key FROM custom_stages ORDER BY sort_key"),
              (std::vector<QString>{"Screen=0", "Call=1"}));
    laterBackupReads();

    // At the 64-bit end the list is renumbered too, instead of overflowing.
    db.run(
        "UPDATE chain_items SET sort_key = ? WHERE email_reference_id = "
        "'33333333-0000-4000-8000-000000000014'",
        {std::numeric_limits<std::int64_t>::max()});
    // The first two emails are members by now and would need no new key. A third one forces the
    // merge to find a place after the largest 64-bit value.
    addEmail(s, 3);
    s.chainItems.push_back({id('C', 1), id('A', 3), 1, 2});
    merge();
    // Four members were there and one is added, which numbered from 0 gives 4 as the last key. One
    // more than the old maximum would not fit in a signed 64-bit integer.
    EXPECT_EQ(db.scalar("SELECT MAX(sort_key) FROM chain_items"), 4);
}

// A record renamed since the backup is still the same record: the merge lands the
// backup's copy on it by id, the newer name winning where the record keeps a time, and a
// second merge changes nothing. Before, each came back as a second record.
TEST(RestoreMergeRenamed, RecordsRenamedSinceTheBackupAreNotAddedAgain) {
    const QString tracker = "33333333-0000-4000-8000-000000000020";
    const QString item = "33333333-0000-4000-8000-000000000023";
    // One record to follow through the merge: its table and id, the column that shows its name,
    // and the SET clause that renames it.
    struct Kind {
        QString table, id, column, rename;
        bool dated;  // keeps an update time, so the newer of the two names wins
    };
    // One record per table, because the maps below use the table as their key. The position
    // matters as well: the body check further down takes the note template by its index 3. The
    // template's rename also changes its body, so that check has something to see.
    const std::vector<Kind> kinds = {
        {"chains", "33333333-0000-4000-8000-000000000025", "name", "name = 'Soon', name_key = 'soon'", true},
        {"tags", "33333333-0000-4000-8000-000000000026", "name", "name = 'Hot', name_key = 'hot'", true},
        {"saved_views", "33333333-0000-4000-8000-000000000027", "name", "name = 'Ours', name_key = 'ours'",
         true},
        {"note_templates", "33333333-0000-4000-8000-000000000028", "name",
         "name = 'Thank you', name_key = 'thank you', body = 'Many thanks'", true},
        {"reply_snippets", "33333333-0000-4000-8000-000000000029", "name", "name = 'Hey', name_key = 'hey'",
         true},
        {"trackers", tracker, "name", "name = 'Clients'", false},
        {"custom_stages", "33333333-0000-4000-8000-000000000021", "name", "name = 'Called'", false},
        {"tracker_fields", "33333333-0000-4000-8000-000000000022", "name", "name = 'Pay'", false},
        {"applications", item, "role", "role = 'Lead Engineer', role_key = 'lead engineer'", false},
        {"item_checklist", "33333333-0000-4000-8000-000000000024", "text", "text = 'Send the CV'", false},
    };
    // Both directions run on a fresh database, so nothing of the first round reaches the second.
    for (const bool backupNewer : {false, true}) {
        SCOPED_TRACE(backupNewer ? "the backup's copy is newer" : "the live copy is newer");
        Database db;
        // The tracker goes in first and the item before its checklist line, since the rows that
        // follow refer to them by id.
        db.run(
            "INSERT INTO trackers (id, name, kind, sort_key, created_at) VALUES (?, 'Leads', 'custom', 1, 1)",
            {tracker});
        db.run(
            "INSERT INTO custom_stages (id, tracker_id, name, sort_key, created_at) VALUES "
            "('33333333-0000-4000-8000-000000000021', ?, 'Open', 0, 1)",
            {tracker});
        db.run(
            "INSERT INTO tracker_fields (id, tracker_id, name, kind, sort_key, created_at) VALUES "
            "('33333333-0000-4000-8000-000000000022', ?, 'Salary', 'amount', 0, 1)",
            {tracker});
        db.run(
            "INSERT INTO applications (id, tracker_id, company_key, company_name, role, role_key, stage, "
            "created_at, updated_at) VALUES (?, ?, 'acme', 'Acme', 'Engineer', 'engineer', "
            "'custom:33333333-0000-4000-8000-000000000021', 1, 1)",
            {item, tracker});
        db.run(
            "INSERT INTO item_checklist (id, application_id, text, sort_key, created_at, updated_at) VALUES "
            "('33333333-0000-4000-8000-000000000024', ?, 'Send CV', 0, 1, 10)",
            {item});
        db.run(
            "INSERT INTO chains (id, name, name_key, created_at, updated_at) VALUES "
            "('33333333-0000-4000-8000-000000000025', 'Later', 'later', 1, 10)");
        db.run(
            "INSERT INTO tags (id, name, name_key, created_at, updated_at) VALUES "
            "('33333333-0000-4000-8000-000000000026', 'Urgent', 'urgent', 1, 10)");
        db.run(
            "INSERT INTO saved_views (id, name, name_key, definition, sort_key, created_at, updated_at) "
            "VALUES ('33333333-0000-4000-8000-000000000027', 'Mine', 'mine', "
            "'{\"due\":\"any\",\"statuses\":[],\"tagMatch\":\"all\",\"tags\":[],\"text\":\"\",\"version\":1}'"
            ", "
            "0, 1, 10)");
        db.run(
            "INSERT INTO note_templates (id, name, name_key, body, sort_key, created_at, updated_at) VALUES "
            "('33333333-0000-4000-8000-000000000028', 'Thanks', 'thanks', 'Thank you', 0, 1, 10)");
        db.run(
            "INSERT INTO reply_snippets (id, name, name_key, body, sort_key, created_at, updated_at) VALUES "
            "('33333333-0000-4000-8000-000000000029', 'Hi', 'hi', 'Hello there', 0, 1, 10)");
        std::map<QString, QString> before;  // the name each record had in the backup
        for (const Kind& k : kinds)
            before[k.table] = db.text("SELECT " + k.column + " FROM " + k.table + " WHERE id = ?", {k.id});
        // Taken before the renames, so it holds the old names, with an update time of 10 for the
        // dated records.
        const ValidatedBackup backup = backupOfDatabase(db.path);

        std::map<QString, QString> renamed;
        for (const Kind& k : kinds) {
            // The backup's copies were saved at 10, so a live time of 5 makes the backup newer and
            // 20 makes the live record newer. Records not marked as dated get no new time, and
            // their live name has to stay in both rounds.
            db.run("UPDATE " + k.table + " SET " + k.rename +
                       (k.dated ? QString(", updated_at = %1").arg(backupNewer ? 5 : 20) : QString()) +
                       " WHERE id = ?",
                   {k.id});
            renamed[k.table] = db.text("SELECT " + k.column + " FROM " + k.table + " WHERE id = ?", {k.id});
        }
        // The number of rows in each table before the merge, to be compared with the number after
        // it.
        const Dump counts = db.dump();
        db.restore(backup, RestoreMode::merge);
        const Dump once = db.dump();
        for (const Kind& k : kinds) {
            SCOPED_TRACE(k.table.toStdString());
            EXPECT_EQ(once.at(k.table).size(), counts.at(k.table).size()) << "nothing comes back twice";
            // The old name comes back only where the backup is newer and the record is dated. In
            // the other cases the name given since the backup stays.
            EXPECT_EQ(db.text("SELECT " + k.column + " FROM " + k.table + " WHERE id = ?", {k.id}),
                      backupNewer && k.dated ? before[k.table] : renamed[k.table]);
        }
        // A newer copy brings its content along with its name: the live "Many thanks" gives way to
        // the body from the backup.
        if (backupNewer)
            EXPECT_EQ(db.text("SELECT body FROM note_templates WHERE id = ?", {kinds[3].id}), "Thank you");
        // After the first merge the live data should already agree with the backup wherever the
        // backup wins, so repeating it must leave these tables as they are.
        db.restore(backup, RestoreMode::merge);
        const Dump twice = db.dump();
        for (const Kind& k : kinds) EXPECT_EQ(twice.at(k.table), once.at(k.table)) << k.table.toStdString();
    }
}

// The backup's copy is newer but its name now belongs to another live record: the record
// keeps its live name and takes the newer body or colour, which is not lost.
TEST(RestoreMergeRenamed, ANewerCopyWhoseNameWentToAnotherStillBringsItsContent) {
    const QString tag = "33333333-0000-4000-8000-000000000031";
    const QString form = "33333333-0000-4000-8000-000000000032";
    Database db;
    db.run(
        "INSERT INTO tags (id, name, name_key, color, created_at, updated_at) VALUES (?, 'Urgent', 'urgent', "
        "'#CC0000', 1, 10)",
        {tag});
    db.run(
        "INSERT INTO note_templates (id, name, name_key, body, sort_key, created_at, updated_at) VALUES (?, "
        "'Thanks', 'thanks', 'Thank you', 0, 1, 10)",
        {form});
    // Holds Urgent with #CC0000 and Thanks with "Thank you", both updated at 10.
    const ValidatedBackup backup = backupOfDatabase(db.path);

    // Rolled back to an older state, and the names since given to new records.
    db.run("UPDATE tags SET name = 'Hot', name_key = 'hot', color = '#0000CC', updated_at = 5 WHERE id = ?",
           {tag});
    db.run(
        "UPDATE note_templates SET name = 'Hello', name_key = 'hello', body = 'Old', updated_at = 5 WHERE id "
        "= ?",
        {form});
    // A different id now owns the name key "urgent", so the first tag cannot have its old name
    // back without two tags sharing one key.
    db.run(
        "INSERT INTO tags (id, name, name_key, created_at, updated_at) VALUES "
        "('33333333-0000-4000-8000-000000000033', 'Urgent', 'urgent', 1, 20)");
    db.run(
        "INSERT INTO note_templates (id, name, name_key, body, sort_key, created_at, updated_at) VALUES "
        "('33333333-0000-4000-8000-000000000034', 'Thanks', 'thanks', 'Cheers', 1, 1, 20)");
    db.restore(backup, RestoreMode::merge);
    // The record is found by id and the backup's 10 beats the live 5, so the colour is taken over.
    // The name Urgent is in use elsewhere, which leaves Hot in place.
    EXPECT_EQ(db.text("SELECT name || ' ' || color FROM tags WHERE id = ?", {tag}), "Hot #CC0000");
    EXPECT_EQ(db.text("SELECT name || ' ' || body FROM note_templates WHERE id = ?", {form}),
              "Hello Thank you");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM tags"), 2);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM note_templates"), 2);
    const Dump once = db.dump();
    // The backup's name still differs from the live one, yet a second run must neither change the
    // record again nor add a copy under a suffixed name.
    db.restore(backup, RestoreMode::merge);
    const Dump twice = db.dump();
    for (const char* table : {"tags", "note_templates"}) EXPECT_EQ(twice.at(table), once.at(table)) << table;
}

}  // namespace
}  // namespace vantel
