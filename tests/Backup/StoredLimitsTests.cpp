// Every field the backup reader checks, stored the way the app stores it: at its limit it
// backs up; one step past it the store refuses or keeps it within the limit and it still
// backs up; written past the limit as an older version could have, the backup either gives
// it the field's own treatment, or leaves the record out, names it and backs up the rest.
#include "Backup/BackupError.h"
#include "Backup/BackupExporter.h"
#include "Backup/BackupReader.h"
#include "Notes/Organizer/InternshipReading.h"
#include "Notes/Organizer/ItemFieldKind.h"
#include "Notes/Organizer/OrganizerError.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Notes/Organizer/TrackerInfo.h"
#include "Notes/RecordLimits.h"
#include "Notes/SavedViews/SavedViewDefinition.h"
#include "Notes/Stores/NoteStore.h"
#include "Notes/Stores/NoteStoreError.h"
#include "Support/Uuid.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

#include "QuotedText.h"

#include <functional>
#include <memory>

namespace vantel {
namespace {

// A sender key of 64 letters, the same for the store's person card calls and for the direct
// insert, so those cases differ only in the length of the content.
const QString senderKey(64, u'a');
// 1,800,000,000 seconds is 15 January 2027, 08:00 UTC. A fixed export time keeps the result
// independent of the day the tests run.
const QDateTime limitsExportedAt = QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc());

// One database with a noted email filed into the company Acme and an item of it.
struct Store {
    // The order matters: the note is saved first, then the organizer opens the same file and files
    // that same email, and the item needs the company key used there. The result has one note, one
    // label, one company and one item, which is why the SQL in the rows below can update whole
    // tables without a WHERE and still hit one known record.
    Store() {
        notes = std::make_unique<NoteStore>(path);
        notes->save(QStringLiteral("A note"), email);
        organizer = std::make_unique<OrganizerStore>(path, clock);
        const MessageLabel label{QStringLiteral("Offer letter"), std::nullopt, std::nullopt};
        // record gives an optional, empty when it refuses a company (the 301-byte key below shows
        // that). It is dereferenced unchecked because this short key and name are well within the
        // limits.
        thread = *organizer->record(email, label, CompanyIdentity{"acme.com", "Acme", "acme.com"}, {});
        // Company "Acme" and role "Engineer" give the title "Acme – Engineer" that the expected
        // sentences quote. Changing either text here breaks those sentences.
        item = organizer->newApplication(std::nullopt, QStringLiteral("acme.com"), QStringLiteral("Acme"),
                                         QStringLiteral("Engineer"), {});
        organizer->setDeadline(item, Clock::WallTime(std::chrono::seconds(1'800'000'000)));
    }

    // Back Up Now's road: the sentence it shows (why it failed, or what it left out), or none
    // when the whole store was written and verified.
    std::optional<QString> backUp() {
        // Three outcomes fold into one optional: nothing for a complete backup, the left-out
        // sentence for a partial one, the error's message for a failed one. A partial and a failed
        // backup both give text, so only comparing the exact sentence tells them apart. Any
        // exception other than BackupError passes through and fails the test. Repeated calls on
        // one Store write to the same backup.json.
        try {
            const auto result =
                BackupExporter::exportBackup(path, folder.file(QStringLiteral("backup.json")),
                                             QStringLiteral("1.0"), limitsExportedAt, BackupLimits{});
            if (!result.leftOut.isEmpty()) return result.leftOut;
            return std::nullopt;
        } catch (const BackupError& error) {
            return error.message();
        }
    }
    // What an older version could have left in a column.
    void stored(const QString& sql, const SQLValues& values) { organizer->database().run(sql, values); }
    // The item's id in the text form that the tables' id columns are given in the direct inserts.
    QString itemID() const { return uuidString(item); }

    // Must stay the first member: path is built from it, and members are destroyed in reverse
    // order, so both stores are gone before the folder is.
    test::TemporaryFolder folder;
    QString path = folder.file(QStringLiteral("vantel.sqlite"));
    // Declared ahead of the organizer, which is constructed with it, so it also outlives the
    // organizer.
    ManualClock clock;
    // The one email every Store starts with. Its account "acct" is the one another() and
    // storedEmail() use too, so all emails of a test belong to a single account.
    ResolvedIdentity email{MessageIdentity::rfc(QStringLiteral("acct"), QStringLiteral("offer@acme.com")),
                           std::nullopt};
    // Pointers, because the constructor body has to open the two stores one after the other with a
    // save in between.
    std::unique_ptr<NoteStore> notes;
    std::unique_ptr<OrganizerStore> organizer;
    // The company's thread and its item, kept so that rows can change them through the store or
    // name them in SQL.
    QUuid thread, item;
};

// Runs a store call that may refuse; a refusal must be the store's own error.
void mayRefuse(const std::function<void()>& call) {
    // Does not report whether the call threw, since a row may either refuse the value or keep it
    // within the limit. The backup taken afterwards is what decides. An exception of another type
    // is not caught and fails the test.
    try {
        call();
    } catch (const OrganizerError&) {
    } catch (const NoteStoreError&) {
    }
}

// Length counts UTF-16 units. With U+00E9 each unit is one character but two bytes in UTF-8, so
// text(80, 0x00E9) is 80 characters and 160 bytes; a limit wrongly counted in bytes would refuse
// it.
QString text(qsizetype length, char16_t c = u'x') {
    return QString(length, QChar(c));
}
// Milliseconds since 1970, so 0 is the earliest time the limits allow and -1 is one step before
// it.
Clock::WallTime atMilliseconds(std::int64_t ms) {
    return Clock::WallTime(std::chrono::milliseconds(ms));
}

// A different message ID under the same account makes a separate email, so a row can add one
// without touching the Store's own.
ResolvedIdentity another(const QString& messageID) {
    return {MessageIdentity::rfc(QStringLiteral("acct"), messageID), std::nullopt};
}
// An email of Acme with this mail date.
void mailDated(Store& s, std::int64_t ms) {
    // The time is also part of the message ID: 0 gives dated0@x and -1 gives dated-1@x. The two
    // calls of the email date row share a Store and so must not land on one email.
    const MessageLabel label{QStringLiteral("Dated"), std::nullopt, atMilliseconds(ms)};
    s.organizer->record(another(QStringLiteral("dated%1@x").arg(ms)), label,
                        CompanyIdentity{"acme.com", "Acme", "acme.com"}, {});
}
// A job email of Acme's Engineer item that asks for these.
void filed(Store& s, const QStringList& asks) {
    // Company and role repeat those of the Store's item, so that the reading concerns that item
    // and its asks. The number of asks goes into the message ID, which keeps the calls with 10 and
    // 11 asks on separate emails.
    InternshipReading reading;
    reading.company = CompanyIdentity{"acme.com", "Acme", "acme.com"};
    reading.role = QStringLiteral("Engineer");
    reading.asks = asks;
    const MessageLabel label{QStringLiteral("Next steps"), std::nullopt, atMilliseconds(1'700'000'000'000)};
    s.organizer->file(another(QStringLiteral("asks%1@x").arg(asks.size())), reading, label, {});
}
void fieldValue(Store& s, ItemFieldKind kind, const QString& value) {
    // A value needs a field to belong to, so the field is first added to the internships tracker
    // and then filled in for the Store's item. The kind picks the name: "Notes" for text,
    // otherwise "Salary", which is the name the left-out sentence quotes.
    const QUuid field = s.organizer->addField(
        kind == ItemFieldKind::text ? QStringLiteral("Notes") : QStringLiteral("Salary"), kind,
        TrackerInfo::internshipsID());
    s.organizer->setFieldValue(value, field, s.item);
}

// The outcome of a backup that left one record out and kept the rest.
QString leftOut(const QString& named) {
    // The text passed in has to bring its own full stop, as the two fixed parts are joined around
    // it with only spaces.
    return QStringLiteral("Left out of this backup: ") + named +
           QStringLiteral(" Everything else was backed up.");
}

// One checked field and the ways a value can reach it. atLimit must succeed, pastLimit may throw a
// store error, and storedPast goes around the store with SQL. storedPast may be null, and then the
// sentence is not looked at.
struct LimitRow {
    const char* field;
    std::function<void(Store&)> atLimit;
    std::function<void(Store&)> pastLimit;  // refused, or kept within the limit
    std::function<void(Store&)> storedPast;
    std::optional<QString> sentence;  // none: the backup gives the value its field's treatment
};

// Each row uses up to two databases: one for the two store calls, each followed by a backup, and a
// fresh one for the value written directly into the tables.
TEST(StoredLimits, EveryCheckedFieldIsStoredWithinItsLimitAndBacksUp) {
    // One character apart, so the pair pins the limit exactly at 100,000. The row lambdas capture
    // both by reference, which holds because the table lives and runs within this test.
    const QString longest = text(100'000), over = text(100'001);
    // atLimit and pastLimit run in the same Store, so rows that create named records use a second
    // name the second time ("Long" then "Longer", "Urgent" then "Later"). Otherwise a clash of
    // names could be what refuses the call rather than the limit.
    const std::vector<LimitRow> rows = {
        {"note content", [&](Store& s) { s.notes->save(longest, s.email); },
         [&](Store& s) { s.notes->save(over, s.email); },
         [&](Store& s) { s.stored(QStringLiteral("UPDATE notes SET content = ?"), {over}); },
         QStringLiteral(
             "Left out of this backup: The note on \u201COffer letter\u201D is longer than 100,000 "
             "characters. Shorten it to back up. Everything else was backed up.")},
        {"person card", [&](Store& s) { s.organizer->setPersonCard(senderKey, longest); },
         [&](Store& s) { s.organizer->setPersonCard(senderKey, over); },
         [&](Store& s) {
             // An insert, because a fresh Store has no card to update. The expected sentence says
             // only "A person card", without the sender key.
             s.stored(QStringLiteral(
                          "INSERT INTO person_cards (sender_key, content, updated_at) VALUES (?, ?, 0)"),
                      {senderKey, over});
         },
         leftOut(QStringLiteral("A person card is longer than 100,000 characters. Shorten it to back up."))},
        {"company summary", [&](Store& s) { s.organizer->setCompanyNote(s.thread, longest); },
         [&](Store& s) { s.organizer->setCompanyNote(s.thread, over); },
         [&](Store& s) {
             // Hangs the summary on the Store's own thread, so the sentence can name the company
             // as Acme.
             s.stored(QStringLiteral(
                          "INSERT INTO company_notes (thread_id, content, updated_at) VALUES (?, ?, 0)"),
                      {uuidString(s.thread), over});
         },
         leftOut(QStringLiteral(
             "The summary of Acme is longer than 100,000 characters. Shorten it to back up."))},
        {"template body", [&](Store& s) { s.organizer->createTemplate(QStringLiteral("Long"), longest); },
         [&](Store& s) { s.organizer->createTemplate(QStringLiteral("Longer"), over); },
         [&](Store& s) {
             // SQL skips the store's own work, so the name key 'long' is written by hand next to
             // the name 'Long'. Name, key and times are ordinary; only the body breaks a limit,
             // which ties the sentence to the body.
             s.stored(
                 QStringLiteral("INSERT INTO note_templates (id, name, name_key, body, sort_key, created_at, "
                                "updated_at) VALUES (?, 'Long', 'long', ?, 0, 0, 0)"),
                 {newUUIDString(), over});
         },
         leftOut(QStringLiteral(
             "The template \u201CLong\u201D is longer than 100,000 characters. Shorten it to back up."))},
        {"snippet body", [&](Store& s) { s.organizer->createSnippet(QStringLiteral("Long"), longest); },
         [&](Store& s) { s.organizer->createSnippet(QStringLiteral("Longer"), over); },
         [&](Store& s) {
             // The same shape as the template insert but another table, and the sentence must say
             // reply snippet, so the two kinds cannot be mixed up.
             s.stored(
                 QStringLiteral("INSERT INTO reply_snippets (id, name, name_key, body, sort_key, created_at, "
                                "updated_at) VALUES (?, 'Long', 'long', ?, 0, 0, 0)"),
                 {newUUIDString(), over});
         },
         leftOut(QStringLiteral("The reply snippet \u201CLong\u201D is longer than 100,000 characters. "
                                "Shorten it to back up."))},
        {"list name (scalars)", [&](Store& s) { s.organizer->createChain(text(80, 0x00E9), std::nullopt); },
         [&](Store& s) { s.organizer->createChain(text(81), std::nullopt); },
         [&](Store& s) {
             // The name is all lower-case x, so the same 81 characters serve as name and key. The
             // sentence quotes the first 40 characters and an ellipsis, not the whole name.
             s.stored(QStringLiteral(
                          "INSERT INTO chains (id, name, name_key, color, created_at, updated_at) VALUES "
                          "(?, ?, ?, NULL, 0, 0)"),
                      {newUUIDString(), text(81), text(81)});
         },
         leftOut(QStringLiteral("The list \u201C") + text(40) +
                 QStringLiteral("\u2026\u201D has a name longer than 80 characters. Rename it to back up."))},
        {"tag colour",
         [&](Store& s) { s.organizer->createTag(QStringLiteral("Urgent"), QStringLiteral("#FF3B30")); },
         [&](Store& s) { s.organizer->createTag(QStringLiteral("Later"), QStringLiteral("red")); },
         [&](Store& s) {
             // 'red' is not of the #FF3B30 form. No sentence is expected, so an unusable colour
             // must not cost the user the tag or stop the backup.
             s.stored(
                 QStringLiteral("INSERT INTO tags (id, name, name_key, color, created_at, updated_at) VALUES "
                                "(?, 'Urgent', 'urgent', 'red', 0, 0)"),
                 {newUUIDString()});
         },
         std::nullopt},
        {"company name", [&](Store& s) { s.organizer->rename(s.thread, text(80)); },
         [&](Store& s) { s.organizer->rename(s.thread, QStringLiteral("jobs@acme")); },
         [&](Store& s) { s.stored(QStringLiteral("UPDATE threads SET name = 'jobs@acme'"), {}); },
         leftOut(QStringLiteral(
             "The company \u201Cjobs@acme\u201D has a name with \u201C@\u201D. Rename it to back up."))},
        {"company key (bytes)",
         [&](Store& s) {
             // Plain ASCII, so 300 characters are 300 bytes, the longest key. The name is kept
             // short so that the key alone is under test.
             s.organizer->record(another(QStringLiteral("two@x")), {},
                                 CompanyIdentity{text(300), "Long", std::nullopt}, {});
         },
         [&](Store& s) {
             // Here the refusal is an empty result, not an exception, so mayRefuse would not
             // notice it and the row checks it itself.
             EXPECT_EQ(s.organizer->record(another(QStringLiteral("three@x")), {},
                                           CompanyIdentity{text(301), "Longer", std::nullopt}, {}),
                       std::nullopt);
         },
         [&](Store& s) { s.stored(QStringLiteral("UPDATE threads SET company_key = ?"), {text(301)}); },
         leftOut(QStringLiteral("The company \u201CAcme\u201D, which a backup can't hold."))},
        {"email subject (scalars)",
         [&](Store& s) { s.organizer->ensureEmail(another(QStringLiteral("one@x")), text(500)); },
         [&](Store& s) { s.organizer->ensureEmail(another(QStringLiteral("two@x")), text(501)); },
         [&](Store& s) {
             // Breaks two rules at once, with 501 characters and then a line break. No sentence is
             // expected: a bad subject is dealt with in the field and the email stays in the
             // backup.
             s.stored(QStringLiteral("UPDATE email_labels SET title = ?"), {text(501) + u'\n'});
         },
         std::nullopt},
        {"email date", [&](Store& s) { mailDated(s, 0); }, [&](Store& s) { mailDated(s, -1); },
         [&](Store& s) { s.stored(QStringLiteral("UPDATE email_labels SET mail_date = -1"), {}); },
         std::nullopt},
        {"item deadline", [&](Store& s) { s.organizer->setDeadline(s.item, atMilliseconds(0)); },
         [&](Store& s) { s.organizer->setDeadline(s.item, atMilliseconds(-1)); },
         [&](Store& s) { s.stored(QStringLiteral("UPDATE applications SET deadline = -1"), {}); },
         leftOut(QStringLiteral(
             "The deadline of \u201CAcme \u2013 Engineer\u201D is not between the years 1970 and 9999. "
             "Change it to back up."))},
        {"item stage",
         [&](Store& s) { s.organizer->setStage(s.item, StageRef::builtin(ApplicationStage::offer)); },
         [&](Store& s) { s.organizer->setStage(s.item, StageRef::custom(QUuid::createUuid())); },
         [&](Store& s) {
             // Well formed, but the id is freshly made, so no stage of the tracker has it. The
             // sentence names the item twice: first as the record left out, then in the reason.
             s.stored(QStringLiteral("UPDATE applications SET stage = ?"),
                      {QStringLiteral("custom:") + newUUIDString()});
         },
         leftOut(QStringLiteral("The item \u201CAcme \u2013 Engineer\u201D. \u201CAcme \u2013 Engineer\u201D "
                                "is at a stage its tracker does not have. Move it to another "
                                "stage to back up."))},
        {"asks (count, characters, at sign)", [&](Store& s) { filed(s, QStringList(10, text(100))); },
         [&](Store& s) { filed(s, QStringList(11, text(99) + QStringLiteral("@x"))); },
         [&](Store& s) {
             // Asks are stored as a JSON array in one text column, and this one holds a single ask
             // with an at sign. The store call above breaks three rules together: 11 asks, each 99
             // + 2 = 101 characters, each with "@". In neither case may the item be left out.
             s.stored(QStringLiteral("UPDATE applications SET asks = ?"), {QStringLiteral("[\"a@b\"]")});
         },
         std::nullopt},
        {"checklist step (characters)",
         [&](Store& s) { s.organizer->addChecklistEntry(text(200, 0x00E9), s.item); },
         [&](Store& s) { s.organizer->addChecklistEntry(text(201), s.item); },
         [&](Store& s) {
             // Only spaces and a tab, which must count as empty. This row therefore checks the
             // lower end of the text, while its store calls check the upper end of 200 characters.
             s.stored(QStringLiteral("INSERT INTO item_checklist (id, application_id, text, done, sort_key, "
                                     "created_at, updated_at) VALUES (?, ?, ?, 0, 0, 0, 0)"),
                      {newUUIDString(), s.itemID(), QStringLiteral(" \t ")});
         },
         leftOut(QStringLiteral(
             "A checklist step of \u201CAcme \u2013 Engineer\u201D is empty. Delete it to back up."))},
        {"field value", [&](Store& s) { fieldValue(s, ItemFieldKind::text, text(200)); },
         [&](Store& s) { fieldValue(s, ItemFieldKind::text, text(201)); },
         [&](Store& s) {
             // Field and value go in through the store first, because the UPDATE that follows
             // needs an existing value row to change.
             fieldValue(s, ItemFieldKind::amount, QStringLiteral("1"));
             // 'one' is text in a field of kind amount. Its length is fine; it is the kind that
             // does not match.
             s.stored(QStringLiteral("UPDATE item_field_values SET value = 'one'"), {});
         },
         leftOut(QStringLiteral(
             "The \u201CSalary\u201D of \u201CAcme \u2013 Engineer\u201D holds a value its field does not "
             "take. Change it to back up."))},
        {"stage name", [&](Store& s) { s.organizer->addStage(text(80), s.organizer->addTracker("Leads")); },
         [&](Store& s) { s.organizer->addStage(text(81), s.organizer->addTracker("More leads")); },
         [&](Store& s) {
             // The stage ends in U+0007, a control character, and belongs to the internships
             // tracker that the Store's database already has. The name is short, so only the
             // character can be the reason, and the sentence repeats it unchanged.
             s.stored(
                 QStringLiteral("INSERT INTO custom_stages (id, tracker_id, name, builtin, sort_key, ends, "
                                "created_at) VALUES (?, ?, ?, NULL, 0, 0, 0)"),
                 {newUUIDString(), uuidString(TrackerInfo::internshipsID()), QStringLiteral("Screen\u0007")});
         },
         leftOut(QStringLiteral(
             "The stage \u201CScreen\u0007\u201D has a name with a control character. Rename it to back "
             "up."))},
        {"tracker sort key", [&](Store& s) { s.organizer->addTracker("Leads"); },
         [&](Store& s) {
             // Moves every tracker to 1,000,000,000, the highest sort key, before another is
             // added. Simply counting one up from there would give 1,000,000,001, so the store has
             // to refuse or place the new tracker within the range.
             s.stored(QStringLiteral("UPDATE trackers SET sort_key = 1000000000"), {});
             s.organizer->addTracker("More");
         },
         [&](Store& s) { s.stored(QStringLiteral("UPDATE trackers SET sort_key = 1000000001"), {}); },
         std::nullopt},
        {"earlier version of a note",
         [&](Store& s) {
             s.notes->save(longest, s.email);
             s.notes->save(QStringLiteral("Shorter"), s.email);  // the longest text becomes a version
         },
         [&](Store& s) { s.notes->save(over, s.email); },
         [&](Store& s) {
             // Copies the reference from the notes table, which ties the version to the Store's
             // one note. The id is bound once, so with more than one note every inserted row would
             // get the same id.
             s.stored(
                 QStringLiteral("INSERT INTO note_versions (id, email_reference_id, content, created_at, "
                                "updated_at) SELECT ?, email_reference_id, ?, 0, 0 FROM notes"),
                 {newUUIDString(), over});
         },
         QStringLiteral(
             "Left out of this backup: An earlier version of the note on \u201COffer letter\u201D is "
             "longer than 100,000 characters. Delete the note history in Stored Data to back up. "
             "Everything else was backed up.")},
        {"item role (characters)", [&](Store& s) { s.organizer->renameRole(s.item, text(80, 0x00E9)); },
         [&](Store& s) { s.organizer->renameRole(s.item, text(81)); },
         [&](Store& s) { s.stored(QStringLiteral("UPDATE applications SET role = 'me@acme'"), {}); },
         leftOut(QStringLiteral("The item \u201CAcme \u2013 me@acme\u201D. The role of \u201CAcme \u2013 "
                                "me@acme\u201D holds \u201C@\u201D. Rename it to back up."))},
        {"item company",
         [&](Store& s) {
             // Tests two limits in one item: a company key of 300 and a company name of 80
             // characters.
             s.organizer->newApplication(std::nullopt, text(300), text(80), QStringLiteral("Dev"), {});
         },
         [&](Store& s) {
             // Short enough in every part; the at sign in the company name is what breaks the
             // rule.
             s.organizer->newApplication(std::nullopt, QStringLiteral("x"), QStringLiteral("a@b"), "Dev", {});
         },
         [&](Store& s) {
             // Changes the name held by the item, not the one of the thread. The item's title
             // follows it, so the sentence speaks of "jobs@acme – Engineer".
             s.stored(QStringLiteral("UPDATE applications SET company_name = 'jobs@acme'"), {});
         },
         leftOut(QStringLiteral("The item \u201Cjobs@acme \u2013 Engineer\u201D. The company of "
                                "\u201Cjobs@acme \u2013 Engineer\u201D has a name with \u201C@\u201D. Rename "
                                "it to back up."))},
        {"tracker name", [&](Store& s) { s.organizer->addTracker(text(80)); },
         [&](Store& s) { s.organizer->addTracker(text(81)); },
         [&](Store& s) { s.stored(QStringLiteral("UPDATE trackers SET name = ?"), {text(81)}); },
         leftOut(QStringLiteral("The tracker \u201C") + text(40) +
                 QStringLiteral("\u2026\u201D has a name longer than 80 characters. Rename it to back up."))},
        {"attachment name (characters)",
         [&](Store& s) { s.notes->addAttachment(text(255), QStringLiteral("text/plain"), "hi", s.email); },
         [&](Store& s) { s.notes->addAttachment(text(300), QStringLiteral("text/plain"), "hi", s.email); },
         nullptr, std::nullopt},
        {"saved view definition", [&](Store& s) { s.organizer->createSavedView("Open", {}); },
         [&](Store& s) {
             // Holds 21 random tag ids, none of which belongs to a stored tag. Whether the store
             // refuses the view or trims it, the next backup has to be complete.
             SavedViewDefinition tooMany;
             for (int i = 0; i < 21; ++i) tooMany.tagIDs.append(QUuid::createUuid());
             s.organizer->createSavedView("Many", tooMany);
         },
         [&](Store& s) {
             // '{}' is valid JSON but not a definition that can be read, so it is not taken for an
             // empty filter. The view is left out by name.
             s.stored(QStringLiteral(
                          "INSERT INTO saved_views (id, name, name_key, definition, sort_key, created_at, "
                          "updated_at) VALUES (?, 'Waiting', 'waiting', '{}', 0, 0, 0)"),
                      {newUUIDString()});
         },
         leftOut(QStringLiteral(
             "The saved view \u201CWaiting\u201D has a filter this version of Vantel cannot read. Delete "
             "the saved view to back up."))},
    };
    for (const LimitRow& row : rows) {
        // Adds the row's field to each failure message, since all rows fail on the same few lines.
        SCOPED_TRACE(row.field);
        {
            Store s;
            // Called without mayRefuse: a value at its limit has to be accepted, and an exception
            // here fails the test.
            row.atLimit(s);
            EXPECT_EQ(s.backUp(), std::nullopt) << "at the limit";
            mayRefuse([&] { row.pastLimit(s); });
            // The record at the limit is still in this database, so the second backup covers it
            // together with whatever the store made of the larger value.
            EXPECT_EQ(s.backUp(), std::nullopt) << "past the limit through the store";
        }
        if (!row.storedPast) continue;  // the table's own check keeps every older value within
        // A new database, so nothing written by the store calls above can change the sentence or
        // clash with the direct insert.
        Store s;
        row.storedPast(s);
        // With no expected sentence the backup must come out complete, which shows that the value
        // was treated and its record kept.
        EXPECT_EQ(s.backUp(), row.sentence) << "past the limit as stored before";
    }
}

// An email of this account, stored as an older version or another program could have
// left it: its reference, note and subject written straight into the tables.
QString storedEmail(Store& s, const QString& messageID, const QString& subject, std::int64_t noteTime) {
    // The other two inserts and the caller's own rows refer to this id, so the reference row is
    // written first. Going around the store is the point: the store's limits would refuse or mend
    // such values.
    const QString reference = newUUIDString();
    s.stored(
        QStringLiteral("INSERT INTO email_references (id, account_key, message_id, fallback_fingerprint, "
                       "identity_method, created_at, updated_at) VALUES (?, 'acct', ?, NULL, "
                       "'rfc_message_id', 1000, 1000)"),
        {reference, messageID});
    // One time fills both created_at and updated_at, so a bad time has to be mended in both
    // columns.
    s.stored(
        QStringLiteral("INSERT INTO notes (id, email_reference_id, content, created_at, updated_at) VALUES "
                       "(?, ?, 'Stored note', ?, ?)"),
        {newUUIDString(), reference, noteTime, noteTime});
    s.stored(QStringLiteral("INSERT INTO email_labels (email_reference_id, title, sender_key, mail_date, "
                            "updated_at) VALUES (?, ?, NULL, NULL, 1000)"),
             {reference, subject});
    // Lets the caller attach more rows to the email or change only this email's note.
    return reference;
}

// One record no backup can hold never stops the backup: a time out of range is mended, an
// email whose record cannot be read back is left out and named by its subject, and the
// file holds everything else and opens for a restore.
TEST(StoredLimits, OneBadRecordLeavesTheRestBackedUpAndIsNamed) {
    // The expected counts include the Store's own "A note": 2 means that the added note was kept,
    // 1 that only the added one was left out. An empty leftOut means that nothing was dropped.
    struct Case {
        const char* name;
        std::function<void(Store&)> store;
        std::int64_t notes;  // in the backup
        QString leftOut;
    };
    // 253,402,300,800,000 ms is the start of the year 10000, just past the allowed range, and ten
    // times that is far beyond it. The LL keeps the multiplication in 64 bits, where it fits
    // easily.
    const std::int64_t farFuture = 253'402'300'800'000LL * 10;
    const std::vector<Case> cases = {
        {"a note time out of range",
         [&](Store& s) {
             storedEmail(s, QStringLiteral("far@acme.com"), QStringLiteral("From the future"), farFuture);
         },
         2, QString()},
        {"a 100 KB Message-ID",
         [&](Store& s) {
             // Filed into Acme, tagged and marked: all of it goes with the email.
             const QString reference = storedEmail(s, text(100'000, u'a') + QStringLiteral("@acme.com"),
                                                   QStringLiteral("Huge id"), 1000);
             // Gives the email a place in a thread, and the inserts below a tag and a status, all
             // pointing at its reference. The expected sentence speaks only of the email and its
             // note, so these rows have to go with it without being named.
             s.stored(
                 QStringLiteral("INSERT INTO thread_items (email_reference_id, thread_id, source, added_at) "
                                "VALUES (?, ?, 'auto', 1000)"),
                 {reference, uuidString(s.thread)});
             // Made through the store, so the tag itself is a good record and the Message-ID stays
             // the only fault.
             const QUuid tag = s.organizer->createTag(QStringLiteral("Recruiting"), std::nullopt).id;
             s.stored(
                 QStringLiteral("INSERT INTO email_tags (email_reference_id, tag_id, added_at) VALUES (?, ?, "
                                "1000)"),
                 {reference, uuidString(tag)});
             s.stored(QStringLiteral("INSERT INTO email_status (email_reference_id, status, due_on, since, "
                                     "updated_at) VALUES (?, 'waiting', NULL, 1000, 1000)"),
                      {reference});
         },
         1,
         QStringLiteral(
             "The email \u201CHuge id\u201D and its note were left out of this backup: a backup can't "
             "hold the email's stored identity. Everything else was backed up.")},
        {"a note past the length limit",
         [&](Store& s) {
             const QString reference =
                 storedEmail(s, QStringLiteral("long@acme.com"), QStringLiteral("Long read"), 1000);
             // The WHERE matters here: without it the Store's own "A note" would become too long
             // as well, and the count of 1 could not hold.
             s.stored(QStringLiteral("UPDATE notes SET content = ? WHERE email_reference_id = ?"),
                      {text(100'001), reference});
         },
         1,
         QStringLiteral("Left out of this backup: The note on \u201CLong read\u201D is longer than 100,000 "
                        "characters. Shorten it to back up. Everything else was backed up.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store s;
        c.store(s);
        const QString path = s.folder.file(QStringLiteral("backup.json"));
        // Declared outside the try block because the checks after it need the result.
        BackupExporter::Result result;
        try {
            result = BackupExporter::exportBackup(s.path, path, QStringLiteral("1.0"), limitsExportedAt,
                                                  BackupLimits{});
        } catch (const BackupError& error) {
            // FAIL returns from the whole test, so the remaining cases do not run after an export
            // that throws.
            FAIL() << error.message().toStdString() << " / " << error.text().toStdString();
        }
        EXPECT_EQ(result.leftOut, c.leftOut);
        EXPECT_EQ(result.noteCount, c.notes);
        // Reads the written file back the way a restore does. The exporter's own count is thus
        // compared with what is really in the file.
        const BackupReader::LoadedBackup loaded = BackupReader::load(path, BackupLimits{});
        EXPECT_EQ(std::int64_t(loaded.plaintext.notes.size()), c.notes);
        for (const BackupNote& note : loaded.plaintext.notes) {
            // Covers the mended note: its time of ten times the year 10000 must have been brought
            // into range in the file, not just counted.
            EXPECT_TRUE(RecordLimits::isTime(note.createdAt) && RecordLimits::isTime(note.updatedAt));
            // Only these two texts may appear, so the note of 100,001 characters would be caught
            // here if it slipped into the file.
            EXPECT_TRUE(note.content == "A note" || note.content == "Stored note") << "the good note is kept";
        }
    }
}

}  // namespace
}  // namespace vantel
