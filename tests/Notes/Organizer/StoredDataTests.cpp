// Counting and deleting whole kinds of stored data on a migrated database: the schema's
// cascades decide what goes with each kind, and the sweep keeps every email that
// something still uses.
#include "Notes/Stores/NoteStore.h"
#include "SharingFixture.h"

#include <map>

namespace vantel::test {
namespace {

// Each test gets its own instance of this fixture, so rows written by one test do not reach the
// next. Setup goes through the store where a suitable call exists, and through raw SQL where a
// test needs one exact row in one table.
class StoredDataTest : public ::testing::Test {
protected:
    SharingMac mac;
    // Bound to the store that mac owns, so mac has to stay declared above it: members are
    // initialised in declaration order, and this line reads mac.store.
    OrganizerStore& store = *mac.store;

    // Returns the reference id as text, the form the raw SQL bindings below take; calls that want
    // a QUuid convert it back with uuid() or parseUUID().
    QString email(const QString& messageID, const QString& title = QStringLiteral("Subject")) {
        return uuidString(store.ensureEmail(rfc(messageID), title));
    }
    // Writes the row directly, so the note starts with no tag and no status, and its only tie is
    // to the email it references. That tie alone must keep the email known.
    QString note(const QString& reference, const QString& content = QStringLiteral("text")) {
        const QString id = newUUIDString();
        mac.db().run(
            "INSERT INTO notes (id, email_reference_id, content, created_at, updated_at) VALUES "
            "(?, ?, ?, 1, 1)",
            {id, reference, content});
        return id;
    }
    // Tells whether the email survived a sweep: its row in email_references is either still there
    // or gone.
    bool known(const QString& reference) {
        return mac.count("email_references WHERE id = ?", {reference}) == 1;
    }
    // at() throws for a kind that is not in the map, so a forgotten kind fails the test instead of
    // reading as zero.
    std::int64_t countOf(StoredKind kind) { return store.storedCounts().at(kind); }
};

TEST_F(StoredDataTest, AnEmptyDatabaseCountsZeroForEveryKind) {
    const auto counts = store.storedCounts();
    // The number guards the list of kinds itself: the loop below covers just what allCases names,
    // so a kind added or dropped has to be reflected here.
    ASSERT_EQ(counts.size(), 13u);
    for (StoredKind kind : StoredKinds::allCases)
        EXPECT_EQ(counts.at(kind), 0) << StoredKinds::rawValue(kind).toStdString();
}

TEST_F(StoredDataTest, RawValuesRoundTripAndNothingElseIsAKind) {
    for (StoredKind kind : StoredKinds::allCases)
        EXPECT_EQ(StoredKinds::fromRawValue(StoredKinds::rawValue(kind)), kind);
    // A text that matches no kind gives nullopt; there is no fallback to a default kind.
    EXPECT_EQ(StoredKinds::fromRawValue("Notes"), std::nullopt);
    EXPECT_EQ(StoredKinds::fromRawValue(""), std::nullopt);
}

TEST_F(StoredDataTest, CountsAddUpTheTablesOfEachKind) {
    const QString a = email("a");
    const QString n = note(a);
    const QUuid ref = *parseUUID(a);
    store.setEmailStatus(TrackerStatus::waiting, std::nullopt, ref);
    store.setPinned(true, ref);
    // Set through the note, this lands on the email that already has the waiting status and
    // replaces it. That is why the follow-ups below come to 2 and not 3.
    store.setStatus(TrackerStatus::open, std::nullopt, *parseUUID(n));
    mac.db().run(
        "INSERT INTO note_templates (id, name, name_key, body, sort_key, created_at, updated_at) "
        "VALUES ('t', 'T', 't', 'b', 0, 0, 0)");
    mac.db().run(
        "INSERT INTO reply_snippets (id, name, name_key, body, sort_key, created_at, updated_at) "
        "VALUES ('s', 'S', 's', 'b', 0, 0, 0)");
    EXPECT_EQ(countOf(StoredKind::notes), 1);
    // The note's status is its email's: one status row and the pin.
    EXPECT_EQ(countOf(StoredKind::followUps), 2);
    // One kind over two tables: one row in note_templates and one in reply_snippets make 2.
    EXPECT_EQ(countOf(StoredKind::templates), 2);
}

TEST_F(StoredDataTest, DeletingNotesThroughTheOrganizerTouchesNothing) {
    note(email("a"));
    // The organizer counts notes but does not delete them: the call returns without an error and
    // leaves the row. NoteStore::deleteEverything is the way to remove notes, as the last test
    // here shows.
    store.deleteStored(StoredKind::notes);
    EXPECT_EQ(mac.count("notes"), 1);
}

TEST_F(StoredDataTest, DeletingListsDropsEmailsKnownOnlyThroughAList) {
    const auto list = store.createChain("Reading", std::nullopt);
    // Adding to the list is what makes both emails known. The tag set below gives the second one
    // another use, which is the sole difference between them when the lists go.
    store.addItem(list.id, rfc("only-listed"), label("Only listed"));
    store.addItem(list.id, rfc("tagged"), label("Tagged"));
    const QString onlyListed = *mac.text("SELECT id FROM email_references WHERE message_id = 'only-listed'");
    const QString tagged = *mac.text("SELECT id FROM email_references WHERE message_id = 'tagged'");
    const auto tag = store.createTag("Work", std::nullopt);
    store.setEmailTag(tag.id, uuid(tagged), true);

    store.deleteStored(StoredKind::collections);

    EXPECT_EQ(mac.count("chains"), 0);
    EXPECT_EQ(mac.count("chain_items"), 0);
    EXPECT_FALSE(known(onlyListed));
    // The label goes with its reference, so no title is left behind for an email that is no longer
    // known.
    EXPECT_EQ(mac.count("email_labels WHERE email_reference_id = ?", {onlyListed}), 0);
    EXPECT_TRUE(known(tagged));
    EXPECT_EQ(mac.text("SELECT title FROM email_labels WHERE email_reference_id = ?", {tagged}), "Tagged");
}

TEST_F(StoredDataTest, DeletingEmailsInHomeDropsCompaniesAndKeepsWhatElseUsesTheEmails) {
    const CompanyIdentity acme{"acme.com", "Acme", QString("acme.com")};
    // All three emails are recorded for the same company. The id returned for the first is what
    // the company note, the alias and the item below attach to.
    const auto thread = *store.record(rfc("plain"), label("Plain"), acme, {});
    store.record(rfc("noted"), label("Noted"), acme, {});
    store.record(rfc("in-item"), label("In item"), acme, {});
    const QString plain = *mac.text("SELECT id FROM email_references WHERE message_id = 'plain'");
    const QString noted = *mac.text("SELECT id FROM email_references WHERE message_id = 'noted'");
    const QString inItem = *mac.text("SELECT id FROM email_references WHERE message_id = 'in-item'");
    // From here each email has a different fate: "noted" is held by this note, "in-item" by the
    // application_emails row below, and "plain" by nothing except the company's thread.
    note(noted);
    store.setCompanyNote(thread, "Met at the fair");
    mac.db().run("INSERT INTO thread_aliases (company_key, thread_id) VALUES ('acme-alias', ?)",
                 {uuidString(thread)});
    const QString builtIn = *mac.text("SELECT id FROM trackers WHERE kind = 'internships'");
    const QString item = mac.addItem(builtIn, "Acme", "Engineer", "applied");
    // The item points at the thread that is about to go. The item itself must outlive it, with the
    // link set to NULL, as the check after the deletion shows.
    mac.db().run("UPDATE applications SET thread_id = ? WHERE id = ?", {uuidString(thread), item});
    mac.db().run(
        "INSERT INTO application_emails (email_reference_id, application_id, source, added_at) "
        "VALUES (?, ?, 'manual', 0)",
        {inItem, item});
    // The kind counts emails, not companies: three emails of one company give 3.
    ASSERT_EQ(countOf(StoredKind::emails), 3);

    store.deleteStored(StoredKind::emails);

    EXPECT_EQ(mac.count("threads"), 0);
    EXPECT_EQ(mac.count("thread_items"), 0);
    EXPECT_EQ(mac.count("thread_aliases"), 0);
    EXPECT_EQ(mac.count("company_notes"), 0);
    EXPECT_EQ(mac.count("applications WHERE id = ? AND thread_id IS NULL", {item}), 1);
    EXPECT_FALSE(known(plain));
    EXPECT_EQ(mac.count("email_labels WHERE email_reference_id = ?", {plain}), 0);
    EXPECT_TRUE(known(noted));
    EXPECT_TRUE(known(inItem));
}

TEST_F(StoredDataTest, DeletingTagsTakesThemOffEveryEmailAndNote) {
    const QString a = email("a");
    const QString n = note(a);
    const auto tag = store.createTag("Work", std::nullopt);
    store.setEmailTag(tag.id, uuid(a), true);
    // The second route to the same email: a tag attached through a note is stored on the note's
    // email, so both calls end in one email_tags row.
    store.attachTag(tag.id, uuid(n));

    store.deleteStored(StoredKind::tags);

    EXPECT_EQ(mac.count("tags"), 0);
    EXPECT_EQ(mac.count("email_tags"), 0);
    EXPECT_EQ(mac.count("note_tags"), 0);
    EXPECT_TRUE(known(a));  // the note keeps it
    EXPECT_EQ(mac.count("notes"), 1);
}

TEST_F(StoredDataTest, DeletingTrackersLeavesTheBuiltInTrackerEmptyAndSharedTrackersWhole) {
    // The test never creates this tracker; it is part of the migrated database and is found by its
    // kind. Deleting trackers must empty it but keep it.
    const QString builtIn = *mac.text("SELECT id FROM trackers WHERE kind = 'internships'");
    const QString builtInField = mac.addField(builtIn, "Salary");
    const QString builtInItem = mac.addItem(builtIn, "Acme", "Engineer", "applied");
    mac.setValue(builtInItem, builtInField, "100");
    const QString hiring = mac.addTracker("Hiring");
    const QString stage = mac.addStage(hiring, "First", 1);
    mac.addField(hiring, "Level");
    const QString hiringItem = mac.addItem(hiring, "Globex", "Lead", custom(stage));
    mac.addCheck(hiringItem, "Call");
    // Nothing but its place in the Hiring item uses this email, so once the cascade has removed
    // the item the sweep has to drop the email as well.
    const QString filed = email("filed");
    mac.db().run(
        "INSERT INTO application_emails (email_reference_id, application_id, source, added_at) "
        "VALUES (?, ?, 'manual', 0)",
        {filed, hiringItem});
    mac.db().run("INSERT INTO application_ignored (email_reference_id, ignored_at) VALUES (?, 0)",
                 {email("no")});

    const QString shared = mac.addTracker("Team board");
    const QString sharedStage = mac.addStage(shared, "Open", 1);
    mac.addItem(shared, "Initech", "Analyst", custom(sharedStage));
    store.shareTracker(uuid(shared), "team-1");
    // Taken after sharing, which itself queues rows. An equal number after the deletion means that
    // no change was queued for the team.
    const std::int64_t outbox = mac.count("sync_outbox");
    ASSERT_GT(outbox, 0);
    // Acme in the built-in tracker and Globex in Hiring make 2; Initech sits in the shared tracker
    // and is left out.
    EXPECT_EQ(countOf(StoredKind::tracker), 2);  // shared items are not offered

    store.deleteStored(StoredKind::tracker);

    EXPECT_EQ(mac.count("trackers WHERE team_id IS NULL"), 1);
    EXPECT_EQ(mac.count("trackers WHERE id = ?", {builtIn}), 1);
    // The field definition belongs to the tracker and stays, while the value "100" belonged to the
    // deleted item and goes with it.
    EXPECT_EQ(mac.count("tracker_fields WHERE tracker_id = ?", {builtIn}), 1);
    EXPECT_EQ(mac.count("applications WHERE tracker_id = ?", {builtIn}), 0);
    EXPECT_EQ(mac.count("custom_stages WHERE tracker_id = ?", {hiring}), 0);
    EXPECT_EQ(mac.count("tracker_fields WHERE tracker_id = ?", {hiring}), 0);
    EXPECT_EQ(mac.count("item_checklist"), 0);
    EXPECT_EQ(mac.count("item_field_values"), 0);
    EXPECT_EQ(mac.count("application_emails"), 0);
    EXPECT_EQ(mac.count("application_ignored"), 0);
    EXPECT_FALSE(known(filed));
    // The shared tracker is untouched and nothing went to the teammates.
    EXPECT_EQ(mac.count("trackers WHERE id = ?", {shared}), 1);
    EXPECT_EQ(mac.count("applications WHERE tracker_id = ?", {shared}), 1);
    EXPECT_EQ(mac.count("custom_stages WHERE tracker_id = ?", {shared}), 1);
    EXPECT_EQ(mac.count("sync_outbox"), outbox);
    EXPECT_EQ(countOf(StoredKind::tracker), 0);
}

TEST_F(StoredDataTest, OwnRowsOnlyForTheSimpleKinds) {
    const QString a = email("a");
    const QUuid ref = uuid(a);
    note(a);
    store.recordView(MessageIdentity::rfc("acct", "a"));
    store.setPersonCard(QString(64, QLatin1Char('a')), "Card");
    mac.db().run(
        "INSERT INTO note_versions (id, email_reference_id, content, created_at, updated_at) "
        "VALUES ('v', ?, 'old', 0, 0)",
        {a});
    store.setPinned(true, ref);
    // Pairs each kind with one table that holds its rows, so a single loop can run the same check
    // for all four.
    const struct {
        StoredKind kind;
        QString table;
    } cases[] = {
        {StoredKind::recentlyViewed, "email_views"},
        {StoredKind::personCards, "person_cards"},
        {StoredKind::noteHistory, "note_versions"},
        {StoredKind::followUps, "email_pins"},
    };
    for (const auto& c : cases) {
        // Makes sure there is a row to lose; otherwise the zero after the deletion would prove
        // nothing. The note is checked in every round because it shares its email with several of
        // these rows.
        ASSERT_EQ(mac.count(c.table), 1) << c.table.toStdString();
        store.deleteStored(c.kind);
        EXPECT_EQ(mac.count(c.table), 0) << c.table.toStdString();
        EXPECT_EQ(mac.count("notes"), 1);
    }
}

TEST_F(StoredDataTest, AFailedSweepKeepsTheKindsRows) {
    // The tag is the email's only use, so deleting tags makes the sweep reach for this email and
    // run into the trigger below.
    const QString a = email("a");
    store.setEmailTag(store.createTag("Work", std::nullopt).id, uuid(a), true);
    // A TEMP trigger fires only on the connection that created it, so this works because the store
    // deletes over the same connection that mac.db() returns.
    mac.db().exec(
        "CREATE TEMP TRIGGER refuse_sweep BEFORE DELETE ON email_references "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");

    EXPECT_THROW(store.deleteStored(StoredKind::tags), OrganizerError);

    // RAISE(ABORT) undoes just the failing statement. That the tag rows are back as well shows
    // that the deletion and the sweep share one transaction.
    EXPECT_EQ(mac.count("tags"), 1);
    EXPECT_EQ(mac.count("email_tags"), 1);
    EXPECT_TRUE(known(a));
}

TEST_F(StoredDataTest, AFailingCountThrowsWithoutAPartialMap) {
    // With one table gone a single count fails, and the whole call must throw rather than report
    // that kind as zero or leave it out.
    mac.db().exec("DROP TABLE person_cards");
    EXPECT_THROW(store.storedCounts(), OrganizerError);
}

TEST_F(StoredDataTest, DeletingNotesKeepsTheEmailsThatCarryTagsStatusOrCompanies) {
    const QString tagged = email("tagged");
    const QString plain = email("plain");
    const QString taggedNote = note(tagged);
    note(plain);
    const auto tag = store.createTag("Work", std::nullopt);
    store.setEmailTag(tag.id, uuid(tagged), true);
    store.attachTag(tag.id, uuid(taggedNote));
    store.setStatus(TrackerStatus::open, std::nullopt, uuid(taggedNote));
    mac.db().run(
        "INSERT INTO note_versions (id, email_reference_id, content, created_at, updated_at) "
        "VALUES ('v', ?, 'old', 0, 0)",
        {tagged});

    // NoteStore is handed the path of the same database file. The 2 is the number of notes; the
    // old version row deleted along with them is not counted.
    EXPECT_EQ(NoteStore(mac.path).deleteEverything(), 2);

    EXPECT_EQ(mac.count("notes"), 0);
    EXPECT_EQ(mac.count("note_versions"), 0);
    EXPECT_EQ(mac.count("note_tags"), 0);
    EXPECT_EQ(mac.count("note_status"), 0);
    EXPECT_EQ(mac.count("email_tags"), 1);
    // The tag was also set on the email itself, so the email is still in use without its note;
    // "plain" had nothing but its note.
    EXPECT_TRUE(known(tagged));
    EXPECT_FALSE(known(plain));
}

}  // namespace
}  // namespace vantel::test
