// Replacing the live data with a backup: rows keep the backup's ids; what an older format
// cannot bring back is kept where the format says so, and a replace can be priced first.
#include "RestoreFixture.h"

#include <gtest/gtest.h>

namespace vantel {
namespace {

using namespace restoretest;

const QString tracker = "33333333-0000-4000-8000-000000000001";

// Each test gets its own empty snapshot and live database. Tests that run several cases in a loop
// declare their own pair inside it, so no case starts from what the one before restored.
class RestoreReplace : public ::testing::Test {
protected:
    Database db;
    BackupSnapshot s;
    void SetUp() override { s.trackers = {builtInTracker()}; }
    // Only the Message-ID ties a live row to a backed-up email, so a test picks a match or a miss
    // by passing a Message-ID the backup has or lacks.
    void liveReference(const QString& ref, const QString& messageID) {
        db.run(
            "INSERT INTO email_references (id, account_key, message_id, identity_method, created_at, "
            "updated_at) "
            "VALUES (?, 'acc', ?, 'rfc_message_id', 1, 1)",
            {ref, messageID});
    }
};

TEST_F(RestoreReplace, FormatOneKeepsListsAndAttachesNotesToTheirEmails) {
    // This id is taken on both sides: live it names listed@x, in the backup it names the second
    // email. Restoring that email under its own id would put the wrong email into list C.
    const QString listed = QString::fromStdString(id('A', 2));  // the backup's second id, another email live
    // Same Message-ID as the backup's first email under a different id, so the restored note has
    // to attach to K1 instead of bringing a second row.
    liveReference("K1", "m1@x");
    liveReference(listed, "listed@x");
    // Nothing but a note holds this row. With no list or label pointing at it, the replace is
    // expected to drop it along with the note.
    liveReference("GONE", "gone@x");
    db.run(
        "INSERT INTO notes (id, email_reference_id, content, created_at, updated_at) VALUES ('N', 'GONE', "
        "'x', 1, 1)");
    db.run(
        "INSERT INTO chains (id, name, name_key, created_at, updated_at) VALUES ('C', 'List', 'list', 1, 1)");
    db.run(
        "INSERT INTO chain_items (chain_id, email_reference_id, added_at, sort_key) VALUES ('C', 'K1', 1, "
        "0), "
        "('C', ?, 1, 1)",
        {listed});
    db.run("INSERT INTO email_labels (email_reference_id, title, updated_at) VALUES ('K1', 'Kept title', 1)");
    addEmail(s, 1, "For the listed email");
    addEmail(s, 2, "For a new email");
    const RestoreResult result = db.restore(backupOf(s, 1), RestoreMode::replaceAll);
    EXPECT_TRUE(result.organiserKept);
    EXPECT_EQ(result.chainsKept, 1);
    EXPECT_EQ(db.text("SELECT content FROM notes WHERE email_reference_id = 'K1'"), "For the listed email");
    EXPECT_EQ(db.text("SELECT title FROM email_labels"), "Kept title");
    // The second email is looked up by Message-ID because its id cannot be known beforehand: the
    // backup's own is taken by the listed email, so the restore has to make a new one.
    const QString fresh = db.text("SELECT id FROM email_references WHERE message_id = 'm2@x'");
    EXPECT_NE(fresh, listed);
    EXPECT_EQ(db.text("SELECT content FROM notes WHERE email_reference_id = ?", {fresh}), "For a new email");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM email_references WHERE id = 'GONE'"), 0);
    // K1, the listed email and the new m2@x make three. Four would mean GONE stayed or m1@x was
    // added beside K1.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM email_references"), 3);
}

// Backups of the versions that kept tags and a status on notes as well as on emails come
// back as one set per email: every tag of both, and the status set later.
TEST_F(RestoreReplace, NoteTagsAndStatusOfAnOldBackupJoinTheirEmails) {
    // 5 stands for the formats before emails had a status of their own, 14 for those holding both
    // a note status and an email status.
    for (int level : {5, 14}) {
        SCOPED_TRACE(level);
        Database live;
        BackupSnapshot b;
        b.trackers = {builtInTracker()};
        addEmail(b, 1);
        addEmail(b, 2);
        b.tags = {{id('D', 1), "Urgent", std::nullopt, 1, 1}, {id('D', 2), "Contract", std::nullopt, 1, 1}};
        // Note 1 brings both tags and note 2 the second one. The email tag below repeats a pair
        // note 1 already gives, so the joined set must hold it once: three rows, not four.
        b.noteTags = {{id('B', 1), id('D', 1)}, {id('B', 1), id('D', 2)}, {id('B', 2), id('D', 2)}};
        // Email 1 has only a note status, so "waiting" and its due date stand at both levels. For
        // email 2 the note's "open" carries time 5, and the email's "done" carries the later 7 and
        // 10, so "done" wins wherever the format knows it.
        b.noteStatus = {{id('B', 1), "waiting", "2030-01-01", 20}, {id('B', 2), "open", std::nullopt, 5}};
        b.emailTags = {{id('A', 1), id('D', 2), 4}};
        b.emailStatus = {{id('A', 2), "done", std::nullopt, 7, 10}};
        live.restore(backupOf(b, level), RestoreMode::replaceAll);
        EXPECT_EQ(live.scalar("SELECT COUNT(*) FROM note_tags"), 0);
        EXPECT_EQ(live.scalar("SELECT COUNT(*) FROM note_status"), 0);
        // The last character of each id is the number given to id(), so "1 2" reads as email 1
        // with tag 2.
        EXPECT_EQ(
            live.texts("SELECT substr(email_reference_id, -1) || ' ' || substr(tag_id, -1) FROM email_tags"
                       " ORDER BY email_reference_id, tag_id"),
            (std::vector<QString>{"1 1", "1 2", "2 2"}));
        // Format 5 knew no email statuses: the note's stands. Format 14's email status is newer.
        EXPECT_EQ(live.texts("SELECT status || ' ' || COALESCE(due_on, '-') FROM email_status ORDER BY "
                             "email_reference_id"),
                  (std::vector<QString>{"waiting 2030-01-01", level == 5 ? "open -" : "done -"}));
    }
}

TEST_F(RestoreReplace, KeptSavedViewsFollowTheBackupsTags) {
    // Joining with a quote, comma, quote fills the single quoted slot with any number of ids: two
    // tags a and b become ["a","b"]. The result is compared as text, so key order and spacing
    // matter.
    const auto view = [](const QStringList& tags) {
        return QStringLiteral(
                   R"({"due":"any","statuses":[],"tagMatch":"any","tags":["%1"],"text":"","version":1})")
            .arg(tags.join(QStringLiteral("\",\"")));
    };
    // One tag for each outcome: urgent is in the backup under another id and letter case, gone is
    // not in it, and same is there with the same id.
    const QString urgent = "44444444-0000-4000-8000-000000000001",
                  gone = "44444444-0000-4000-8000-000000000002",
                  same = "44444444-0000-4000-8000-000000000003";
    db.run(
        "INSERT INTO tags (id, name, name_key, created_at, updated_at) VALUES (?, 'Urgent', 'urgent', 1, 1), "
        "(?, "
        "'Gone', 'gone', 1, 1), (?, 'Same', 'same', 1, 1)",
        {urgent, gone, same});
    // V2 starts with a space that parsing and writing the JSON again would lose. It shows that a
    // view whose tags need no new id keeps its text untouched.
    db.run(
        "INSERT INTO saved_views (id, name, name_key, definition, sort_key, created_at, updated_at) VALUES "
        "('V1', "
        "'One', 'one', ?, 0, 1, 1), ('V2', 'Two', 'two', ?, 1, 1, 1)",
        {view({urgent, gone}), " " + view({same})});
    addEmail(s, 1);
    s.tags = {{id('D', 1), "URGENT", std::nullopt, 1, 1}, {same.toStdString(), "Same", std::nullopt, 1, 1}};
    const RestoreResult result = db.restore(backupOf(s, 2), RestoreMode::replaceAll);
    EXPECT_TRUE(result.format3Kept);
    EXPECT_EQ(result.savedViewsKept, 2);
    // Only the urgent id moves to the backup's, matched by name although one side is written
    // URGENT. The id of gone stays in the definition even though no restored tag has it.
    EXPECT_EQ(db.text("SELECT definition FROM saved_views WHERE id = 'V1'"),
              view({QString::fromStdString(id('D', 1)), gone}));
    EXPECT_EQ(db.text("SELECT definition FROM saved_views WHERE id = 'V2'"), " " + view({same}));
}

TEST_F(RestoreReplace, TrackersComeBackPersonalAndTheSyncQueueIsEmptied) {
    db.run(
        "INSERT INTO trackers (id, name, kind, sort_key, created_at, team_id) VALUES (?, 'Team', 'custom', "
        "1, 1, "
        "'team-1')",
        {tracker});
    db.run("INSERT INTO sync_state (team_id, last_seq) VALUES ('team-1', 4)");
    db.run(
        "INSERT INTO sync_outbox (team_id, tracker_id, kind, record_id) VALUES ('team-1', ?, 'tracker', ?)",
        {tracker, tracker});
    db.run("INSERT INTO sync_tombstones (record_id) VALUES ('gone')");
    db.run("INSERT INTO sync_left (tracker_id) VALUES ('left')");
    db.run(
        "INSERT INTO reply_snippets (id, name, name_key, body, sort_key, created_at, updated_at) VALUES "
        "('S', 'S', "
        "'s', 'b', 0, 1, 1)");
    addEmail(s, 1);
    // The same tracker as the live one, but a backup record carries no team, so after the replace
    // it must belong to nobody's team.
    s.trackers.push_back({tracker.toStdString(), "Team", "custom", 1, 1});
    s.customStages = {{id('8', 1), "Open", std::nullopt, 0, 1, tracker.toStdString(), 1}};
    // The item reaches its stage through "custom:" plus the stage's id, and both name the tracker,
    // so all three records have to agree for the item to be added.
    s.applications = {{id('F', 1), "acme", "Acme", "Engineer", "custom:" + id('8', 1), 0, std::nullopt, "[]",
                       std::nullopt, std::nullopt, 1, 1, tracker.toStdString(), std::nullopt}};
    const RestoreResult result = db.restore(backupOf(s, 9), RestoreMode::replaceAll);
    EXPECT_EQ(result.applicationsAdded, 1);
    // quote() turns an SQL NULL into the word NULL, which tells a cleared team apart from an empty
    // string.
    EXPECT_EQ(db.text("SELECT quote(team_id) FROM trackers WHERE id = ?", {tracker}), "NULL");
    for (const char* table : {"sync_applying", "sync_outbox", "sync_tombstones", "sync_state"})
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table), 0) << table;
    // Unlike the four tables above, sync_left is kept: its row must survive the replace.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM sync_left"), 1);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM reply_snippets"), 1) << "a backup without snippets keeps them";
    EXPECT_EQ(db.text("SELECT ends FROM custom_stages"), "1");
}

// Covers the name the built-in tracker ends up with, and that its sort key and creation time come
// from the backup.
TEST_F(RestoreReplace, BuiltInTrackerTakesTheBackupsNameUnderTheNewWord) {
    // A custom tracker may come first and hold the name the live built-in one has.
    const struct {
        // Before format 14 the old default "Internships" becomes "Applications", unless another
        // tracker in the backup holds that name in any letter case; then the old name stays. From
        // 14 on, the backup's name is taken as it is, here "Jobs".
        int schema;
        const char* name;
        const char* other;
        const char* expected;
    } cases[] = {{13, "Internships", nullptr, "Applications"},
                 {13, "Internships", "APPLICATIONS", "Internships"},
                 {14, "Jobs", "Applications", "Jobs"}};
    for (const auto& c : cases) {
        Database fresh;
        BackupSnapshot b;
        addEmail(b, 1);
        // Added ahead of the built-in tracker on purpose: its name goes in while the live built-in
        // row may still hold the same one, so a restore in plain list order could clash.
        if (c.other) b.trackers.push_back({id('9', 1), c.other, "custom", 3, 1});
        b.trackers.push_back({builtIn, c.name, "internships", 4, 7});
        // The item names no tracker, and the check below expects it to land in the built-in one.
        b.applications = {{id('F', 1), "acme", "Acme", "Engineer", "applied", 0, std::nullopt, "[]",
                           std::nullopt, std::nullopt, 1, 1, std::nullopt, std::nullopt}};
        fresh.restore(backupOf(b, c.schema), RestoreMode::replaceAll);
        EXPECT_EQ(fresh.text("SELECT name || '/' || sort_key || '/' || created_at FROM trackers WHERE kind = "
                             "'internships'"),
                  QString(c.expected) + "/4/7");
        EXPECT_EQ(fresh.text("SELECT tracker_id FROM applications"), QString::fromStdString(builtIn));
    }
}

TEST_F(RestoreReplace, NoteLikeTextAndAttachmentBytes) {
    // The length is given because a plain C string would end at the leading NUL and leave the note
    // empty: 1 byte for the NUL and 15 for the words make 16.
    addEmail(s, 1, std::string("\0starts with NUL", 16));
    ValidatedBackup backup = backupOf(s);
    db.restore(backup, RestoreMode::replaceAll);
    // Content with a NUL in it is stored as a blob, since SQLite's text functions may stop at the
    // first NUL.
    EXPECT_EQ(db.text("SELECT typeof(content) FROM notes"), "blob");

    // A line break splits the Base64 text of this attachment, and the restore is expected to
    // refuse it.
    backup.noteAttachments = {{id('7', 1), id('A', 1), "a.txt", "public.data", "aGVs\nbG8=", 1}};
    // Taken after the first restore, so the comparison at the end shows that a failed replace
    // rolls back everything, including the rows it had already cleared.
    const Dump before = db.dump();
    try {
        db.restore(backup, RestoreMode::replaceAll);
        ADD_FAILURE();
    } catch (const BackupError& error) {
        EXPECT_EQ(error.kind(), BackupError::Case::restoreFailed);
    }
    EXPECT_EQ(db.dump(), before);
}

TEST_F(RestoreReplace, LossesOfAnOlderBackupAreCountedFirst) {
    liveReference("R", "m9@x");
    // The change time has to lie after the backup's date, or this note would not count in
    // notesChangedSinceBackup.
    db.run(
        "INSERT INTO notes (id, email_reference_id, content, created_at, updated_at) VALUES ('N', 'R', 'x', "
        "1, ?)",
        {std::int64_t(1'750'000'000'001)});
    db.run(
        "INSERT INTO email_status (email_reference_id, status, since, updated_at) VALUES ('R', 'open', 1, "
        "1)");
    db.run("INSERT INTO email_pins (email_reference_id, pinned_at) VALUES ('R', 1)");
    db.run("INSERT INTO person_cards (sender_key, content, updated_at) VALUES (?, 'card', 1)",
           {QString(64, 'a')});
    db.run(
        "INSERT INTO threads (id, name, company_key, name_is_custom, created_at, updated_at) VALUES ('T', "
        "'Acme', "
        "'acme', 0, 1, 1)");
    // One row that counts twice against format 5: as a custom tracker the format cannot hold, and
    // as a shared one that loses its team. Against the current format only the second loss
    // remains.
    db.run(
        "INSERT INTO trackers (id, name, kind, sort_key, created_at, team_id) VALUES (?, 'Team', 'custom', "
        "1, 1, "
        "'team-1')",
        {tracker});
    db.run(
        "INSERT INTO applications (id, company_key, company_name, role, role_key, stage, created_at, "
        "updated_at) "
        "VALUES ('I', 'acme', 'Acme', 'Eng', 'eng', 'applied', 1, 1)");
    db.run(
        "INSERT INTO item_checklist (id, application_id, text, sort_key, created_at, updated_at) VALUES "
        "('C', 'I', "
        "'Send', 0, 1, 1)");
    addEmail(s, 1);

    // Format 5 holds companies and items, not their checklists, custom trackers, email
    // follow-ups or cards.
    BackupDatabase::ReplaceLosses older;
    older.checklistEntries = 1;
    older.customTrackers = 1;
    older.emailStatuses = 1;
    older.emailPins = 1;
    older.personCards = 1;
    older.sharedTrackers = 1;
    older.notesChangedSinceBackup = 1;
    // The whole struct is compared, so a loss counted in any field not set above fails too.
    // Nothing is restored between the calls, and all three formats are priced against the same
    // live rows.
    EXPECT_EQ(BackupDatabase::replaceLosses(backupOf(s, 5), db.path), older);

    BackupDatabase::ReplaceLosses current;
    current.sharedTrackers = 1;
    current.notesChangedSinceBackup = 1;
    EXPECT_EQ(BackupDatabase::replaceLosses(backupOf(s), db.path), current);
    EXPECT_TRUE(current.any());
    EXPECT_FALSE(BackupDatabase::ReplaceLosses{}.any());

    const auto format1 = BackupDatabase::replaceLosses(backupOf(s, 1), db.path);
    EXPECT_EQ(format1.companies, 1);
    EXPECT_EQ(format1.items, 1);
}

}  // namespace
}  // namespace vantel
