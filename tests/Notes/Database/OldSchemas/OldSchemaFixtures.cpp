/*
 * Builds Notes databases for tests by replaying the schema history one version at a time. Each
 * round applies the migrations up to one step and then inserts rows shaped for the tables as they
 * stand at that step, so every later migration has existing data to work on. Rows of later steps
 * reuse ids from earlier ones, which is why the steps must run in ascending order from an empty
 * database. The same path can also produce a compact single-file database on disk.
 */
#include "OldSchemaFixtures.h"

#include "Notes/Database/MigrationRunner.h"
#include "Notes/Database/Migrations.h"

#include <stdexcept>

namespace vantel::OldSchemaFixtures {

namespace {

const QString senderKey = QString(64, QLatin1Char('a'));

// Writes only the rows that belong to one step, not those of earlier steps. Most inserts name no
// columns, so their value lists must match the table exactly as it is at that version:
// custom_stages takes five values in step 5 but seven in step 9. Changing a migration that is
// already listed can therefore break the insert here.
void rows(SQLiteDatabase& db, int version) {
    // Values bind to the question marks in order, so an id used twice in a statement has to be
    // listed twice.
    const auto run = [&](const char* sql, const SQLValues& values = {}) {
        db.run(QString::fromUtf8(sql), values);
    };
    switch (version) {
        case 1:
            // The two references cover both ways of identifying an email: this one has a message
            // id and no fingerprint, the next a 64-character fingerprint and no message id. Each
            // then gets a note that carries its id.
            run("INSERT INTO email_references VALUES (?, 'account-1', 'm1@example.com', NULL, "
                "'rfc_message_id', ?, ?)",
                {rfcEmail, at, at});
            run("INSERT INTO email_references VALUES (?, 'account-1', NULL, ?, 'composite_fingerprint', ?, "
                "?)",
                {fingerprintEmail, QString(64, QLatin1Char('f')), at, at});
            run("INSERT INTO notes VALUES (?, ?, 'Call back on Monday', ?, ?)", {rfcNote, rfcEmail, at, at});
            run("INSERT INTO notes VALUES (?, ?, 'Known only by its headers', ?, ?)",
                {fingerprintNote, fingerprintEmail, at, at});
            break;
        case 2:
            run("INSERT INTO chains VALUES ('L1', 'Follow up', 'follow up', NULL, ?, ?)", {at, at});
            run("INSERT INTO chain_items VALUES ('L1', ?, ?, 0)", {rfcEmail, at});
            run("INSERT INTO tags VALUES ('T1', 'Urgent', 'urgent', 'red', ?, ?)", {at, at});
            run("INSERT INTO note_tags VALUES (?, 'T1')", {rfcNote});
            run("INSERT INTO note_status VALUES (?, 'open', '2024-05-01', ?)", {rfcNote, at});
            run("INSERT INTO email_labels VALUES (?, 'Offer letter', ?, ?, ?)",
                {rfcEmail, senderKey, at, at});
            break;
        case 3:
            // The reminder time is on a different scale from the other timestamps: 1700000000 is
            // `at` divided by 1000.
            run("INSERT INTO follow_up_reminders VALUES (?, 1700000000, NULL, NULL, 0)", {rfcNote});
            run("INSERT INTO saved_views VALUES ('V1', 'Waiting', 'waiting', '{}', 0, ?, ?)", {at, at});
            run("INSERT INTO note_templates VALUES ('P1', 'Interview', 'interview', '## Questions', 0, ?, ?)",
                {at, at});
            break;
        case 4:
            // Step 5 puts this id in an application and step 8 in a company note, so the row has
            // to exist from here on.
            run("INSERT INTO threads VALUES (?, 'Example', 'example.com', 'example.com', 0, ?, ?)",
                {company, at, at});
            run("INSERT INTO thread_items VALUES (?, ?, 'auto', ?)", {rfcEmail, company, at});
            run("INSERT INTO thread_aliases VALUES ('example.org', ?)", {company});
            break;
        case 5:
            // A third email is added so that the ignored one differs from rfcEmail, which is
            // linked to the application below.
            run("INSERT INTO email_references VALUES (?, NULL, 'm3@example.com', NULL, 'rfc_message_id', ?, "
                "?)",
                {ignoredEmail, at, at});
            run("INSERT INTO applications VALUES (?, 'example.com', 'Example', 'Intern', 'intern', "
                "'applied', 0,"
                " NULL, '[\"CV\"]', ?, ?, ?, ?)",
                {item, company, at, at, at});
            run("INSERT INTO application_emails VALUES (?, ?, 'applied', ?, 'auto', ?)",
                {rfcEmail, item, at, at});
            run("INSERT INTO application_aliases VALUES ('example.org', 'intern', ?)", {item});
            run("INSERT INTO application_ignored VALUES (?, ?)", {ignoredEmail, at});
            run("INSERT INTO custom_stages VALUES (?, 'Phone screen', NULL, 1, ?)", {stage, at});
            run("INSERT INTO custom_stages VALUES ('B2', 'Sent', 'applied', 0, ?)", {at});
            break;
        case 6:
            // The email gets the same tag T1 that its note has carried since step 2, so both
            // tables hold it for one message.
            run("INSERT INTO email_tags VALUES (?, 'T1', ?)", {rfcEmail, at});
            break;
        case 7:
            // From here the email is 'waiting' while its note is still 'open' from step 2, with
            // the same timestamp on both rows.
            run("INSERT INTO email_status VALUES (?, 'waiting', NULL, ?, ?)", {rfcEmail, at, at});
            run("INSERT INTO email_reminders VALUES (?, 1700000000, 1700003600, NULL, ?)", {rfcEmail, at});
            run("INSERT INTO email_pins VALUES (?, ?)", {rfcEmail, at});
            break;
        case 8:
            // The version and the attachment are stored under the email's id, not the note's.
            run("INSERT INTO note_versions VALUES ('NV1', ?, 'Call back', ?, ?)", {rfcEmail, at, at});
            run("INSERT INTO note_attachments VALUES ('AT1', ?, 'cv.txt', 'text/plain', X'68656C6C6F', ?)",
                {rfcEmail, at});
            run("INSERT INTO email_views VALUES (?, ?)", {rfcEmail, at});
            run("INSERT INTO person_cards VALUES (?, 'Recruiter', ?)", {senderKey, at});
            run("INSERT INTO company_notes VALUES (?, 'Friendly team', ?)", {company, at});
            break;
        case 9:
            run("INSERT INTO trackers VALUES (?, 'Grants', 'custom', 1, ?)", {sharedTracker, at});
            // Columns are named here because only some are filled; the ones left out take their
            // default or NULL.
            run("INSERT INTO applications (id, tracker_id, company_key, company_name, role, role_key, stage,"
                " created_at, updated_at) VALUES (?, ?, 'fund.org', 'Fund', 'Research grant', 'research "
                "grant',"
                " 'saved', ?, ?)",
                {sharedItem, sharedTracker, at, at});
            run("INSERT INTO custom_stages VALUES ('B3', ?, 'Drafting', NULL, 0, 0, ?)", {sharedTracker, at});
            break;
        case 10:
            run("INSERT INTO reply_snippets VALUES ('R1', 'Thanks', 'thanks', 'Thank you!', 0, ?, ?)",
                {at, at});
            break;
        case 11:
            run("INSERT INTO item_checklist VALUES ('K1', ?, 'Send CV', 1, 0, ?, ?)", {item, at, at});
            // The field belongs to the shared tracker, and the value below goes to sharedItem,
            // which step 9 placed in that same tracker.
            run("INSERT INTO tracker_fields VALUES (?, ?, 'Amount', 'amount', 0, ?)",
                {field, sharedTracker, at});
            run("INSERT INTO item_field_values VALUES (?, ?, '1000.00', ?)", {sharedItem, field, at});
            run("INSERT INTO item_events VALUES ('H1', ?, 'created', NULL, NULL, ?)", {item, at});
            // From version 11 on, `item` is archived, while sharedItem stays unarchived.
            run("UPDATE applications SET archived_at = ? WHERE id = ?", {at, item});
            break;
        case 12:
            // Sharing queues nothing by itself; the later changes of the shared tracker do.
            run("UPDATE trackers SET team_id = ? WHERE id = ?", {team, sharedTracker});
            run("UPDATE trackers SET name = 'Grants 2025' WHERE id = ?", {sharedTracker});
            run("INSERT INTO item_checklist VALUES ('K2', ?, 'Budget', 0, 0, ?, ?)", {sharedItem, at, at});
            run("INSERT INTO sync_state VALUES (?, 7)", {team});
            run("INSERT INTO sync_tombstones VALUES ('gone-1')");
            run("INSERT INTO sync_left VALUES ('left-tracker-1')");
            break;
        case 13:
            run("UPDATE custom_stages SET approvers = '[\"owner\"]' WHERE id = 'B3'");
            // Only the pending columns change: the item keeps the stage 'saved' from step 9 while
            // 'offer' waits beside it.
            run("UPDATE applications SET pending_stage = 'offer', pending_by = 'member-2' WHERE id = ?",
                {sharedItem});
            break;
        case 15:
            // The note window wrote note_tags and note_status, Home email_tags and email_status.
            for (const char* email : {taggedEmail, noteOnlyEmail})
                run("INSERT INTO email_references VALUES (?, 'account-1', ? || '@example.com', NULL, "
                    "'rfc_message_id', ?, ?)",
                    {email, email, at, at});
            run("INSERT INTO notes VALUES (?, ?, 'Waiting on the contract', ?, ?)",
                {taggedNote, taggedEmail, at, at});
            run("INSERT INTO notes VALUES (?, ?, 'Only the note was tagged', ?, ?)",
                {noteOnlyNote, noteOnlyEmail, at + 5, at + 5});
            run("INSERT INTO tags VALUES ('T2', 'Contract', 'contract', NULL, ?, ?)", {at, at});
            // T1 dates from step 2 and T2 from the line above. With the next insert, taggedEmail
            // has T2 both directly and through its note, but T1 only through the note;
            // noteOnlyEmail has T2 only through its note.
            run("INSERT INTO note_tags VALUES (?, 'T1'), (?, 'T2'), (?, 'T2')",
                {taggedNote, taggedNote, noteOnlyNote});
            run("INSERT INTO email_tags VALUES (?, 'T2', ?)", {taggedEmail, at - 1000});
            run("INSERT INTO email_status VALUES (?, 'waiting', NULL, ?, ?)", {taggedEmail, at, at});
            // The note's status is 10 later than the email's 'waiting' and disagrees with it, so a
            // merge has to choose between them. The row after it has no email status to compete
            // with.
            run("INSERT INTO note_status VALUES (?, 'done', '2024-06-01', ?)", {taggedNote, at + 10});
            run("INSERT INTO note_status VALUES (?, 'waiting', '2024-07-01', ?)", {noteOnlyNote, at + 20});
            break;
        // Step 14 has no case and adds no rows; a step above 15 would also end here until it gets
        // a case of its own.
        default:
            break;
    }
}

}  // namespace

void build(SQLiteDatabase& db, int version) {
    const auto& all = Migrations::all();
    // The check comes before any migration runs, so a bad version leaves the database untouched.
    // It also keeps `all.begin() + step` inside the list.
    if (version < 1 || version > static_cast<int>(all.size())) throw std::invalid_argument("no such version");
    for (int step = 1; step <= version; ++step) {
        MigrationRunner runner;
        // The runner receives only the first `step` migrations, which stops the schema there while
        // that step's rows are written. For version 3 it gets lists of one, two and three
        // migrations, with rows written after each. Passing the full list at once would leave the
        // older inserts facing the newest tables.
        runner.migrations.assign(all.begin(), all.begin() + step);
        runner.migrate(db);
        rows(db, step);
    }
}

void writeFile(const QString& path, int version) {
    SQLiteDatabase db(path);
    build(db, version);
    // The order of these three statements matters. SQLite does not change the page size of an
    // existing database in WAL mode, so the journal mode is switched first. The new page size, 512
    // bytes being the smallest SQLite allows, then takes effect only when VACUUM rebuilds the
    // file.
    db.exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
    db.exec(QStringLiteral("PRAGMA page_size = 512"));
    db.exec(QStringLiteral("VACUUM"));
    db.close();
}

}  // namespace vantel::OldSchemaFixtures
