#include "Notes/Database/Migrations.h"

#include "Notes/Database/ChangeLog.h"
#include "Notes/Database/SyncSchema.h"

namespace vantel::Migrations {

namespace {

const QString rfcOnlyRaise =
    QStringLiteral("BEGIN SELECT RAISE(ABORT, 'rfc_message_id identity required'); END");

// Organiser rows may only hang off emails known by their Message-ID.
QString guardThroughEmail(const QString& table) {
    return QStringLiteral("CREATE TRIGGER ") + table + QStringLiteral("_rfc_only BEFORE INSERT ON ") + table +
           QStringLiteral(
               " WHEN (SELECT identity_method FROM email_references WHERE id = NEW.email_reference_id)"
               " <> 'rfc_message_id' ") +
           rfcOnlyRaise;
}

QString guardThroughNote(const QString& name, const QString& event) {
    return QStringLiteral("CREATE TRIGGER ") + name + QStringLiteral(" ") + event +
           QStringLiteral(
               " WHEN (SELECT r.identity_method FROM notes n JOIN email_references r"
               " ON r.id = n.email_reference_id WHERE n.id = NEW.note_id) <> 'rfc_message_id' ") +
           rfcOnlyRaise;
}

// The tables that keep an email reference alive, in the order each version added them.
const QStringList keptBy{"chain_items",      "thread_items", "application_emails", "application_ignored",
                         "email_tags",       "email_status", "email_reminders",    "email_pins",
                         "note_attachments", "email_views"};

// Deleting a still-used email reference deletes only its note.
QString keepTrigger(int watchedTables) {
    QStringList conditions;
    for (const QString& table : keptBy.mid(0, watchedTables))
        conditions.append(QStringLiteral("EXISTS (SELECT 1 FROM ") + table +
                          QStringLiteral(" WHERE email_reference_id = OLD.id)"));
    return QStringLiteral(
               "CREATE TRIGGER email_references_keep_chained BEFORE DELETE ON email_references WHEN ") +
           conditions.join(QStringLiteral(" OR ")) +
           QStringLiteral(
               " BEGIN DELETE FROM notes WHERE email_reference_id = OLD.id; SELECT RAISE(IGNORE); END");
}

QStringList redefineKeepTrigger(int watchedTables) {
    return {QStringLiteral("DROP TRIGGER email_references_keep_chained"), keepTrigger(watchedTables)};
}

// A table of a user-visible name unique by its key: lists and tags.
QString namedTable(const QString& table) {
    return QStringLiteral("CREATE TABLE ") + table +
           QStringLiteral(
               " (id TEXT PRIMARY KEY NOT NULL,"
               " name TEXT NOT NULL CHECK (length(name) > 0),"
               " name_key TEXT NOT NULL UNIQUE CHECK (length(name_key) > 0),"
               " color TEXT,"
               " created_at INTEGER NOT NULL,"
               " updated_at INTEGER NOT NULL)");
}

// Templates and snippets share one shape.
QString textBlockTable(const QString& table) {
    return QStringLiteral("CREATE TABLE ") + table +
           QStringLiteral(
               " (id TEXT PRIMARY KEY NOT NULL,"
               " name TEXT NOT NULL CHECK (length(name) > 0),"
               " name_key TEXT NOT NULL UNIQUE CHECK (length(name_key) > 0),"
               " body TEXT NOT NULL CHECK (length(CAST(body AS BLOB)) BETWEEN 1 AND 400000),"
               " sort_key INTEGER NOT NULL,"
               " created_at INTEGER NOT NULL,"
               " updated_at INTEGER NOT NULL)");
}

const char* const dayCheck = "GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'";

QString reminderColumns() {
    return QStringLiteral(
        " remind_at INTEGER NOT NULL CHECK (remind_at BETWEEN 0 AND 253402300799),"
        " snoozed_until INTEGER CHECK (snoozed_until IS NULL OR"
        " (snoozed_until > remind_at AND snoozed_until <= 253402300799)),"
        " delivered_at INTEGER CHECK (delivered_at IS NULL OR delivered_at BETWEEN 0 AND 253402300799),"
        " updated_at INTEGER NOT NULL CHECK (updated_at >= 0))");
}

QString emailKey() {
    return QStringLiteral(
        "email_reference_id TEXT NOT NULL PRIMARY KEY REFERENCES email_references (id) ON DELETE CASCADE");
}

QString statusColumns() {
    return QStringLiteral(
               " status TEXT NOT NULL CHECK (status IN ('open', 'waiting', 'done')),"
               " due_on TEXT CHECK (due_on IS NULL OR due_on ") +
           QLatin1String(dayCheck) + QStringLiteral("),");
}

// The columns of `applications` as version 5 made them, after `id` (and, from version 9, `tracker_id`).
const char* const itemColumns =
    " company_key TEXT NOT NULL,"
    " company_name TEXT NOT NULL CHECK (length(company_name) > 0),"
    " role TEXT NOT NULL CHECK (length(role) > 0),"
    " role_key TEXT NOT NULL,"
    " stage TEXT NOT NULL,"
    " stage_is_manual INTEGER NOT NULL DEFAULT 0,"
    " deadline INTEGER,"
    " asks TEXT NOT NULL DEFAULT '[]',"
    " thread_id TEXT REFERENCES threads (id) ON DELETE SET NULL,"
    " last_email_at INTEGER,"
    " created_at INTEGER NOT NULL,"
    " updated_at INTEGER NOT NULL,";

const char* const itemColumnNames =
    "id, company_key, company_name, role, role_key, stage, stage_is_manual, deadline, asks, thread_id,"
    " last_email_at, created_at, updated_at";

QString trackerDefault() {
    return QStringLiteral(" TEXT NOT NULL DEFAULT '") + QLatin1String(builtInTrackerID) +
           QStringLiteral("' REFERENCES trackers (id) ON DELETE CASCADE,");
}

Migration v1() {
    return {1,
            "email_references and notes",
            {
                "CREATE TABLE email_references (id TEXT PRIMARY KEY NOT NULL,"
                " account_key TEXT,"
                " message_id TEXT,"
                " fallback_fingerprint TEXT,"
                " identity_method TEXT NOT NULL CHECK (identity_method IN ('rfc_message_id', "
                "'composite_fingerprint')),"
                " created_at INTEGER NOT NULL,"
                " updated_at INTEGER NOT NULL,"
                " CHECK ((identity_method = 'rfc_message_id' AND message_id IS NOT NULL AND "
                "length(message_id) > 0)"
                " OR (identity_method = 'composite_fingerprint' AND message_id IS NULL"
                " AND fallback_fingerprint IS NOT NULL AND account_key IS NOT NULL)))",
                "CREATE UNIQUE INDEX ux_email_references_rfc ON email_references"
                " (COALESCE(account_key, ''), message_id) WHERE message_id IS NOT NULL",
                "CREATE UNIQUE INDEX ux_email_references_fingerprint ON email_references"
                " (COALESCE(account_key, ''), fallback_fingerprint) WHERE fallback_fingerprint IS NOT NULL",
                "CREATE TABLE notes (id TEXT PRIMARY KEY NOT NULL,"
                " email_reference_id TEXT NOT NULL UNIQUE REFERENCES email_references (id) ON DELETE CASCADE,"
                " content TEXT NOT NULL CHECK (length(content) > 0),"
                " created_at INTEGER NOT NULL,"
                " updated_at INTEGER NOT NULL)",
            }};
}

Migration v2() {
    return {
        2,
        "chains, tags, tracker status, email labels",
        {
            namedTable("chains"),
            "CREATE TABLE chain_items (chain_id TEXT NOT NULL REFERENCES chains (id) ON DELETE CASCADE,"
            " email_reference_id TEXT NOT NULL REFERENCES email_references (id) ON DELETE CASCADE,"
            " added_at INTEGER NOT NULL,"
            " sort_key INTEGER NOT NULL,"
            " PRIMARY KEY (chain_id, email_reference_id))",
            "CREATE INDEX ix_chain_items_reference ON chain_items (email_reference_id)",
            "CREATE INDEX ix_chain_items_order ON chain_items (chain_id, sort_key)",
            "CREATE TABLE email_labels (" + emailKey() +
                ","
                " title TEXT NOT NULL CHECK (length(title) > 0),"
                " sender_key TEXT CHECK (sender_key IS NULL OR"
                " (length(sender_key) = 64 AND sender_key NOT GLOB '*[^0-9a-f]*')),"
                " mail_date INTEGER,"
                " updated_at INTEGER NOT NULL)",
            "CREATE INDEX ix_email_labels_sender ON email_labels (sender_key) WHERE sender_key IS NOT NULL",
            namedTable("tags"),
            "CREATE TABLE note_tags (note_id TEXT NOT NULL REFERENCES notes (id) ON DELETE CASCADE,"
            " tag_id TEXT NOT NULL REFERENCES tags (id) ON DELETE CASCADE,"
            " PRIMARY KEY (note_id, tag_id))",
            "CREATE INDEX ix_note_tags_tag ON note_tags (tag_id)",
            "CREATE TABLE note_status (note_id TEXT NOT NULL PRIMARY KEY REFERENCES notes (id) ON DELETE "
            "CASCADE," +
                statusColumns() + " updated_at INTEGER NOT NULL)",
            "CREATE INDEX ix_note_status_status ON note_status (status, due_on)",
            guardThroughEmail("chain_items"),
            guardThroughEmail("email_labels"),
            guardThroughNote("note_tags_rfc_only", "BEFORE INSERT ON note_tags"),
            guardThroughNote("note_status_rfc_only", "BEFORE INSERT ON note_status"),
            keepTrigger(1),
        }};
}

Migration v3() {
    return {3,
            "follow-up reminders, saved views, note templates",
            {
                "CREATE TABLE follow_up_reminders (note_id TEXT NOT NULL PRIMARY KEY"
                " REFERENCES notes (id) ON DELETE CASCADE," +
                    reminderColumns(),
                "CREATE TABLE saved_views (id TEXT PRIMARY KEY NOT NULL,"
                " name TEXT NOT NULL CHECK (length(name) > 0),"
                " name_key TEXT NOT NULL UNIQUE CHECK (length(name_key) > 0),"
                " definition TEXT NOT NULL CHECK (length(CAST(definition AS BLOB)) BETWEEN 2 AND 4096),"
                " sort_key INTEGER NOT NULL,"
                " created_at INTEGER NOT NULL,"
                " updated_at INTEGER NOT NULL)",
                textBlockTable("note_templates"),
                guardThroughNote("follow_up_reminders_rfc_only", "BEFORE INSERT ON follow_up_reminders"),
                guardThroughNote("follow_up_reminders_rfc_only_on_move",
                                 "BEFORE UPDATE OF note_id ON follow_up_reminders"),
            }};
}

Migration v4() {
    Migration migration{4,
                        "threads",
                        {
                            "CREATE TABLE threads (id TEXT PRIMARY KEY NOT NULL,"
                            " name TEXT NOT NULL CHECK (length(name) > 0),"
                            " company_key TEXT UNIQUE,"
                            " domain TEXT,"
                            " name_is_custom INTEGER NOT NULL DEFAULT 0,"
                            " created_at INTEGER NOT NULL,"
                            " updated_at INTEGER NOT NULL)",
                            "CREATE TABLE thread_items (" + emailKey() +
                                ","
                                " thread_id TEXT NOT NULL REFERENCES threads (id) ON DELETE CASCADE,"
                                " source TEXT NOT NULL CHECK (source IN ('auto', 'manual')),"
                                " added_at INTEGER NOT NULL)",
                            "CREATE INDEX ix_thread_items_thread ON thread_items (thread_id)",
                            "CREATE TABLE thread_aliases (company_key TEXT PRIMARY KEY NOT NULL,"
                            " thread_id TEXT NOT NULL REFERENCES threads (id) ON DELETE CASCADE)",
                            guardThroughEmail("thread_items"),
                        }};
    migration.statements += redefineKeepTrigger(2);
    return migration;
}

Migration v5() {
    Migration migration{
        5,
        "applications",
        {
            QStringLiteral("CREATE TABLE applications (id TEXT PRIMARY KEY NOT NULL,") +
                QLatin1String(itemColumns) + QStringLiteral(" UNIQUE (company_key, role_key))"),
            "CREATE TABLE application_emails (" + emailKey() +
                ","
                " application_id TEXT NOT NULL REFERENCES applications (id) ON DELETE CASCADE,"
                " stage TEXT,"
                " mail_date INTEGER,"
                " source TEXT NOT NULL CHECK (source IN ('auto', 'manual')),"
                " added_at INTEGER NOT NULL)",
            "CREATE INDEX ix_application_emails_application ON application_emails (application_id)",
            "CREATE TABLE application_aliases (company_key TEXT NOT NULL,"
            " role_key TEXT NOT NULL,"
            " application_id TEXT NOT NULL REFERENCES applications (id) ON DELETE CASCADE,"
            " PRIMARY KEY (company_key, role_key))",
            "CREATE TABLE application_ignored (" + emailKey() + ", ignored_at INTEGER NOT NULL)",
            "CREATE TABLE custom_stages (id TEXT PRIMARY KEY NOT NULL,"
            " name TEXT NOT NULL CHECK (length(name) > 0),"
            " builtin TEXT UNIQUE,"
            " sort_key INTEGER NOT NULL,"
            " created_at INTEGER NOT NULL)",
            guardThroughEmail("application_emails"),
            guardThroughEmail("application_ignored"),
        }};
    migration.statements += redefineKeepTrigger(4);
    return migration;
}

Migration v6() {
    Migration migration{
        6,
        "email tags",
        {
            "CREATE TABLE email_tags ("
            "email_reference_id TEXT NOT NULL REFERENCES email_references (id) ON DELETE CASCADE,"
            " tag_id TEXT NOT NULL REFERENCES tags (id) ON DELETE CASCADE,"
            " added_at INTEGER NOT NULL,"
            " PRIMARY KEY (email_reference_id, tag_id))",
            "CREATE INDEX ix_email_tags_tag ON email_tags (tag_id)",
            guardThroughEmail("email_tags"),
        }};
    migration.statements += redefineKeepTrigger(5);
    return migration;
}

Migration v7() {
    Migration migration{
        7,
        "email status, reminders and pins",
        {
            "CREATE TABLE email_status (" + emailKey() + "," + statusColumns() +
                " since INTEGER NOT NULL CHECK (since >= 0),"
                " updated_at INTEGER NOT NULL CHECK (updated_at >= 0))",
            "CREATE INDEX ix_email_status_status ON email_status (status, due_on)",
            "CREATE TABLE email_reminders (" + emailKey() + "," + reminderColumns(),
            "CREATE TABLE email_pins (" + emailKey() + ", pinned_at INTEGER NOT NULL CHECK (pinned_at >= 0))",
            guardThroughEmail("email_status"),
            guardThroughEmail("email_reminders"),
            guardThroughEmail("email_pins"),
        }};
    migration.statements += redefineKeepTrigger(8);
    return migration;
}

Migration v8() {
    Migration migration{
        8,
        "note history, attachments, views, person cards, company summaries",
        {
            "CREATE TABLE note_versions (id TEXT PRIMARY KEY NOT NULL,"
            " email_reference_id TEXT NOT NULL REFERENCES email_references (id) ON DELETE CASCADE,"
            " content TEXT NOT NULL CHECK (length(content) > 0),"
            " created_at INTEGER NOT NULL CHECK (created_at >= 0),"
            " updated_at INTEGER NOT NULL CHECK (updated_at >= created_at))",
            "CREATE INDEX ix_note_versions_reference ON note_versions (email_reference_id, created_at)",
            "CREATE TRIGGER note_versions_follow_note AFTER DELETE ON notes"
            " BEGIN DELETE FROM note_versions WHERE email_reference_id = OLD.email_reference_id; END",
            "CREATE TABLE note_attachments (id TEXT PRIMARY KEY NOT NULL,"
            " email_reference_id TEXT NOT NULL REFERENCES email_references (id) ON DELETE CASCADE,"
            " name TEXT NOT NULL CHECK (length(name) BETWEEN 1 AND 255),"
            " type TEXT NOT NULL CHECK (length(type) BETWEEN 1 AND 255),"
            " data BLOB NOT NULL CHECK (length(data) BETWEEN 1 AND 10485760),"
            " added_at INTEGER NOT NULL CHECK (added_at >= 0))",
            "CREATE INDEX ix_note_attachments_reference ON note_attachments (email_reference_id, added_at)",
            "CREATE TABLE email_views (" + emailKey() +
                ", viewed_at INTEGER NOT NULL CHECK (viewed_at >= 0))",
            "CREATE INDEX ix_email_views_time ON email_views (viewed_at)",
            guardThroughEmail("email_views"),
            "CREATE TABLE person_cards (sender_key TEXT PRIMARY KEY NOT NULL"
            " CHECK (length(sender_key) = 64 AND sender_key NOT GLOB '*[^0-9a-f]*'),"
            " content TEXT NOT NULL CHECK (length(content) > 0),"
            " updated_at INTEGER NOT NULL CHECK (updated_at >= 0))",
            "CREATE TABLE company_notes (thread_id TEXT NOT NULL PRIMARY KEY REFERENCES threads (id) ON "
            "DELETE CASCADE,"
            " content TEXT NOT NULL CHECK (length(content) > 0),"
            " updated_at INTEGER NOT NULL CHECK (updated_at >= 0))",
        }};
    migration.statements += redefineKeepTrigger(10);
    return migration;
}

// Trackers arrive: every existing item and custom stage joins the built-in tracker. The
// tables are rebuilt with foreign-key enforcement off, so dropping the old ones does
// not cascade into the tables that refer to them.
Migration v9() {
    const QString builtIn = QLatin1String(builtInTrackerID);
    return {9,
            "trackers",
            {
                "CREATE TABLE trackers (id TEXT PRIMARY KEY NOT NULL,"
                " name TEXT NOT NULL CHECK (length(name) > 0),"
                " kind TEXT NOT NULL CHECK (kind IN ('internships', 'custom')),"
                " sort_key INTEGER NOT NULL,"
                " created_at INTEGER NOT NULL)",
                "CREATE UNIQUE INDEX ux_trackers_name ON trackers (lower(name))",
                "CREATE UNIQUE INDEX ux_trackers_internships ON trackers (kind) WHERE kind = 'internships'",
                "INSERT INTO trackers VALUES ('" + builtIn + "', 'Internships', 'internships', 0, 0)",
                "CREATE TABLE applications_v9 (id TEXT PRIMARY KEY NOT NULL, tracker_id" + trackerDefault() +
                    QLatin1String(itemColumns) + " UNIQUE (tracker_id, company_key, role_key))",
                QStringLiteral("INSERT INTO applications_v9 (") + QLatin1String(itemColumnNames) +
                    QStringLiteral(") SELECT ") + QLatin1String(itemColumnNames) +
                    QStringLiteral(" FROM applications"),
                "DROP TABLE applications",
                "ALTER TABLE applications_v9 RENAME TO applications",
                "CREATE TABLE custom_stages_v9 (id TEXT PRIMARY KEY NOT NULL, tracker_id" + trackerDefault() +
                    " name TEXT NOT NULL CHECK (length(name) > 0),"
                    " builtin TEXT UNIQUE,"
                    " sort_key INTEGER NOT NULL,"
                    " ends INTEGER NOT NULL DEFAULT 0 CHECK (ends IN (0, 1)),"
                    " created_at INTEGER NOT NULL)",
                "INSERT INTO custom_stages_v9 (id, name, builtin, sort_key, created_at)"
                " SELECT id, name, builtin, sort_key, created_at FROM custom_stages",
                "DROP TABLE custom_stages",
                "ALTER TABLE custom_stages_v9 RENAME TO custom_stages",
                "CREATE INDEX ix_applications_tracker ON applications (tracker_id)",
                "CREATE INDEX ix_custom_stages_tracker ON custom_stages (tracker_id)",
            }};
}

Migration v10() {
    return {10, "reply snippets", {textBlockTable("reply_snippets")}};
}

Migration v11() {
    return {
        11,
        "item checklists, fields, history, archive",
        {
            "CREATE TABLE item_checklist (id TEXT PRIMARY KEY NOT NULL,"
            " application_id TEXT NOT NULL REFERENCES applications (id) ON DELETE CASCADE,"
            " text TEXT NOT NULL CHECK (length(text) BETWEEN 1 AND 200),"
            " done INTEGER NOT NULL DEFAULT 0 CHECK (done IN (0, 1)),"
            " sort_key INTEGER NOT NULL,"
            " created_at INTEGER NOT NULL,"
            " updated_at INTEGER NOT NULL)",
            "CREATE INDEX ix_item_checklist_item ON item_checklist (application_id, sort_key)",
            "CREATE TABLE tracker_fields (id TEXT PRIMARY KEY NOT NULL,"
            " tracker_id TEXT NOT NULL REFERENCES trackers (id) ON DELETE CASCADE,"
            " name TEXT NOT NULL CHECK (length(name) > 0),"
            " kind TEXT NOT NULL CHECK (kind IN ('text', 'amount', 'date', 'person')),"
            " sort_key INTEGER NOT NULL,"
            " created_at INTEGER NOT NULL)",
            "CREATE UNIQUE INDEX ux_tracker_fields_name ON tracker_fields (tracker_id, lower(name))",
            "CREATE TABLE item_field_values ("
            "application_id TEXT NOT NULL REFERENCES applications (id) ON DELETE CASCADE,"
            " field_id TEXT NOT NULL REFERENCES tracker_fields (id) ON DELETE CASCADE,"
            " value TEXT NOT NULL CHECK (length(value) BETWEEN 1 AND 200),"
            " updated_at INTEGER NOT NULL,"
            " PRIMARY KEY (application_id, field_id))",
            "CREATE INDEX ix_item_field_values_field ON item_field_values (field_id)",
            "CREATE TABLE item_events (id TEXT PRIMARY KEY NOT NULL,"
            " application_id TEXT NOT NULL REFERENCES applications (id) ON DELETE CASCADE,"
            " kind TEXT NOT NULL CHECK (kind IN ('created', 'stage', 'deadline', 'archived', 'unarchived')),"
            " old TEXT,"
            " new TEXT,"
            " at INTEGER NOT NULL)",
            "CREATE INDEX ix_item_events_item ON item_events (application_id, at)",
            "ALTER TABLE applications ADD COLUMN archived_at INTEGER",
        }};
}

Migration v12() {
    Migration migration{
        12,
        "shared trackers",
        {
            "ALTER TABLE trackers ADD COLUMN team_id TEXT",
            "CREATE TABLE sync_state (team_id TEXT PRIMARY KEY NOT NULL, last_seq INTEGER NOT NULL)",
            "CREATE TABLE sync_outbox (id INTEGER PRIMARY KEY AUTOINCREMENT,"
            " team_id TEXT NOT NULL,"
            " tracker_id TEXT NOT NULL,"
            " kind TEXT NOT NULL CHECK (kind IN ('tracker', 'stage', 'field', 'item', 'check', 'value')),"
            " record_id TEXT NOT NULL,"
            " parent_id TEXT,"
            " col TEXT,"
            " deleted INTEGER NOT NULL DEFAULT 0 CHECK (deleted IN (0, 1)))",
            "CREATE INDEX ix_sync_outbox_team ON sync_outbox (team_id, id)",
            "CREATE TABLE sync_tombstones (record_id TEXT PRIMARY KEY NOT NULL)",
            "CREATE TABLE sync_applying (flag INTEGER PRIMARY KEY NOT NULL CHECK (flag = 1))",
            "CREATE TABLE sync_left (tracker_id TEXT PRIMARY KEY NOT NULL)",
        }};
    migration.statements += SyncSchema::triggers(SyncSchema::v12Tables());
    return migration;
}

Migration v13() {
    Migration migration{
        13,
        "approvals",
        {
            "ALTER TABLE custom_stages ADD COLUMN approvers TEXT",
            "ALTER TABLE applications ADD COLUMN pending_stage TEXT",
            "ALTER TABLE applications ADD COLUMN pending_by TEXT",
            "ALTER TABLE applications ADD COLUMN decision TEXT CHECK (decision IN ('approved', 'sent_back'))",
            "ALTER TABLE applications ADD COLUMN decided_by TEXT",
            "ALTER TABLE applications ADD COLUMN decided_at INTEGER",
            "ALTER TABLE applications ADD COLUMN decision_note TEXT"
            " CHECK (decision_note IS NULL OR length(decision_note) BETWEEN 1 AND 200)",
            "ALTER TABLE applications ADD COLUMN decision_stage TEXT",
        }};
    std::vector<SyncSchema::Table> rewatched;
    for (const QString table : {"custom_stages", "applications"}) {
        for (const QString event : {"insert", "update", "delete"})
            migration.statements.append(QStringLiteral("DROP TRIGGER sync_") + table + QStringLiteral("_") +
                                        event);
    }
    for (const SyncSchema::Table& table : SyncSchema::tables()) {
        if (table.table == QLatin1String("custom_stages") || table.table == QLatin1String("applications"))
            rewatched.push_back(table);
    }
    migration.statements += SyncSchema::triggers(rewatched);
    return migration;
}

Migration v14() {
    return {14,
            "applications tracker",
            {"UPDATE trackers SET name = 'Applications' WHERE kind = 'internships' AND name = 'Internships'"
             " AND NOT EXISTS (SELECT 1 FROM trackers WHERE lower(name) = 'applications')"}};
}

// Every connection, of any process, that writes what email searches match against leaves
// the ids it touched in `search_log`, so a reader's in-memory copy reads just those rows
// again after any commit. The log keeps its latest 7,168 to 8,192 rows; a reader further
// behind reads everything.
Migration v15() {
    Migration migration{
        15,
        "search log",
        {
            "CREATE TABLE search_log (seq INTEGER PRIMARY KEY AUTOINCREMENT,"
            " kind INTEGER NOT NULL CHECK (kind IN (0, 1, 2)),"
            " ref TEXT NOT NULL)",
            "CREATE TRIGGER search_log_prune AFTER INSERT ON search_log WHEN NEW.seq % 1024 = 0"
            " BEGIN DELETE FROM search_log WHERE seq <= NEW.seq - 7168; END",
        }};
    struct Watched {
        const char* table;
        const char* key;
        int kind;             // 0 an email, 1 a company thread, 2 a tag
        const char* columns;  // the updates that matter
    };
    const Watched watched[] = {
        {"email_references", "id", 0, "id, identity_method, created_at"},
        {"email_labels", "email_reference_id", 0, "email_reference_id, title, mail_date"},
        {"notes", "email_reference_id", 0, "email_reference_id, content"},
        {"thread_items", "email_reference_id", 0, "email_reference_id, thread_id"},
        {"email_tags", "email_reference_id", 0, "email_reference_id, tag_id"},
        {"threads", "id", 1, "id, name"},
        {"tags", "id", 2, "id, name"},
    };
    for (const Watched& w : watched) {
        const QString table = QLatin1String(w.table), key = QLatin1String(w.key);
        const QString log = QStringLiteral("INSERT INTO search_log (kind, ref) VALUES (%1, ").arg(w.kind);
        migration.statements
            << QStringLiteral("CREATE TRIGGER search_log_%1_insert AFTER INSERT ON %1 BEGIN ").arg(table) +
                   log + QStringLiteral("NEW.") + key + QStringLiteral("); END");
        migration.statements << QStringLiteral(
                                    "CREATE TRIGGER search_log_%1_update AFTER UPDATE OF %2 ON %1 BEGIN ")
                                        .arg(table, QLatin1String(w.columns)) +
                                    log + QStringLiteral("OLD.") + key + QStringLiteral("); ") + log +
                                    QStringLiteral("NEW.") + key + QStringLiteral("); END");
        migration.statements
            << QStringLiteral("CREATE TRIGGER search_log_%1_delete AFTER DELETE ON %1 BEGIN ").arg(table) +
                   log + QStringLiteral("OLD.") + key + QStringLiteral("); END");
    }
    return migration;
}

// One set of tags and one status per email: the note-level rows join their email's.
// The tables stay (empty), so backups keep the sections older readers expect.
Migration v16() {
    Migration migration{16, "note tags and status onto the email", foldNoteOrganiser()};
    migration.mayRemoveRows = true;  // only note_tags and note_status lose rows, to their email
    return migration;
}

// A status search reads its emails' ids from the index alone, without a look-up of each row.
Migration v17() {
    return Migration{17,
                     "email ids by status",
                     {"CREATE INDEX ix_email_status_emails ON email_status (status, email_reference_id)"}};
}

// A person's page reads one sender's newest emails in date order and stops at its limit,
// instead of sorting every email of the sender.
Migration v18() {
    return Migration{18,
                     "a sender's emails by date",
                     {"CREATE INDEX ix_email_labels_sender_date ON email_labels (sender_key, mail_date) "
                      "WHERE sender_key IS NOT NULL"}};
}

// Each company's count of filed emails and its last mail date, kept by triggers as emails are
// filed, moved and removed, so the sidebar reads a row a company rather than one an email.
// A date is looked for among the company's emails again only when the one removed was its
// last; a company whose row is gone (swept, or its emails all moved away) loses its count.
Migration v19() {
    const auto dateOf = [](const QString& reference) {
        return QStringLiteral("(SELECT mail_date FROM email_labels WHERE email_reference_id = ") + reference +
               QStringLiteral(")");
    };
    const auto threadOf = [](const QString& reference) {
        return QStringLiteral("(SELECT thread_id FROM thread_items WHERE email_reference_id = ") + reference +
               QStringLiteral(")");
    };
    const auto lastOf = [](const QString& thread) {
        return QStringLiteral(
                   "(SELECT MAX(l.mail_date) FROM thread_items i JOIN email_labels l"
                   " ON l.email_reference_id = i.email_reference_id WHERE i.thread_id = ") +
               thread + QStringLiteral(")");
    };
    const auto later = [](const QString& date) {
        return QStringLiteral("coalesce(max(last_mail_date, %1), last_mail_date, %1)").arg(date);
    };
    const auto fileItem = [&](const QString& row) {
        return QStringLiteral(
                   "INSERT INTO thread_counts (thread_id, item_count, last_mail_date)"
                   " VALUES (%1.thread_id, 1, ")
                   .arg(row) +
               dateOf(row + QStringLiteral(".email_reference_id")) +
               QStringLiteral(
                   ") ON CONFLICT (thread_id) DO UPDATE SET item_count = item_count + 1, last_mail_date = ") +
               later(QStringLiteral("excluded.last_mail_date")) + QStringLiteral("; ");
    };
    // A company deleted with its emails drops its row at once, without looking for dates.
    const auto unfileItem = [&](const QString& row) {
        const QString thread = row + QStringLiteral(".thread_id");
        return QStringLiteral(
                   "DELETE FROM thread_counts WHERE thread_id = %1"
                   " AND (item_count <= 1 OR NOT EXISTS (SELECT 1 FROM threads WHERE id = %1)); ")
                   .arg(thread) +
               QStringLiteral(
                   "UPDATE thread_counts SET item_count = item_count - 1,"
                   " last_mail_date = CASE WHEN last_mail_date = ") +
               dateOf(row + QStringLiteral(".email_reference_id")) + QStringLiteral(" THEN ") +
               lastOf(thread) + QStringLiteral(" ELSE last_mail_date END WHERE thread_id = ") + thread +
               QStringLiteral("; ");
    };
    const auto dateLabel = [&](const QString& row) {
        const QString date = row + QStringLiteral(".mail_date");
        return QStringLiteral("UPDATE thread_counts SET last_mail_date = ") + later(date) +
               QStringLiteral(" WHERE %1 IS NOT NULL AND thread_id = ").arg(date) +
               threadOf(row + QStringLiteral(".email_reference_id")) + QStringLiteral("; ");
    };
    const auto undateLabel = [&](const QString& row) {
        return QStringLiteral("UPDATE thread_counts SET last_mail_date = ") +
               lastOf(QStringLiteral("thread_counts.thread_id")) + QStringLiteral(" WHERE thread_id = ") +
               threadOf(row + QStringLiteral(".email_reference_id")) +
               QStringLiteral(" AND last_mail_date = %1.mail_date; ").arg(row);
    };
    Migration migration{19, "company counts", {}};
    // The fill walks every filed email in its id's order beside the label dates in the same
    // order (a few seconds for a million, where a walk by company looks each date up anywhere
    // in the file), through two of the read indexes: made here when the file lacks them yet.
    for (const QString& index : readIndexes())
        if (index.contains(QLatin1String("ix_thread_items_email_thread")) ||
            index.contains(QLatin1String("ix_email_labels_date")))
            migration.statements << index;
    migration.statements += QStringList{
        "CREATE TABLE thread_counts (thread_id TEXT PRIMARY KEY NOT NULL,"
        " item_count INTEGER NOT NULL,"
        " last_mail_date INTEGER) WITHOUT ROWID",
        "INSERT INTO thread_counts (thread_id, item_count, last_mail_date)"
        " SELECT thread_id, COUNT(*), MAX(mail_date) FROM (SELECT i.thread_id, l.mail_date"
        " FROM thread_items i INDEXED BY ix_thread_items_email_thread"
        " LEFT JOIN email_labels l INDEXED BY ix_email_labels_date"
        " ON l.email_reference_id = i.email_reference_id) GROUP BY thread_id",
        QStringLiteral("CREATE TRIGGER thread_counts_item_insert AFTER INSERT ON thread_items BEGIN ") +
            fileItem(QStringLiteral("NEW")) + QStringLiteral("END"),
        QStringLiteral("CREATE TRIGGER thread_counts_item_delete AFTER DELETE ON thread_items BEGIN ") +
            unfileItem(QStringLiteral("OLD")) + QStringLiteral("END"),
        QStringLiteral("CREATE TRIGGER thread_counts_item_update"
                       " AFTER UPDATE OF thread_id, email_reference_id ON thread_items"
                       " WHEN OLD.thread_id IS NOT NEW.thread_id"
                       " OR OLD.email_reference_id IS NOT NEW.email_reference_id BEGIN ") +
            unfileItem(QStringLiteral("OLD")) + fileItem(QStringLiteral("NEW")) + QStringLiteral("END"),
        QStringLiteral("CREATE TRIGGER thread_counts_label_insert AFTER INSERT ON email_labels BEGIN ") +
            dateLabel(QStringLiteral("NEW")) + QStringLiteral("END"),
        QStringLiteral("CREATE TRIGGER thread_counts_label_delete AFTER DELETE ON email_labels BEGIN ") +
            undateLabel(QStringLiteral("OLD")) + QStringLiteral("END"),
        QStringLiteral("CREATE TRIGGER thread_counts_label_update"
                       " AFTER UPDATE OF email_reference_id, mail_date ON email_labels"
                       " WHEN OLD.email_reference_id IS NOT NEW.email_reference_id"
                       " OR OLD.mail_date IS NOT NEW.mail_date BEGIN ") +
            undateLabel(QStringLiteral("OLD")) + dateLabel(QStringLiteral("NEW")) + QStringLiteral("END"),
    };
    return migration;
}

// Which of the open's whole-file checks already ran at this version, so that a large store
// is not read whole at every launch. A Message-ID outside printable ASCII is the only kind
// the repair can change: writing one takes the repair's mark away, whoever writes it.
Migration v20() {
    const auto unmark = [](const QString& name, const QString& event) {
        return QStringLiteral("CREATE TRIGGER ") + name + QStringLiteral(" AFTER ") + event +
               QStringLiteral(
                   " ON email_references WHEN NEW.message_id GLOB '*[^ -~]*'"
                   " BEGIN DELETE FROM store_checks WHERE name = 'message_id_repair'; END");
    };
    Migration migration{
        20,
        "checks done at this version; status and reminders in the search log",
        {QStringLiteral("CREATE TABLE store_checks (name TEXT PRIMARY KEY NOT NULL,"
                        " version INTEGER NOT NULL) WITHOUT ROWID"),
         unmark(QStringLiteral("store_checks_message_id_insert"), QStringLiteral("INSERT")),
         unmark(QStringLiteral("store_checks_message_id_update"), QStringLiteral("UPDATE OF message_id"))}};
    // The search cache keeps each email's status and whether it has a reminder, to walk an
    // is: or has:reminder search's emails in list order: their changes name the email too.
    const QString log = QStringLiteral("INSERT INTO search_log (kind, ref) VALUES (0, ");
    for (const auto& [table, column] :
         {std::pair{"email_status", "status"}, std::pair{"email_reminders", "remind_at"}}) {
        const QString name = QLatin1String(table);
        migration.statements
            << QStringLiteral("CREATE TRIGGER search_log_%1_insert AFTER INSERT ON %1 BEGIN ").arg(name) +
                   log + QStringLiteral("NEW.email_reference_id); END");
        // Only a change of what the cache keeps is logged: a bulk rewrite of the same values
        // would otherwise push readers past the log's window and into a whole rebuild.
        migration.statements
            << QStringLiteral(
                   "CREATE TRIGGER search_log_%1_update AFTER UPDATE OF email_reference_id, %2 ON %1"
                   " WHEN OLD.email_reference_id IS NOT NEW.email_reference_id"
                   " OR OLD.%2 IS NOT NEW.%2 BEGIN ")
                       .arg(name, QLatin1String(column)) +
                   log + QStringLiteral("OLD.email_reference_id); ") + log +
                   QStringLiteral("NEW.email_reference_id); END");
        migration.statements
            << QStringLiteral("CREATE TRIGGER search_log_%1_delete AFTER DELETE ON %1 BEGIN ").arg(name) +
                   log + QStringLiteral("OLD.email_reference_id); END");
    }
    return migration;
}

// Home's first screen read in its own order and stopped there: the five companies with the
// latest mail, the emails waiting longest, the items quiet longest and the deadlines soonest,
// rather than every row of each sorted.
Migration v21() {
    return Migration{
        21,
        "Home's lists in the order shown",
        {"CREATE INDEX ix_thread_counts_last ON thread_counts (last_mail_date) WHERE last_mail_date IS NOT "
         "NULL",
         "CREATE INDEX ix_email_status_since ON email_status (status, since)",
         "CREATE INDEX ix_applications_last_email ON applications (last_email_at) WHERE archived_at IS NULL",
         "CREATE INDEX ix_applications_deadline ON applications (deadline) WHERE deadline IS NOT NULL AND "
         "archived_at IS NULL"}};
}

// Every write leaves the table it changed in `change_log`, and for an email's own rows the
// email, whoever writes it, so Home reads again only the lists (or the rows) a write can have
// changed. The log keeps its latest 7,168 to 8,192 rows; a reader further behind reads
// everything. A rewrite of a label's same text and date (as each showing of an email does)
// changes nothing a list shows and is not logged.
Migration v22() {
    Migration migration{
        22,
        "change log; sender changes in the search log",
        {// The search cache keeps each email's sender key, to walk a from: search's emails in
         // list order: a change of the key names the email in the search log too.
         "DROP TRIGGER IF EXISTS search_log_email_labels_update",
         "CREATE TRIGGER search_log_email_labels_update AFTER UPDATE OF email_reference_id, title, mail_date,"
         " sender_key ON email_labels BEGIN INSERT INTO search_log (kind, ref) VALUES (0,"
         " OLD.email_reference_id); INSERT INTO search_log (kind, ref) VALUES (0, NEW.email_reference_id);"
         " END",
         "CREATE TABLE change_log (seq INTEGER PRIMARY KEY AUTOINCREMENT, source INTEGER NOT NULL, ref TEXT)",
         "CREATE TRIGGER change_log_prune AFTER INSERT ON change_log WHEN NEW.seq % 1024 = 0"
         " BEGIN DELETE FROM change_log WHERE seq <= NEW.seq - 7168; END"}};
    struct Watched {
        const char* table;
        StoreChanges::Table source;
        const char* email;  // the column naming the row's email, if it has one
        const char* when;   // an update's condition, if not every update
    };
    const Watched watched[] = {
        {"email_references", StoreChanges::emailReferences, "id", nullptr},
        {"email_labels", StoreChanges::emailLabels, "email_reference_id",
         "OLD.email_reference_id IS NOT NEW.email_reference_id OR OLD.title IS NOT NEW.title OR "
         "OLD.sender_key IS NOT NEW.sender_key OR OLD.mail_date IS NOT NEW.mail_date"},
        // Only a note moved to another email here; its text rewritten is logged below.
        {"notes", StoreChanges::notes, "email_reference_id",
         "OLD.email_reference_id IS NOT NEW.email_reference_id"},
        {"thread_items", StoreChanges::threadItems, "email_reference_id", nullptr},
        {"email_tags", StoreChanges::emailTags, "email_reference_id", nullptr},
        {"email_status", StoreChanges::emailStatus, "email_reference_id", nullptr},
        {"email_reminders", StoreChanges::emailReminders, "email_reference_id", nullptr},
        {"email_pins", StoreChanges::emailPins, "email_reference_id", nullptr},
        {"email_views", StoreChanges::emailViews, "email_reference_id", nullptr},
        {"threads", StoreChanges::threads, nullptr, nullptr},
        {"thread_counts", StoreChanges::threadCounts, nullptr, nullptr},
        {"chains", StoreChanges::chains, nullptr, nullptr},
        {"chain_items", StoreChanges::chainItems, "email_reference_id", nullptr},
        {"tags", StoreChanges::tags, nullptr, nullptr},
        {"applications", StoreChanges::applications, nullptr, nullptr},
        {"application_emails", StoreChanges::applicationEmails, "email_reference_id", nullptr},
        {"item_checklist", StoreChanges::itemChecklist, nullptr, nullptr},
        {"custom_stages", StoreChanges::customStages, nullptr, nullptr},
        {"tracker_fields", StoreChanges::trackerFields, nullptr, nullptr},
        {"item_field_values", StoreChanges::itemFieldValues, nullptr, nullptr},
        {"trackers", StoreChanges::trackers, nullptr, nullptr},
        {"saved_views", StoreChanges::savedViews, nullptr, nullptr},
        {"company_notes", StoreChanges::companyNotes, nullptr, nullptr},
    };
    for (const Watched& w : watched) {
        const QString table = QLatin1String(w.table), source = QString::number(int(w.source));
        const auto entry = [&](const char* row) {
            return QStringLiteral("INSERT INTO change_log (source, ref) VALUES (") + source +
                   QStringLiteral(", ") +
                   (w.email ? QLatin1String(row) + QStringLiteral(".") + QLatin1String(w.email)
                            : QStringLiteral("NULL")) +
                   QStringLiteral("); ");
        };
        const QString trigger = QStringLiteral("CREATE TRIGGER change_log_%1_%2 AFTER %3 ON %1");
        migration.statements << trigger.arg(table, QStringLiteral("insert"), QStringLiteral("INSERT")) +
                                    QStringLiteral(" BEGIN ") + entry("NEW") + QStringLiteral("END");
        migration.statements << trigger.arg(table, QStringLiteral("delete"), QStringLiteral("DELETE")) +
                                    QStringLiteral(" BEGIN ") + entry("OLD") + QStringLiteral("END");
        // An email moved from one row to another changes both emails' rows.
        const QString moved =
            w.email ? QStringLiteral("INSERT INTO change_log (source, ref) SELECT ") + source +
                          QStringLiteral(", OLD.%1 WHERE OLD.%1 IS NOT NEW.%1; ").arg(QLatin1String(w.email))
                    : QString();
        migration.statements << trigger.arg(table, QStringLiteral("update"), QStringLiteral("UPDATE")) +
                                    (w.when ? QStringLiteral(" WHEN ") + QLatin1String(w.when) : QString()) +
                                    QStringLiteral(" BEGIN ") + entry("NEW") + moved + QStringLiteral("END");
    }
    // A note's text rewritten on the same email.
    migration.statements
        << QStringLiteral(
               "CREATE TRIGGER change_log_note_texts_update AFTER UPDATE ON notes"
               " WHEN OLD.email_reference_id IS NEW.email_reference_id"
               " BEGIN INSERT INTO change_log (source, ref) VALUES (%1, NEW.email_reference_id); END")
               .arg(int(StoreChanges::noteTexts));
    return migration;
}

// The tracker's own rows name their item in the log too, so a page that holds a tracker's
// items reads again only the items a write changed. An entry of these tables without an
// item (made before this version) leaves the reader to read the whole tracker.
Migration v23() {
    Migration migration{
        23, "tracker items in the change log", {"ALTER TABLE change_log ADD COLUMN item TEXT"}};
    struct Watched {
        const char* table;
        StoreChanges::Table source;
        const char* email;  // the column naming the row's email, if it has one
        const char* item;   // the column naming the row's item
    };
    const Watched watched[] = {
        {"applications", StoreChanges::applications, nullptr, "id"},
        {"application_emails", StoreChanges::applicationEmails, "email_reference_id", "application_id"},
        {"item_checklist", StoreChanges::itemChecklist, nullptr, "application_id"},
        {"item_field_values", StoreChanges::itemFieldValues, nullptr, "application_id"},
    };
    for (const Watched& w : watched) {
        const QString table = QLatin1String(w.table), source = QString::number(int(w.source));
        const QString item = QLatin1String(w.item);
        const auto column = [](const char* row, const char* name) {
            return name ? QLatin1String(row) + QStringLiteral(".") + QLatin1String(name)
                        : QStringLiteral("NULL");
        };
        const auto entry = [&](const char* row) {
            return QStringLiteral("INSERT INTO change_log (source, ref, item) VALUES (%1, %2, %3); ")
                .arg(source, column(row, w.email), column(row, w.item));
        };
        // A row moved to another email or item changes both the old and the new one's.
        QString moved = QStringLiteral("OLD.%1 IS NOT NEW.%1").arg(item);
        if (w.email) moved += QStringLiteral(" OR OLD.%1 IS NOT NEW.%1").arg(QLatin1String(w.email));
        const QString old =
            QStringLiteral("INSERT INTO change_log (source, ref, item) SELECT %1, %2, %3 WHERE %4; ")
                .arg(source, column("OLD", w.email), column("OLD", w.item), moved);
        for (const char* op : {"insert", "delete", "update"})
            migration.statements
                << QStringLiteral("DROP TRIGGER IF EXISTS change_log_%1_%2").arg(table, QLatin1String(op));
        const QString trigger = QStringLiteral("CREATE TRIGGER change_log_%1_%2 AFTER %3 ON %1 BEGIN ");
        migration.statements << trigger.arg(table, QStringLiteral("insert"), QStringLiteral("INSERT")) +
                                    entry("NEW") + QStringLiteral("END");
        migration.statements << trigger.arg(table, QStringLiteral("delete"), QStringLiteral("DELETE")) +
                                    entry("OLD") + QStringLiteral("END");
        migration.statements << trigger.arg(table, QStringLiteral("update"), QStringLiteral("UPDATE")) +
                                    entry("NEW") + old + QStringLiteral("END");
    }
    return migration;
}

// A tag's emails in its page's order (by mail date, an undated email by when it was tagged,
// then by when tagged and by id), kept by triggers as emails are tagged and their labels
// change, so a page reads its rows from the front of one index instead of sorting every
// email the tag has.
Migration v24() {
    const auto dateOf = [](const QString& reference) {
        return QStringLiteral("(SELECT mail_date FROM email_labels WHERE email_reference_id = ") + reference +
               QStringLiteral(")");
    };
    const auto place = [&](const QString& row) {
        return QStringLiteral(
                   "INSERT OR REPLACE INTO email_tag_order (email_reference_id, tag_id, page_date, added_at)"
                   " VALUES (%1.email_reference_id, %1.tag_id, coalesce(")
                   .arg(row) +
               dateOf(row + QStringLiteral(".email_reference_id")) +
               QStringLiteral(", %1.added_at), %1.added_at); ").arg(row);
    };
    const auto unplace = [](const QString& row) {
        return QStringLiteral(
                   "DELETE FROM email_tag_order WHERE email_reference_id = %1.email_reference_id"
                   " AND tag_id = %1.tag_id; ")
            .arg(row);
    };
    // Read from the label table after the change, so a replaced or moved label lands right.
    const auto redate = [&](const QString& row) {
        const QString reference = row + QStringLiteral(".email_reference_id");
        return QStringLiteral("UPDATE email_tag_order SET page_date = coalesce(") + dateOf(reference) +
               QStringLiteral(", added_at) WHERE email_reference_id = ") + reference + QStringLiteral("; ");
    };
    Migration migration{24, "tagged emails in page order", {}};
    for (const QString& index : readIndexes())
        if (index.contains(QLatin1String("ix_email_labels_date"))) migration.statements << index;
    migration.statements += QStringList{
        "CREATE TABLE email_tag_order (email_reference_id TEXT NOT NULL,"
        " tag_id TEXT NOT NULL,"
        " page_date INTEGER NOT NULL,"
        " added_at INTEGER NOT NULL,"
        " PRIMARY KEY (email_reference_id, tag_id)) WITHOUT ROWID",
        "CREATE INDEX ix_email_tag_order_page ON email_tag_order (tag_id, page_date, added_at)",
        // In the emails' id order beside the label dates in the same order.
        "INSERT INTO email_tag_order (email_reference_id, tag_id, page_date, added_at)"
        " SELECT t.email_reference_id, t.tag_id, coalesce(l.mail_date, t.added_at), t.added_at"
        " FROM email_tags t LEFT JOIN email_labels l INDEXED BY ix_email_labels_date"
        " ON l.email_reference_id = t.email_reference_id ORDER BY t.email_reference_id, t.tag_id",
        QStringLiteral("CREATE TRIGGER email_tag_order_tag_insert AFTER INSERT ON email_tags BEGIN ") +
            place(QStringLiteral("NEW")) + QStringLiteral("END"),
        QStringLiteral("CREATE TRIGGER email_tag_order_tag_delete AFTER DELETE ON email_tags BEGIN ") +
            unplace(QStringLiteral("OLD")) + QStringLiteral("END"),
        QStringLiteral("CREATE TRIGGER email_tag_order_tag_update AFTER UPDATE ON email_tags BEGIN ") +
            unplace(QStringLiteral("OLD")) + place(QStringLiteral("NEW")) + QStringLiteral("END"),
        QStringLiteral("CREATE TRIGGER email_tag_order_label_insert AFTER INSERT ON email_labels BEGIN ") +
            redate(QStringLiteral("NEW")) + QStringLiteral("END"),
        QStringLiteral("CREATE TRIGGER email_tag_order_label_delete AFTER DELETE ON email_labels BEGIN ") +
            redate(QStringLiteral("OLD")) + QStringLiteral("END"),
        QStringLiteral("CREATE TRIGGER email_tag_order_label_update"
                       " AFTER UPDATE OF email_reference_id, mail_date ON email_labels"
                       " WHEN OLD.email_reference_id IS NOT NEW.email_reference_id"
                       " OR OLD.mail_date IS NOT NEW.mail_date BEGIN ") +
            redate(QStringLiteral("OLD")) + redate(QStringLiteral("NEW")) + QStringLiteral("END"),
    };
    return migration;
}

// The Message-ID emails no label dates, by when each was first seen, kept by triggers
// whoever writes the references or labels: the newest-first lists walk them beside the
// dated ones, and a creation time is almost always after the mail date, so walking every
// reference from the newest creation down would test nearly every email.
Migration v25() {
    const auto refresh = [](const QString& id) {
        return QStringLiteral(
                   "DELETE FROM email_undated WHERE email_reference_id = %1; "
                   "INSERT INTO email_undated (email_reference_id, created_at) SELECT r.id, r.created_at"
                   " FROM email_references r WHERE r.id = %1 AND r.identity_method = 'rfc_message_id'"
                   " AND NOT EXISTS (SELECT 1 FROM email_labels x WHERE x.email_reference_id = r.id"
                   " AND x.mail_date IS NOT NULL); ")
            .arg(id);
    };
    Migration migration{25, "undated emails by creation", {}};
    migration.statements = QStringList{
        "CREATE TABLE email_undated (email_reference_id TEXT PRIMARY KEY NOT NULL,"
        " created_at INTEGER NOT NULL) WITHOUT ROWID",
        "CREATE INDEX ix_email_undated_created ON email_undated (created_at, email_reference_id)",
        "INSERT INTO email_undated (email_reference_id, created_at) SELECT r.id, r.created_at"
        " FROM email_references r WHERE r.identity_method = 'rfc_message_id' AND NOT EXISTS"
        " (SELECT 1 FROM email_labels x WHERE x.email_reference_id = r.id AND x.mail_date IS NOT NULL)"
        " ORDER BY r.id",
        QStringLiteral(
            "CREATE TRIGGER email_undated_reference_insert AFTER INSERT ON email_references BEGIN ") +
            refresh(QStringLiteral("NEW.id")) + QStringLiteral("END"),
        QStringLiteral(
            "CREATE TRIGGER email_undated_reference_delete AFTER DELETE ON email_references BEGIN ") +
            refresh(QStringLiteral("OLD.id")) + QStringLiteral("END"),
        QStringLiteral("CREATE TRIGGER email_undated_reference_update"
                       " AFTER UPDATE OF id, created_at, identity_method ON email_references BEGIN ") +
            refresh(QStringLiteral("OLD.id")) + refresh(QStringLiteral("NEW.id")) + QStringLiteral("END"),
        QStringLiteral("CREATE TRIGGER email_undated_label_insert AFTER INSERT ON email_labels BEGIN ") +
            refresh(QStringLiteral("NEW.email_reference_id")) + QStringLiteral("END"),
        QStringLiteral("CREATE TRIGGER email_undated_label_delete AFTER DELETE ON email_labels BEGIN ") +
            refresh(QStringLiteral("OLD.email_reference_id")) + QStringLiteral("END"),
        QStringLiteral("CREATE TRIGGER email_undated_label_update"
                       " AFTER UPDATE OF email_reference_id, mail_date ON email_labels"
                       " WHEN OLD.email_reference_id IS NOT NEW.email_reference_id"
                       " OR (OLD.mail_date IS NULL) IS NOT (NEW.mail_date IS NULL) BEGIN ") +
            refresh(QStringLiteral("OLD.email_reference_id")) +
            refresh(QStringLiteral("NEW.email_reference_id")) + QStringLiteral("END"),
    };
    return migration;
}

}  // namespace

const QStringList& foldNoteOrganiser() {
    // Notes of Message-ID emails only: the schema never let a fingerprint note take tags or a
    // status, and the email tables refuse one, so anything else stays where it is.
    static const QString rfcNotes = QStringLiteral(
        "SELECT n.id FROM notes n JOIN email_references r ON r.id = n.email_reference_id"
        " WHERE r.identity_method = 'rfc_message_id'");
    static const QStringList statements{
        // A note tag counts as added when its note was made; a tag the email has keeps its time.
        QStringLiteral("INSERT OR IGNORE INTO email_tags (email_reference_id, tag_id, added_at)"
                       " SELECT n.email_reference_id, nt.tag_id, MAX(n.created_at, 0) FROM note_tags nt"
                       " JOIN notes n ON n.id = nt.note_id WHERE nt.note_id IN (") +
            rfcNotes + QStringLiteral(")"),
        // The status set later wins; on a tie the email's own stays. `since` moves only with
        // the status, as when it is set by hand.
        QStringLiteral("INSERT INTO email_status (email_reference_id, status, due_on, since, updated_at)"
                       " SELECT n.email_reference_id, s.status, s.due_on, MAX(s.updated_at, 0),"
                       " MAX(s.updated_at, 0) FROM note_status s JOIN notes n ON n.id = s.note_id"
                       " WHERE s.note_id IN (") +
            rfcNotes +
            QStringLiteral(")"
                           " ON CONFLICT (email_reference_id) DO UPDATE SET"
                           " since = CASE WHEN email_status.status = excluded.status THEN email_status.since"
                           " ELSE excluded.since END, status = excluded.status, due_on = excluded.due_on,"
                           " updated_at = excluded.updated_at"
                           " WHERE excluded.updated_at > email_status.updated_at"),
        QStringLiteral("DELETE FROM note_tags WHERE note_id IN (") + rfcNotes + QStringLiteral(")"),
        QStringLiteral("DELETE FROM note_status WHERE note_id IN (") + rfcNotes + QStringLiteral(")"),
    };
    return statements;
}

const std::vector<Migration>& all() {
    static const std::vector<Migration> migrations{
        v1(),  v2(),  v3(),  v4(),  v5(),  v6(),  v7(),  v8(),  v9(),  v10(), v11(), v12(), v13(),
        v14(), v15(), v16(), v17(), v18(), v19(), v20(), v21(), v22(), v23(), v24(), v25()};
    return migrations;
}

int latestVersion() {
    return all().empty() ? 0 : all().back().version;
}

const QStringList& readIndexes() {
    static const QStringList indexes{
        // Recently noted: the newest notes first, without a scan of every email.
        QStringLiteral("CREATE INDEX IF NOT EXISTS ix_notes_updated ON notes (updated_at)"),
        // Each company's count and last date read from two small indexes, not the rows.
        QStringLiteral("CREATE INDEX IF NOT EXISTS ix_thread_items_thread_email ON thread_items (thread_id, "
                       "email_reference_id)"),
        // Every filed email with its company in the emails' order, so each one's date is
        // looked up beside the last one's rather than anywhere in the label index.
        QStringLiteral("CREATE INDEX IF NOT EXISTS ix_thread_items_email_thread ON thread_items "
                       "(email_reference_id, thread_id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS ix_email_labels_date ON email_labels (email_reference_id, "
                       "mail_date)"),
        // All emails, newest first, walked in that order and stopped at the page's end.
        QStringLiteral("CREATE INDEX IF NOT EXISTS ix_email_labels_newest ON email_labels (mail_date, "
                       "email_reference_id)"),
        QStringLiteral(
            "CREATE INDEX IF NOT EXISTS ix_email_references_created ON email_references (created_at, id)"),
        // The stages of every item's emails in each item's order, read from the index alone:
        // the built-in tracker's flow reads them all on each refresh.
        QStringLiteral("CREATE INDEX IF NOT EXISTS ix_application_emails_stages ON application_emails "
                       "(application_id, mail_date, added_at, email_reference_id, stage)"),
        // Only the reminders still to be shown, in the order they fall due, with all their
        // columns: a delivery pass reads the due ones and the next from it alone, not every
        // reminder ever set.
        QStringLiteral("CREATE INDEX IF NOT EXISTS ix_email_reminders_unshown ON email_reminders "
                       "(COALESCE(snoozed_until, remind_at), email_reference_id, remind_at, snoozed_until, "
                       "delivered_at, updated_at) WHERE delivered_at IS NULL OR "
                       "delivered_at < COALESCE(snoozed_until, remind_at)"),
    };
    return indexes;
}

}  // namespace vantel::Migrations
