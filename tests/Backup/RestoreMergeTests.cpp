// Merging a backup into live data: emails by identity, notes only where the backup's
// copy is newer (the live text kept as a version first), lists and tags by name key,
// memberships appended, statuses and reminders only when strictly newer.
#include "Backup/RestoreWriters.h"
#include "Notes/Stores/NoteStore.h"
#include "RestoreFixture.h"

#include <gtest/gtest.h>

namespace vantel {
namespace {

using namespace restoretest;

// Checks, row by row, what a merge may change in live notes, lists, statuses and tags. Tests put
// live rows in with SQL, describe the backup in a snapshot, merge it once and compare both the
// tables and the counts in the result. Backup emails find their live twins by account and
// Message-ID, and rows that refer to an email or note have to follow it to the live id. The last
// test needs no database and calls the function that rewrites tag ids in a saved view's
// definition.
class RestoreMerge : public ::testing::Test {
protected:
    Database db;
    BackupSnapshot s;

    void SetUp() override { s.trackers = {builtInTracker()}; }

    // A live email known by Message-ID, with a note unless `content` is empty.
    void liveEmail(const QString& ref, const QString& messageID, const QString& content = {},
                   std::int64_t at = 2000) {
        db.run(QStringLiteral(
                   "INSERT INTO email_references (id, account_key, message_id, identity_method, created_at, "
                   "updated_at) VALUES (?, 'acc', ?, 'rfc_message_id', 1, 1)"),
               {ref, messageID});
        // The note's id is the reference with "-N" added, so the note of L1 is "L1-N", which the
        // tests use directly. `at` is its update time, the value a merge compares.
        if (!content.isEmpty())
            db.run(QStringLiteral(
                       "INSERT INTO notes (id, email_reference_id, content, created_at, updated_at) VALUES "
                       "(?, ?, ?, 1, ?)"),
                   {ref + QStringLiteral("-N"), ref, content, at});
    }
    // A BackupError is not caught here; it leaves the test body and GoogleTest reports it as a
    // failure.
    RestoreResult merge(int level = 14) { return db.restore(backupOf(s, level), RestoreMode::merge); }
};

TEST_F(RestoreMerge, NotesTakeOnlyAStrictlyNewerCopyAndKeepTheLiveText) {
    liveEmail("L1", "m1@x", "Live one", 2000);
    liveEmail("L2", "m2@x", "Live two", 2000);
    liveEmail("L3", "m3@x", "Same three", 2000);
    addEmail(s, 1, "Backup one", 2000);  // a tie: the live copy stays
    addEmail(s, 2, "Backup two", 2001);  // one millisecond newer
    addEmail(s, 3, "Same three", 1500);  // older, and the same text: nothing was kept back
    // Index 1 is the second email, whose newer reference time should reach the live reference L2.
    s.references[1].updatedAt = 3000;
    const RestoreResult result = merge();
    // One email for each outcome: L1 ties with different text, L3 has equal text whatever its age,
    // and L2 is replaced.
    EXPECT_EQ(result.keptExisting, 1);
    EXPECT_EQ(result.alreadySame, 1);
    EXPECT_EQ(result.updated, 1);
    EXPECT_EQ(result.added, 0);
    EXPECT_EQ(result.notesAfter, 3);
    EXPECT_EQ(db.text("SELECT content FROM notes WHERE id = 'L1-N'"), "Live one");
    // The live note keeps its id but takes the text and both times from the backup; the text, 1000
    // and 2001 are joined here into one string.
    EXPECT_EQ(db.text("SELECT content || created_at || '/' || updated_at FROM notes WHERE id = 'L2-N'"),
              "Backup two1000/2001");
    EXPECT_EQ(db.scalar("SELECT updated_at FROM email_references WHERE id = 'L2'"), 3000);
    // The overwritten text is the note's newest version, in the note store's shape.
    EXPECT_EQ(db.texts("SELECT content || '/' || created_at || '/' || updated_at FROM note_versions WHERE "
                       "email_reference_id = 'L2'"),
              std::vector<QString>{"Live two/2000/1800000000000"});
    // L1's text was not overwritten, so there is nothing to keep as a version.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM note_versions WHERE email_reference_id = 'L1'"), 0);
}

TEST_F(RestoreMerge, KeptTextStaysWithinTheVersionCap) {
    liveEmail("L1", "m1@x", "Live", 2000);
    // Fills the history exactly to its limit, V0 being the oldest, so that one more version must
    // push one out.
    for (int n = 0; n < NoteStore::keptVersions; ++n)
        db.run(
            "INSERT INTO note_versions (id, email_reference_id, content, created_at, updated_at) VALUES (?, "
            "'L1', "
            "?, ?, ?)",
            {QStringLiteral("V%1").arg(n), QStringLiteral("old %1").arg(n), n, n});
    addEmail(s, 1, "Newer", 5000);
    merge();
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM note_versions"), NoteStore::keptVersions);
    // The kept text is stamped with the time of the merge, far above the small numbers used for
    // the old versions, and so sorts first.
    EXPECT_EQ(db.text("SELECT content FROM note_versions ORDER BY updated_at DESC LIMIT 1"), "Live");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM note_versions WHERE id = 'V0'"), 0) << "the oldest gives way";
}

TEST_F(RestoreMerge, EmailsMatchByIdentityAndTakenIdsGetFreshOnes) {
    // The backup's reference id is used live by another email; a fingerprint reference
    // never matches a Message-ID one of the same account.
    liveEmail(QString::fromStdString(id('A', 1)), "other@x", "Other");
    addEmail(s, 1, "Mine");
    // A reference without a Message-ID, known by its 64-character fingerprint instead.
    s.references.push_back(
        {id('A', 2), "acc", std::nullopt, std::string(64, 'a'), "composite_fingerprint", 1, 1});
    s.notes.push_back({id('B', 2), id('A', 2), "By fingerprint", 1, 1});
    liveEmail("FP", "fp@x", "Live by id");
    s.chains = {{id('C', 1), "List", std::nullopt, 1, 1}};
    // The membership, like the label below, names the backup's id, which in live data is the email
    // other@x. Both must move to the new id.
    s.chainItems = {{id('C', 1), id('A', 1), 1, 7}};
    s.emailLabels = {{id('A', 1), "Subject", std::nullopt, std::nullopt, 1}};
    const RestoreResult result = merge();
    EXPECT_EQ(result.added, 2);
    // The new id is chosen during the merge, so it is looked up by the Message-ID.
    const QString fresh = db.text("SELECT id FROM email_references WHERE message_id = 'm1@x'");
    EXPECT_NE(fresh, QString::fromStdString(id('A', 1)));
    EXPECT_EQ(db.text("SELECT content FROM notes WHERE email_reference_id = ?", {fresh}), "Mine");
    // The list itself is new, so there are no live members to go after and the backup's key 7 is
    // kept.
    EXPECT_EQ(db.scalar("SELECT sort_key FROM chain_items WHERE email_reference_id = ?", {fresh}), 7);
    EXPECT_EQ(db.text("SELECT title FROM email_labels WHERE email_reference_id = ?", {fresh}), "Subject");
    // Two live references and two added ones; neither backup email was taken for a live one.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM email_references"), 4);
}

TEST_F(RestoreMerge, ListsJoinByNameAndMembershipsGoAfterTheLastItem) {
    db.run(
        "INSERT INTO chains (id, name, name_key, created_at, updated_at) VALUES ('LIVE', 'Short List', "
        "'short "
        "list', 1, 1)");
    for (int n = 0; n < 3; ++n) {
        liveEmail(QStringLiteral("L%1").arg(n), QStringLiteral("m%1@x").arg(n), "x");
        db.run(
            "INSERT INTO chain_items (chain_id, email_reference_id, added_at, sort_key) VALUES ('LIVE', ?, "
            "1, ?)",
            {QStringLiteral("L%1").arg(n), n});
    }
    for (int n = 0; n < 5; ++n) addEmail(s, n, "x", 1);
    // The backup's title has the later time, 99 against 1, and the live title still stays.
    s.emailLabels = {{id('A', 0), "Backup title", std::nullopt, std::nullopt, 99}};
    db.run("INSERT INTO email_labels (email_reference_id, title, updated_at) VALUES ('L0', 'Live title', 1)");
    s.chains = {{id('C', 1), "SHORT LIST", "#000000", 1, 1}};
    // m0 and m2 are listed already; m3 and m4 come in the order of their backup keys.
    s.chainItems = {{id('C', 1), id('A', 3), 1, 5},
                    {id('C', 1), id('A', 0), 1, 1},
                    {id('C', 1), id('A', 2), 1, 9},
                    {id('C', 1), id('A', 4), 1, 7}};
    const RestoreResult result = merge();
    EXPECT_EQ(result.chainsAdded, 0);
    EXPECT_EQ(result.chainItemsAdded, 2);
    EXPECT_EQ(
        db.texts(
            "SELECT substr(email_reference_id, -2) || '=' || sort_key FROM chain_items ORDER BY sort_key"),
        (std::vector<QString>{"L0=0", "L1=1", "L2=2", "03=3", "04=4"}));
    EXPECT_EQ(db.text("SELECT title FROM email_labels WHERE email_reference_id = 'L0'"), "Live title");
}

TEST_F(RestoreMerge, StatusesAndRemindersGiveWayOnlyToNewerOnes) {
    liveEmail("L1", "m1@x", "x");
    liveEmail("L2", "m2@x", "x");
    db.run(
        "INSERT INTO note_status (note_id, status, updated_at) VALUES ('L1-N', 'open', 10), ('L2-N', 'open', "
        "10)");
    db.run(
        "INSERT INTO email_status (email_reference_id, status, since, updated_at) VALUES ('L1', 'open', 1, "
        "10)");
    db.run("INSERT INTO email_pins (email_reference_id, pinned_at) VALUES ('L1', 5)");
    db.run("INSERT INTO follow_up_reminders (note_id, remind_at, updated_at) VALUES ('L1-N', 100, 10)");
    addEmail(s, 1, "x", 1);
    addEmail(s, 2, "x", 1);
    // The first is a tie with the live note status at 10 and must lose; the second is newer by one
    // and must win.
    s.noteStatus = {{id('B', 1), "done", std::nullopt, 10}, {id('B', 2), "waiting", "2030-01-01", 11}};
    s.emailStatus = {{id('A', 1), "done", std::nullopt, 1, 10}, {id('A', 2), "waiting", std::nullopt, 2, 3}};
    s.emailPins = {{id('A', 1), 99}};
    s.followUpReminders = {{id('B', 1), 200, std::nullopt, std::nullopt, 11},
                           {id('B', 2), 300, std::nullopt, std::nullopt, 1}};
    const RestoreResult result = merge();
    // Note statuses, the live ones and the backup's, end on their emails: the newer wins.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM note_status"), 0);
    // For L2 three statuses compete: the live note's at 10, the backup note's at 11 and the backup
    // email's at 3. The due date shows that the one from 11 won, since the one from 3 has none.
    EXPECT_EQ(
        db.texts(
            "SELECT status || ' ' || COALESCE(due_on, '-') FROM email_status ORDER BY email_reference_id"),
        (std::vector<QString>{"open -", "waiting 2030-01-01"}));
    // An email that is already pinned keeps its own time, even though the backup's pin is later.
    EXPECT_EQ(db.scalar("SELECT pinned_at FROM email_pins WHERE email_reference_id = 'L1'"), 5);
    EXPECT_EQ(db.texts("SELECT remind_at FROM follow_up_reminders ORDER BY note_id"),
              (std::vector<QString>{"200", "300"}));
    // The first reminder replaced a live one, 11 against 10. Only the second, on a note that had
    // none, counts as added.
    EXPECT_EQ(result.remindersAdded, 1);
}

TEST_F(RestoreMerge, TagsAndSavedViewsFollowTheLiveTags) {
    liveEmail("L1", "m1@x", "x");
    db.run(
        "INSERT INTO tags (id, name, name_key, created_at, updated_at) VALUES ('CCCCCCCC-0000-4000-8000-"
        "0000000000AA', 'Urgent', 'urgent', 1, 1)");
    addEmail(s, 1, "x", 1);
    s.tags = {{id('D', 1), "URGENT", std::nullopt, 1, 1}, {id('D', 2), "New", std::nullopt, 1, 1}};
    s.noteTags = {{id('B', 1), id('D', 1)}};
    s.emailTags = {{id('A', 1), id('D', 2), 4}};
    // The view filters by both backup tags. One of them joins the live Urgent under another id, so
    // the id inside this text has to be rewritten too, or the view would point to a tag that does
    // not exist.
    const std::string definition = R"({"due":"any","statuses":[],"tagMatch":"any","tags":[")" + id('D', 1) +
                                   R"(",")" + id('D', 2) + R"("],"text":"","version":1})";
    s.savedViews = {{id('E', 1), "Both", definition, 0, 1, 1}};
    const RestoreResult result = merge();
    EXPECT_EQ(result.tagsAdded, 1);
    // The backup's note tag joins its email's tags: one set, nothing lost.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM note_tags"), 0);
    // Both tags end on L1, one from the note and one from the email, the first under the live
    // tag's id.
    EXPECT_EQ(db.texts("SELECT email_reference_id || ' ' || tag_id FROM email_tags ORDER BY tag_id"),
              (std::vector<QString>{"L1 CCCCCCCC-0000-4000-8000-0000000000AA",
                                    "L1 " + QString::fromStdString(id('D', 2))}));
    EXPECT_TRUE(
        db.text("SELECT definition FROM saved_views").contains("CCCCCCCC-0000-4000-8000-0000000000AA"));
}

TEST(RestoreDefinitions, TagIdsAreMappedOrLeftByteForByte) {
    const std::string a = id('D', 1), b = id('D', 2), c = id('D', 3);
    // Writes a definition with the given tags in one fixed key order, so that expected and actual
    // text can be compared as plain strings.
    const auto view = [](const std::vector<std::string>& tags) {
        std::string list;
        for (const auto& t : tags) list += (list.empty() ? "\"" : ",\"") + t + "\"";
        return R"({"due":"any","statuses":[],"tagMatch":"any","tags":[)" + list +
               R"(],"text":"","version":1})";
    };
    // Both a and b lead to c, as when two backup tags join one live tag; the result must then list
    // c once.
    const restore::IdMap map{{a, c}, {b, c}};
    const struct {
        std::string in, out;
    } cases[] = {
        {view({a, b}), view({c})},                                           // two tags that became one
        {view({c}), view({c})},                                              // nothing to map
        {R"({"version":3,"tags":["x"]})", R"({"version":3,"tags":["x"]})"},  // a later format
        {"not json", "not json"},
    };
    for (const auto& t : cases) EXPECT_EQ(restore::remappedDefinition(t.in, map), t.out) << t.in;
}

}  // namespace
}  // namespace vantel
