/*
 * Turns the notes database into backup records, whole or one section at a time in batches, and
 * measures the database against a backup's limits. A list of section reads pairs a snapshot member
 * with its query and row mapper; counting, batching and whole reads all go through it, so they
 * agree on rows and order. A BackupStoreReading keeps one read transaction open from construction
 * until end(), and first builds a temporary table of the carried references that two of the
 * queries need. The limit checks and the note count open connections of their own. SQLite errors
 * leave as BackupError, or as BackupCancelled when a reading's cancel flag is set.
 */
#include "Backup/BackupDatabase.h"

#include "Backup/BackupCrypto.h"
#include "Notes/Database/Migrations.h"
#include "Notes/Database/SQLiteDatabase.h"

#include <sqlite3.h>

#include <QFileInfo>
#include <QLocale>

#include <memory>
#include <unordered_set>

namespace vantel {
namespace {

// The file is looked for first, so that a missing database gets its own case instead of a general
// SQLite error from opening it.
std::unique_ptr<SQLiteDatabase> openExisting(const QString& path) {
    if (!QFileInfo::exists(path)) throw BackupError(BackupError::Case::noDatabase);
    try {
        return std::make_unique<SQLiteDatabase>(path, false);
    } catch (const SQLiteError& error) {
        throw BackupError::database(error.code());
    }
}

using Row = SQLiteDatabase::Row;

// An absent value becomes an empty string, for record fields that cannot be empty-handed;
// optionalText is the one that keeps the two apart.
std::string text(const Row& row, int column) {
    const auto value = row.text(column);
    return value ? value->toStdString() : std::string();
}
// Keeps an absent value distinct from a stored empty string, so the backup can carry the
// difference.
OptText optionalText(const Row& row, int column) {
    const auto value = row.text(column);
    if (!value) return std::nullopt;
    return value->toStdString();
}
// The fallback stands in for an absent value only; a stored empty string is kept as it is.
std::string textOr(const Row& row, int column, const char* fallback) {
    const auto value = row.text(column);
    return value ? value->toStdString() : std::string(fallback);
}
// An absent number reads as 0. Columns where 0 and absent differ, such as a snooze time, go
// through optionalInteger.
std::int64_t integer(const Row& row, int column) {
    return row.int64(column).value_or(0);
}
OptInt optionalInteger(const Row& row, int column) {
    return row.int64(column);
}

// How each backed-up table is read: its query, in file order, and its rows as records.
struct SectionRead {
    // Identifies the section by address, because pointers to members of different record types
    // have no common type to store them in.
    const void* member;  // in BackupStoreReading::probe()
    QString sql;
    // Maps one row and appends the record to this section's vector, leaving the other vectors of
    // the snapshot alone.
    std::function<void(const Row&, BackupSnapshot&)> add;
};

// Collects the section reads. The functions below call it like a function, once per section, and
// the order of those calls becomes the order of the list.
class Sections {
public:
    template <typename Record, typename Mapper>
    void operator()(std::vector<Record> BackupSnapshot::* member, const std::string& sql, Mapper map) {
        // The record type disappears here: the list keeps an untyped address to search by, while
        // the lambda remembers the typed member and the mapper.
        all.push_back(
            {&(BackupStoreReading::probe().*member), QString::fromStdString(sql),
             [member, map](const Row& row, BackupSnapshot& s) { (s.*member).push_back(map(row)); }});
    }
    std::vector<SectionRead> all;
};

// The email references a backup carries: those something refers to.
constexpr const char* usedReferences =
    "FROM email_references r WHERE "
    "EXISTS (SELECT 1 FROM notes WHERE email_reference_id = r.id) OR "
    "EXISTS (SELECT 1 FROM chain_items WHERE email_reference_id = r.id) OR "
    "EXISTS (SELECT 1 FROM thread_items WHERE email_reference_id = r.id) OR "
    "EXISTS (SELECT 1 FROM application_emails WHERE email_reference_id = r.id) OR "
    "EXISTS (SELECT 1 FROM application_ignored WHERE email_reference_id = r.id) OR "
    "EXISTS (SELECT 1 FROM email_tags WHERE email_reference_id = r.id) OR "
    "EXISTS (SELECT 1 FROM email_status WHERE email_reference_id = r.id) OR "
    "EXISTS (SELECT 1 FROM email_reminders WHERE email_reference_id = r.id) OR "
    "EXISTS (SELECT 1 FROM email_pins WHERE email_reference_id = r.id) OR "
    "EXISTS (SELECT 1 FROM note_versions WHERE email_reference_id = r.id) OR "
    "EXISTS (SELECT 1 FROM note_attachments WHERE email_reference_id = r.id) OR "
    "EXISTS (SELECT 1 FROM email_views WHERE email_reference_id = r.id)";

// The references, the notes and what hangs on a note: its versions and attachments.
void readNotes(Sections& add) {
    // Reads the temporary table filled by the BackupStoreReading constructor, so the query works
    // only on that connection. The rows went in by created_at and id, and rowid order gives that
    // order back without a second sort.
    add(&BackupSnapshot::references,
        "SELECT id, account_key, message_id, fallback_fingerprint, identity_method, created_at, updated_at "
        "FROM "
        "temp.backup_references ORDER BY rowid",
        [](const Row& r) {
            return BackupReference{text(r, 0), optionalText(r, 1), optionalText(r, 2), optionalText(r, 3),
                                   text(r, 4), integer(r, 5),      integer(r, 6)};
        });
    // Mappers take columns by position, so the SELECT list, the indexes and the order of the
    // record's fields must change together, here and in the sections below. The id at the end of
    // the ordering settles equal times, so unchanged data is read in the same order each time.
    add(&BackupSnapshot::notes,
        "SELECT id, email_reference_id, content, created_at, updated_at FROM notes ORDER BY created_at, id",
        [](const Row& r) {
            return BackupNote{text(r, 0), text(r, 1), text(r, 2), integer(r, 3), integer(r, 4)};
        });
    // Versions are grouped by email and run from oldest to newest within it.
    add(&BackupSnapshot::noteVersions,
        "SELECT id, email_reference_id, content, created_at, updated_at FROM note_versions ORDER BY "
        "email_reference_id, created_at, id",
        [](const Row& r) {
            return BackupNoteVersion{text(r, 0), text(r, 1), text(r, 2), integer(r, 3), integer(r, 4)};
        });
    add(&BackupSnapshot::noteAttachments,
        "SELECT id, email_reference_id, name, type, data, added_at FROM note_attachments ORDER BY "
        "email_reference_id, added_at, id",
        [](const Row& r) {
            // The bytes go into the record as base64 text, four characters for every three bytes
            // begun: 5 bytes give 8 characters. An absent blob gives an empty string.
            const auto blob = r.blob(4);
            return BackupNoteAttachment{text(r, 0),
                                        text(r, 1),
                                        text(r, 2),
                                        text(r, 3),
                                        blob ? blob->toBase64().toStdString() : std::string(),
                                        integer(r, 5)};
        });
}

// Lists, tags, note statuses and reminders, saved views and the reusable texts.
void readOrganising(Sections& add) {
    add(&BackupSnapshot::chains,
        "SELECT id, name, color, created_at, updated_at FROM chains ORDER BY created_at, id",
        [](const Row& r) {
            return BackupChain{text(r, 0), text(r, 1), optionalText(r, 2), integer(r, 3), integer(r, 4)};
        });
    // Items follow their list and then their sort key; the reference id decides between equal
    // keys.
    add(&BackupSnapshot::chainItems,
        "SELECT chain_id, email_reference_id, added_at, sort_key FROM chain_items ORDER BY chain_id, "
        "sort_key, "
        "email_reference_id",
        [](const Row& r) { return BackupChainItem{text(r, 0), text(r, 1), integer(r, 2), integer(r, 3)}; });
    add(&BackupSnapshot::tags,
        "SELECT id, name, color, created_at, updated_at FROM tags ORDER BY created_at, id", [](const Row& r) {
            return BackupTag{text(r, 0), text(r, 1), optionalText(r, 2), integer(r, 3), integer(r, 4)};
        });
    add(&BackupSnapshot::noteTags, "SELECT note_id, tag_id FROM note_tags ORDER BY note_id, tag_id",
        [](const Row& r) { return BackupNoteTag{text(r, 0), text(r, 1)}; });
    add(&BackupSnapshot::noteStatus,
        "SELECT note_id, status, due_on, updated_at FROM note_status ORDER BY note_id", [](const Row& r) {
            return BackupNoteStatus{text(r, 0), text(r, 1), optionalText(r, 2), integer(r, 3)};
        });
    // Snooze and delivery times stay optional, so a reminder never snoozed or delivered is not
    // mistaken for one at time 0.
    add(&BackupSnapshot::followUpReminders,
        "SELECT note_id, remind_at, snoozed_until, delivered_at, updated_at FROM follow_up_reminders "
        "ORDER BY note_id",
        [](const Row& r) {
            return BackupFollowUpReminder{text(r, 0), integer(r, 1), optionalInteger(r, 2),
                                          optionalInteger(r, 3), integer(r, 4)};
        });
    add(&BackupSnapshot::savedViews,
        "SELECT id, name, definition, sort_key, created_at, updated_at FROM saved_views "
        "ORDER BY sort_key, id",
        [](const Row& r) {
            return BackupSavedView{text(r, 0),    text(r, 1),    text(r, 2),
                                   integer(r, 3), integer(r, 4), integer(r, 5)};
        });
    // Reply snippets and note templates have the same columns in the same order and share one
    // record type, so one mapper serves both.
    const auto templateRow = [](const Row& r) {
        return BackupNoteTemplate{text(r, 0),    text(r, 1),    text(r, 2),
                                  integer(r, 3), integer(r, 4), integer(r, 5)};
    };
    add(&BackupSnapshot::replySnippets,
        "SELECT id, name, body, sort_key, created_at, updated_at FROM reply_snippets ORDER BY sort_key, id",
        templateRow);
    add(&BackupSnapshot::noteTemplates,
        "SELECT id, name, body, sort_key, created_at, updated_at FROM note_templates ORDER BY sort_key, id",
        templateRow);
}

// What is kept of each email beside its note, and the person cards.
void readEmailState(Sections& add) {
    // Labels of emails the backup does not carry are left out: a label alone keeps no
    // reference in the file, and the reader refuses a label without its reference.
    add(&BackupSnapshot::emailLabels,
        "SELECT email_reference_id, title, sender_key, mail_date, updated_at FROM email_labels WHERE "
        "email_reference_id IN (SELECT id FROM temp.backup_references) ORDER BY email_reference_id",
        [](const Row& r) {
            return BackupEmailLabel{text(r, 0), text(r, 1), optionalText(r, 2), optionalInteger(r, 3),
                                    integer(r, 4)};
        });
    // Unlike labels, these rows need no filter: a row in email_tags is itself one of the uses that
    // bring a reference into the backup. The same holds for the statuses, reminders, pins and
    // views below.
    add(&BackupSnapshot::emailTags,
        "SELECT email_reference_id, tag_id, added_at FROM email_tags ORDER BY email_reference_id, tag_id",
        [](const Row& r) { return BackupEmailTag{text(r, 0), text(r, 1), integer(r, 2)}; });
    add(&BackupSnapshot::emailStatus,
        "SELECT email_reference_id, status, due_on, since, updated_at FROM email_status "
        "ORDER BY email_reference_id",
        [](const Row& r) {
            return BackupEmailStatus{text(r, 0), text(r, 1), optionalText(r, 2), integer(r, 3),
                                     integer(r, 4)};
        });
    add(&BackupSnapshot::emailReminders,
        "SELECT email_reference_id, remind_at, snoozed_until, delivered_at, updated_at "
        "FROM email_reminders ORDER BY "
        "email_reference_id",
        [](const Row& r) {
            return BackupEmailReminder{text(r, 0), integer(r, 1), optionalInteger(r, 2),
                                       optionalInteger(r, 3), integer(r, 4)};
        });
    add(&BackupSnapshot::emailPins,
        "SELECT email_reference_id, pinned_at FROM email_pins ORDER BY email_reference_id",
        [](const Row& r) { return BackupEmailPin{text(r, 0), integer(r, 1)}; });
    add(&BackupSnapshot::emailViews,
        "SELECT email_reference_id, viewed_at FROM email_views ORDER BY email_reference_id",
        [](const Row& r) { return BackupEmailView{text(r, 0), integer(r, 1)}; });
    // Cards are keyed by sender and not by email reference, so they are read whatever references
    // are carried.
    add(&BackupSnapshot::personCards,
        "SELECT sender_key, content, updated_at FROM person_cards ORDER BY sender_key",
        [](const Row& r) { return BackupPersonCard{text(r, 0), text(r, 1), integer(r, 2)}; });
}

// Companies and their emails, and the trackers with everything their items hold.
void readCompaniesAndTrackers(Sections& add) {
    add(&BackupSnapshot::threads,
        "SELECT id, name, company_key, domain, name_is_custom, created_at, updated_at FROM threads ORDER BY "
        "created_at, id",
        [](const Row& r) {
            // A value other than 0 in name_is_custom is written as 1, so a stored 5 and a stored 1
            // give the same record; an absent one becomes 0.
            return BackupThread{text(r, 0),
                                text(r, 1),
                                optionalText(r, 2),
                                optionalText(r, 3),
                                integer(r, 4) != 0 ? 1 : 0,
                                integer(r, 5),
                                integer(r, 6)};
        });
    add(&BackupSnapshot::threadItems,
        "SELECT email_reference_id, thread_id, source, added_at FROM thread_items ORDER BY thread_id, "
        "email_reference_id",
        [](const Row& r) {
            // A row without a source is recorded as "auto", so the record's field is filled even
            // where the column is not.
            return BackupThreadItem{text(r, 0), text(r, 1), textOr(r, 2, "auto"), integer(r, 3)};
        });
    add(&BackupSnapshot::threadAliases,
        "SELECT company_key, thread_id FROM thread_aliases ORDER BY company_key",
        [](const Row& r) { return BackupThreadAlias{text(r, 0), text(r, 1)}; });
    add(&BackupSnapshot::companyNotes,
        "SELECT thread_id, content, updated_at FROM company_notes ORDER BY thread_id",
        [](const Row& r) { return BackupCompanyNote{text(r, 0), text(r, 1), integer(r, 2)}; });
    add(&BackupSnapshot::applications,
        "SELECT id, company_key, company_name, role, stage, stage_is_manual, deadline, asks, thread_id, "
        "last_email_at, created_at, updated_at, tracker_id, archived_at FROM applications ORDER BY "
        "created_at, id",
        [](const Row& r) {
            // Absent asks become "[]", the text of an empty JSON array, and not an empty string,
            // which would not parse as JSON. Deadline, company, last email, tracker and archive
            // time keep their absence.
            return BackupApplication{text(r, 0),
                                     text(r, 1),
                                     text(r, 2),
                                     text(r, 3),
                                     text(r, 4),
                                     integer(r, 5),
                                     optionalInteger(r, 6),
                                     textOr(r, 7, "[]"),
                                     optionalText(r, 8),
                                     optionalInteger(r, 9),
                                     integer(r, 10),
                                     integer(r, 11),
                                     optionalText(r, 12),
                                     optionalInteger(r, 13)};
        });
    add(&BackupSnapshot::applicationEmails,
        "SELECT email_reference_id, application_id, stage, mail_date, source, "
        "added_at FROM application_emails "
        "ORDER BY application_id, email_reference_id",
        [](const Row& r) {
            // Stage and mail date may be absent and stay so, while an absent source becomes "auto"
            // as for the emails of companies.
            return BackupApplicationEmail{text(r, 0),           text(r, 1),
                                          optionalText(r, 2),   optionalInteger(r, 3),
                                          textOr(r, 4, "auto"), integer(r, 5)};
        });
    add(&BackupSnapshot::applicationAliases,
        "SELECT company_key, role_key, application_id FROM application_aliases ORDER BY company_key, "
        "role_key",
        [](const Row& r) { return BackupApplicationAlias{text(r, 0), text(r, 1), text(r, 2)}; });
    add(&BackupSnapshot::applicationIgnored,
        "SELECT email_reference_id, ignored_at FROM application_ignored ORDER BY email_reference_id",
        [](const Row& r) { return BackupApplicationIgnored{text(r, 0), integer(r, 1)}; });
    add(&BackupSnapshot::customStages,
        "SELECT id, name, builtin, sort_key, created_at, tracker_id, ends FROM "
        "custom_stages ORDER BY sort_key, id",
        [](const Row& r) {
            // The third and sixth columns stay optional, so a stage without a builtin value or a
            // tracker is kept apart from one with empty text there.
            return BackupCustomStage{text(r, 0),    text(r, 1),         optionalText(r, 2), integer(r, 3),
                                     integer(r, 4), optionalText(r, 5), integer(r, 6)};
        });
    add(&BackupSnapshot::trackers,
        "SELECT id, name, kind, sort_key, created_at FROM trackers ORDER BY sort_key, id", [](const Row& r) {
            // A tracker stored without a kind is recorded as "custom".
            return BackupTracker{text(r, 0), text(r, 1), textOr(r, 2, "custom"), integer(r, 3),
                                 integer(r, 4)};
        });
    add(&BackupSnapshot::itemChecklist,
        "SELECT id, application_id, text, done, sort_key, created_at, updated_at FROM item_checklist "
        "ORDER BY "
        "application_id, sort_key, id",
        [](const Row& r) {
            return BackupChecklistEntry{text(r, 0),    text(r, 1),    text(r, 2),   integer(r, 3),
                                        integer(r, 4), integer(r, 5), integer(r, 6)};
        });
    add(&BackupSnapshot::trackerFields,
        "SELECT id, tracker_id, name, kind, sort_key, created_at FROM tracker_fields "
        "ORDER BY tracker_id, sort_key, id",
        [](const Row& r) {
            // A field stored without a kind is recorded as "text".
            return BackupTrackerField{text(r, 0),           text(r, 1),    text(r, 2),
                                      textOr(r, 3, "text"), integer(r, 4), integer(r, 5)};
        });
    add(&BackupSnapshot::itemFieldValues,
        "SELECT application_id, field_id, value, updated_at FROM item_field_values ORDER BY application_id, "
        "field_id",
        [](const Row& r) { return BackupFieldValue{text(r, 0), text(r, 1), text(r, 2), integer(r, 3)}; });
    // Events come out item by item in order of time, with the id settling events of the same
    // moment.
    add(&BackupSnapshot::itemEvents,
        "SELECT id, application_id, kind, old, new, at FROM item_events ORDER BY application_id, at, id",
        [](const Row& r) {
            // An absent kind becomes "created"; the old and new values stay optional, so a change
            // from nothing differs from a change from empty text.
            return BackupItemEvent{text(r, 0),         text(r, 1),         textOr(r, 2, "created"),
                                   optionalText(r, 3), optionalText(r, 4), integer(r, 5)};
        });
}

// Built on the first call and shared from then on; C++ makes the set-up of a local static happen
// once even with several threads. The order of the four calls is the order in which whole() reads
// the sections.
const std::vector<SectionRead>& sectionReads() {
    static const std::vector<SectionRead> all = [] {
        Sections add;
        readNotes(add);
        readOrganising(add);
        readEmailState(add);
        readCompaniesAndTrackers(add);
        // A member of a local is not moved by itself on return, so without std::move the whole
        // list would be copied.
        return std::move(add.all);
    }();
    return all;
}

// Finds a section by comparing addresses. The pointer must be that of a member of probe(); the
// same member of another snapshot matches nothing and ends in cannotWrite.
const SectionRead& sectionRead(const void* member) {
    for (const SectionRead& read : sectionReads())
        if (read.member == member) return read;
    throw BackupError(BackupError::Case::cannotWrite);
}

}  // namespace

// One empty snapshot that lives as long as the program. Its contents do not matter: the addresses
// of its members are the keys by which count() and read() are told which section is meant.
const BackupSnapshot& BackupStoreReading::probe() {
    static const BackupSnapshot probe;
    return probe;
}

// Leaves the connection inside an open read transaction with the temporary table in place, or
// throws with it closed. The cancel flag is kept by pointer and read while queries run, so it must
// outlive this object.
BackupStoreReading::BackupStoreReading(const QString& databasePath, const std::atomic<bool>* cancel)
    : cancel_(cancel) {
    // A flag already set stops the work before the file is touched.
    if (cancel && cancel->load()) throw BackupCancelled();
    db_ = openExisting(databasePath);
    if (cancel) {
        // Asked every thousand steps of SQLite's machine: a quit never waits for a whole table.
        sqlite3_progress_handler(
            db_->handle(), 1000,
            [](void* flag) -> int { return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0; },
            const_cast<std::atomic<bool>*>(cancel));
    }
    // The inner guarded() translates SQLite errors; the outer catch only tidies up and passes on
    // whatever came out.
    try {
        // A negative cache_size counts KiB, so -2048 keeps this connection's page cache to about 2
        // MiB.
        guarded([&] {
            // Each pass reads the tables through once: their pages are the system's file cache's
            // to keep, read through a mapping, not copied into this connection's cache.
            db_->exec(QStringLiteral("PRAGMA cache_size = -2048"));
            db_->mapFile(std::int64_t{1} << 30);
            // A plain BEGIN takes no lock; the version read after it is the first read inside the
            // transaction and fixes the state that later passes see. So a count() and a read()
            // made later agree, even if another connection tries to write in between.
            db_->exec(QStringLiteral("BEGIN"));
            const std::int64_t version = db_->scalarInt(QStringLiteral("PRAGMA user_version")).value_or(0);
            // The schema must match exactly, older or newer being refused alike, because the
            // section queries name tables and columns of the latest one.
            if (version != Migrations::latestVersion()) throw BackupError::unsupportedDatabase(version);
            // The references carried, found once in order: every pass reads them, and the labels
            // are those of these. A table of this connection's own, gone when it closes.
            db_->exec(
                QStringLiteral("CREATE TEMP TABLE backup_references AS SELECT id, account_key, message_id, "
                               "fallback_fingerprint, identity_method, created_at, updated_at ") +
                QLatin1String(usedReferences) + QStringLiteral(" ORDER BY created_at, id"));
            // The label query looks up each label's reference by id in this table; the index
            // spares a scan of the table for each lookup.
            db_->exec(QStringLiteral("CREATE INDEX temp.backup_references_id ON backup_references (id)"));
        });
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so the ending is
        // called by hand.
        end();
        throw;
    }
}

BackupStoreReading::~BackupStoreReading() {
    end();
}

// Only read: nothing to commit.
void BackupStoreReading::end() {
    // Does nothing on a connection that is already closed.
    if (!db_->isOpen()) return;
    // The handler goes first: with the flag set it could interrupt the ROLLBACK as well.
    if (cancel_) sqlite3_progress_handler(db_->handle(), 0, nullptr, nullptr);
    // ROLLBACK fails when no transaction is open, for example after a failed BEGIN. The error is
    // dropped because the close follows anyway and an exception must not leave the destructor.
    try {
        db_->exec(QStringLiteral("ROLLBACK"));
    } catch (...) {
    }
    db_->close();
}

// Runs a step and translates its SQLite errors. Other exceptions, such as the unsupported version
// thrown in the constructor, pass through unchanged.
void BackupStoreReading::guarded(const std::function<void()>& step) {
    try {
        step();
    } catch (const SQLiteError& error) {
        // The progress handler stops a query by making SQLite fail, so a cancel arrives here as an
        // ordinary error. The flag is asked first, or a cancel would be shown as a database fault.
        if (cancel_ && cancel_->load()) throw BackupCancelled();
        throw BackupError::database(error.code());
    }
}

std::size_t BackupStoreReading::count(const void* member) {
    std::int64_t rows = 0;
    guarded([&] {
        // Wraps the section's own query, so its filter counts too: labels of emails that are not
        // carried are left out, just as read() leaves them out.
        rows = db_->scalarInt(QStringLiteral("SELECT count(*) FROM (") + sectionRead(member).sql +
                              QStringLiteral(")"))
                   .value_or(0);
    });
    return static_cast<std::size_t>(rows);
}

// Hands over one section in batches of at most `most` rows, so no more than one batch is held here
// at a time. Five rows with `most` at 2 arrive as 2, 2 and 1. A section without rows does not call
// `batch` at all.
void BackupStoreReading::read(const void* member, std::size_t most,
                              const std::function<void(BackupSnapshot&)>& batch) {
    const SectionRead& section = sectionRead(member);
    // With 0 the test below would not be met, as `rows` is raised before it is compared, and the
    // section would pile up in `held`.
    most = std::max<std::size_t>(most, 1);
    BackupSnapshot held;
    std::size_t rows = 0;
    guarded([&] {
        db_->query(section.sql, {}, [&](const Row& row) {
            section.add(row, held);
            if (++rows == most) {
                // The batch is passed by mutable reference, so the receiver may move records out
                // of it; `held` is replaced straight after.
                batch(held);
                held = {};
                rows = 0;
            }
            return true;
        });
    });
    // Delivers the rows left over when the total is not a multiple of `most`.
    if (rows > 0) batch(held);
}

// Reads the sections in list order into one snapshot, so the full contents, attachments included,
// are in memory at once. read() is the way that avoids this.
BackupSnapshot BackupStoreReading::whole() {
    BackupSnapshot snapshot;
    guarded([&] {
        for (const SectionRead& section : sectionReads())
            db_->query(section.sql, {}, [&](const Row& row) {
                section.add(row, snapshot);
                return true;
            });
    });
    return snapshot;
}

// The reading is a temporary: once whole() has returned, its destructor rolls back and closes the
// connection before the caller gets the snapshot.
BackupSnapshot BackupDatabase::snapshot(const QString& databasePath, const std::atomic<bool>* cancel) {
    try {
        return BackupStoreReading(databasePath, cancel).whole();
    } catch (const BackupCancelled&) {
        throw;
    } catch (...) {
        // A failure that surfaces after the flag was set counts as the cancel, whatever its type,
        // so the user who stopped a backup is not shown an error.
        if (cancel && cancel->load()) throw BackupCancelled();
        const BackupError error = BackupError::from(std::current_exception());
        throw error;
    }
}

namespace {

// The tables whose rows become a backup's records, with what the user calls them. The
// email references come last: only those something refers to are backed up.
struct CountedTable {
    // Placed directly into the SQL text, since a table name cannot be a bound parameter; it must
    // therefore stay a constant from the list below.
    const char* table;
    // The plural that the user reads after "more" in the sentence of tooManyRecords.
    const char* records;
};
// Checked from top to bottom, and the first kind over the limit is the one named. A new table
// whose rows go into backups needs an entry here as well as a section read.
constexpr CountedTable countedTables[] = {
    {"notes", "notes"},
    {"note_versions", "note versions"},
    {"note_attachments", "note attachments"},
    {"email_labels", "email titles"},
    {"thread_items", "emails filed under companies"},
    {"threads", "companies"},
    {"thread_aliases", "company aliases"},
    {"chains", "lists"},
    {"chain_items", "emails in lists"},
    {"tags", "tags"},
    {"note_tags", "tagged notes"},
    {"email_tags", "tagged emails"},
    {"note_status", "note statuses"},
    {"email_status", "email statuses"},
    {"follow_up_reminders", "note reminders"},
    {"email_reminders", "email reminders"},
    {"email_pins", "pinned emails"},
    {"email_views", "viewed emails"},
    {"saved_views", "saved views"},
    {"reply_snippets", "reply snippets"},
    {"note_templates", "note templates"},
    {"applications", "tracker items"},
    {"application_emails", "tracker emails"},
    {"application_aliases", "tracker aliases"},
    {"application_ignored", "ignored tracker emails"},
    {"custom_stages", "stages"},
    {"trackers", "trackers"},
    {"item_checklist", "checklist entries"},
    {"tracker_fields", "tracker fields"},
    {"item_field_values", "tracker field values"},
    {"item_events", "tracker events"},
    {"person_cards", "person cards"},
    {"company_notes", "company notes"},
};

// The limit is written the English way whatever the system's locale, so 100000 appears as 100,000
// within the English sentence.
QString tooManyRecords(const char* records, std::int64_t limit) {
    return QStringLiteral(
               "Vantel keeps more %1 than one backup can hold (at most %2 of each kind). Your notes are "
               "unchanged; to keep a copy of them, quit Vantel and copy its notes database file.")
        .arg(QLatin1String(records), QLocale(QLocale::English).toString(static_cast<qlonglong>(limit)));
}

}  // namespace

// Returns the sentence for the first kind of record over the limit, or nothing when each kind
// fits. The transaction makes the counts describe one state of the database.
std::optional<QString> BackupDatabase::recordLimitExceeded(const QString& databasePath,
                                                           const BackupLimits& limits) {
    auto db = openExisting(databasePath);
    try {
        db->exec(QStringLiteral("BEGIN"));
        // Counts no further than one row past the limit, which is enough to decide. With a limit
        // of 1,000, a table of a million rows stops at 1,001 and is over, while one of exactly
        // 1,000 is not.
        const auto over = [&](const QString& rows) {
            return db->scalarInt(
                         QStringLiteral("SELECT count(*) FROM (") + rows + QStringLiteral(" LIMIT ?)"),
                         {limits.maxRecords + 1})
                       .value_or(0) > limits.maxRecords;
        };
        std::optional<QString> found;
        for (const CountedTable& counted : countedTables) {
            if (over(QStringLiteral("SELECT 1 FROM ") + QLatin1String(counted.table))) {
                found = tooManyRecords(counted.records, limits.maxRecords);
                break;
            }
        }
        // The references the backup carries (see readAll) are those something refers to.
        if (!found && over(QStringLiteral("SELECT 1 FROM email_references"))) {
            // The filtered count is the costly one, with its many lookups for each reference. It
            // runs only when the whole table is over the limit, since the references in use are a
            // part of that table and cannot outnumber it.
            const QString used = QStringLiteral("SELECT 1 ") + QLatin1String(usedReferences);
            if (over(used)) found = tooManyRecords("emails", limits.maxRecords);
        }
        db->exec(QStringLiteral("COMMIT"));
        db->close();
        return found;
    } catch (...) {
        // A ROLLBACK that fails, for instance because BEGIN itself did, must not replace the error
        // that led here.
        try {
            db->exec(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
        db->close();
        // The inner catch is over by now, so current_exception() is again the error of the outer
        // one.
        const BackupError error = BackupError::from(std::current_exception());
        throw error;
    }
}

namespace {

// The texts every backup carries whole (labels are left out: only those of carried emails
// go in), and what the document makes of their stored bytes.
constexpr const char* sizedTexts[] = {
    "SELECT sum(length(CAST(content AS BLOB))) FROM notes",
    "SELECT sum(length(CAST(content AS BLOB))) FROM note_versions",
    "SELECT sum((length(data) + 2) / 3 * 4) FROM note_attachments",
    "SELECT sum(length(CAST(content AS BLOB))) FROM person_cards",
    "SELECT sum(length(CAST(content AS BLOB))) FROM company_notes",
    "SELECT sum(length(CAST(definition AS BLOB))) FROM saved_views",
    "SELECT sum(length(CAST(body AS BLOB))) FROM reply_snippets",
    "SELECT sum(length(CAST(body AS BLOB))) FROM note_templates",
    "SELECT sum(length(CAST(value AS BLOB))) FROM item_field_values",
};

}  // namespace

// Adds up the stored texts listed above and compares the sum with the file limit. Names, ids,
// dates and the document's own syntax are not in the sum, so an empty result says that these texts
// fit, not that the finished file will.
std::optional<QString> BackupDatabase::sizeLimitExceeded(const QString& databasePath,
                                                         const BackupLimits& limits) {
    auto db = openExisting(databasePath);
    try {
        db->exec(QStringLiteral("BEGIN"));
        std::int64_t bytes = 0;
        // The queries cast text to BLOB because length() counts characters of text but bytes of a
        // blob: in UTF-8, "é" is one character and two bytes. Attachments are sized as base64, so
        // 5 bytes count as (5 + 2) / 3 * 4 = 8. The sum over an empty table is NULL, taken as 0.
        for (const char* sql : sizedTexts) bytes += db->scalarInt(QString::fromLatin1(sql)).value_or(0);
        db->exec(QStringLiteral("COMMIT"));
        db->close();
        // A sum equal to the limit still passes.
        if (bytes <= limits.maxFileBytes) return std::nullopt;
        return BackupError::tooLargeSentence(bytes, limits.maxFileBytes);
    } catch (...) {
        try {
            db->exec(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
        db->close();
        const BackupError error = BackupError::from(std::current_exception());
        throw error;
    }
}

// A single statement sees one state of the database by itself, so no transaction is opened, and
// none has to be rolled back on failure.
std::int64_t BackupDatabase::noteCount(const QString& databasePath) {
    auto db = openExisting(databasePath);
    try {
        const std::int64_t count = db->scalarInt(QStringLiteral("SELECT COUNT(*) FROM notes")).value_or(0);
        db->close();
        return count;
    } catch (const SQLiteError& error) {
        db->close();
        throw BackupError::database(error.code());
    }
}

}  // namespace vantel
