/*
 * Describes each kind of stored data to the code that lists, counts and deletes it: a fixed text
 * to name it by, a title and an explanation for the user, and SQL. Nothing here touches a
 * database; the functions return statements for the caller to run. A kind's count and its
 * deletions are written apart, so a table added to one has to be weighed for the other, and a new
 * kind needs a case in each switch here.
 */
#include "Notes/Organizer/StoredKind.h"

#include "Mail/ChosenMailClient.h"

namespace vantel::StoredKinds {

namespace {

// Trackers shared with a team stay whole: deleting their rows here would queue their
// deletion for every teammate. Only unshared trackers and what hangs on them go.
const QString unsharedTrackers = QStringLiteral("(SELECT id FROM trackers WHERE team_id IS NULL)");

}  // namespace

// This text is what fromRawValue matches against, so two kinds must not share one: the first in
// allCases would win, and the other could not be read back.
QString rawValue(StoredKind kind) {
    switch (kind) {
        case StoredKind::notes:
            return QStringLiteral("notes");
        case StoredKind::noteHistory:
            return QStringLiteral("noteHistory");
        case StoredKind::attachments:
            return QStringLiteral("attachments");
        case StoredKind::emails:
            return QStringLiteral("emails");
        case StoredKind::recentlyViewed:
            return QStringLiteral("recentlyViewed");
        case StoredKind::tags:
            return QStringLiteral("tags");
        case StoredKind::followUps:
            return QStringLiteral("followUps");
        case StoredKind::personCards:
            return QStringLiteral("personCards");
        case StoredKind::companySummaries:
            return QStringLiteral("companySummaries");
        case StoredKind::collections:
            return QStringLiteral("collections");
        case StoredKind::savedViews:
            return QStringLiteral("savedViews");
        case StoredKind::templates:
            return QStringLiteral("templates");
        case StoredKind::tracker:
            return QStringLiteral("tracker");
    }
    return {};
}

// Looks through allCases and compares with rawValue, so there is no second table to keep; letter
// case counts, and a kind absent from allCases is not found.
std::optional<StoredKind> fromRawValue(const QString& raw) {
    for (StoredKind kind : allCases)
        if (rawValue(kind) == raw) return kind;
    return std::nullopt;
}

// Free to differ from rawValue, as collections reads "Lists": rewording a title leaves what
// fromRawValue accepts as it was.
QString title(StoredKind kind) {
    switch (kind) {
        case StoredKind::notes:
            return QStringLiteral("Notes");
        case StoredKind::noteHistory:
            return QStringLiteral("Note history");
        case StoredKind::attachments:
            return QStringLiteral("Attachments");
        case StoredKind::emails:
            return QStringLiteral("Emails in Home");
        case StoredKind::recentlyViewed:
            return QStringLiteral("Recently viewed");
        case StoredKind::tags:
            return QStringLiteral("Tags");
        case StoredKind::followUps:
            return QStringLiteral("Status, reminders and pins");
        case StoredKind::personCards:
            return QStringLiteral("Person cards");
        case StoredKind::companySummaries:
            return QStringLiteral("Company summaries");
        case StoredKind::collections:
            return QStringLiteral("Lists");
        case StoredKind::savedViews:
            return QStringLiteral("Saved views");
        case StoredKind::templates:
            return QStringLiteral("Templates");
        case StoredKind::tracker:
            return QStringLiteral("Trackers");
    }
    return {};
}

QString explanation(StoredKind kind) {
    switch (kind) {
        case StoredKind::notes:
            // The mail client's name is put in at each call, so the text follows what
            // ChosenMailClient returns then.
            return QStringLiteral("Your notes and the %1 identifiers that attach each one to its email.")
                .arg(ChosenMailClient::name());
        case StoredKind::noteHistory:
            return QStringLiteral("Earlier versions of your notes.");
        case StoredKind::attachments:
            return QStringLiteral("Files and screenshots kept beside emails.");
        case StoredKind::emails:
            return QStringLiteral(
                "Home's emails: each email's subject, date, a one-way code for its sender, and its company.");
        case StoredKind::recentlyViewed:
            return QStringLiteral("Which emails you opened, for Today's Recently Viewed.");
        case StoredKind::tags:
            return QStringLiteral("Your tags and which emails and notes have them.");
        case StoredKind::followUps:
            return QStringLiteral("Status, due days, reminders and pins on emails.");
        case StoredKind::personCards:
            return QStringLiteral("Your notes about senders, kept by a one-way code, never an address.");
        case StoredKind::companySummaries:
            return QStringLiteral("The summaries at the top of company pages.");
        case StoredKind::collections:
            return QStringLiteral("Your lists of emails.");
        case StoredKind::savedViews:
            return QStringLiteral("Saved filters in Home ▸ Views.");
        case StoredKind::templates:
            return QStringLiteral("Note templates and reply snippets.");
        case StoredKind::tracker:
            return QStringLiteral("Your trackers, their items, stages and corrections.");
    }
    return {};
}

// Each statement gives one row with one number, sums included, so a caller can read all kinds
// alike.
QString countSQL(StoredKind kind) {
    switch (kind) {
        case StoredKind::notes:
            return QStringLiteral("SELECT COUNT(*) FROM notes");
        case StoredKind::noteHistory:
            return QStringLiteral("SELECT COUNT(*) FROM note_versions");
        case StoredKind::attachments:
            return QStringLiteral("SELECT COUNT(*) FROM note_attachments");
        case StoredKind::emails:
            // Counts rows of thread_items, while deleteSQL names threads, so this is not the
            // number of rows in the table that statement names.
            return QStringLiteral("SELECT COUNT(*) FROM thread_items");
        case StoredKind::recentlyViewed:
            return QStringLiteral("SELECT COUNT(*) FROM email_views");
        case StoredKind::tags:
            return QStringLiteral("SELECT COUNT(*) FROM tags");
        case StoredKind::followUps:
            // Rows are added up across five tables, so one email with a status, a reminder and a
            // pin counts as 3.
            return QStringLiteral(
                "SELECT (SELECT COUNT(*) FROM email_status) + (SELECT COUNT(*) FROM email_reminders) + "
                "(SELECT COUNT(*) FROM email_pins) + (SELECT COUNT(*) FROM note_status) + "
                "(SELECT COUNT(*) FROM follow_up_reminders)");
        case StoredKind::personCards:
            return QStringLiteral("SELECT COUNT(*) FROM person_cards");
        case StoredKind::companySummaries:
            return QStringLiteral("SELECT COUNT(*) FROM company_notes");
        case StoredKind::collections:
            return QStringLiteral("SELECT COUNT(*) FROM chains");
        case StoredKind::savedViews:
            return QStringLiteral("SELECT COUNT(*) FROM saved_views");
        case StoredKind::templates:
            return QStringLiteral(
                "SELECT (SELECT COUNT(*) FROM note_templates) + (SELECT COUNT(*) FROM reply_snippets)");
        case StoredKind::tracker:
            // Counts items, not trackers: two unshared trackers holding 5 and 0 items give 5, and
            // items of shared trackers are left out, as they are when items are deleted.
            return QStringLiteral("SELECT COUNT(*) FROM applications WHERE tracker_id IN ") +
                   unsharedTrackers;
    }
    return {};
}

// The order of the list matters for the tracker kind. Stopping partway through a list leaves the
// kind partly deleted, so a caller wanting all or nothing needs one transaction around it.
QStringList deleteSQL(StoredKind kind) {
    switch (kind) {
        case StoredKind::notes:
            // No statement is given for notes, so an empty list does not mean that nothing is
            // stored: countSQL still counts them.
            return {};
        case StoredKind::noteHistory:
            return {QStringLiteral("DELETE FROM note_versions")};
        case StoredKind::attachments:
            return {QStringLiteral("DELETE FROM note_attachments")};
        case StoredKind::emails:
            return {QStringLiteral("DELETE FROM threads")};
        case StoredKind::recentlyViewed:
            return {QStringLiteral("DELETE FROM email_views")};
        case StoredKind::tags:
            return {QStringLiteral("DELETE FROM tags")};
        case StoredKind::followUps:
            return {QStringLiteral("DELETE FROM email_status"), QStringLiteral("DELETE FROM email_reminders"),
                    QStringLiteral("DELETE FROM email_pins"), QStringLiteral("DELETE FROM note_status"),
                    QStringLiteral("DELETE FROM follow_up_reminders")};
        case StoredKind::personCards:
            return {QStringLiteral("DELETE FROM person_cards")};
        case StoredKind::companySummaries:
            return {QStringLiteral("DELETE FROM company_notes")};
        case StoredKind::collections:
            return {QStringLiteral("DELETE FROM chains")};
        case StoredKind::savedViews:
            return {QStringLiteral("DELETE FROM saved_views")};
        case StoredKind::templates:
            return {QStringLiteral("DELETE FROM note_templates"),
                    QStringLiteral("DELETE FROM reply_snippets")};
        case StoredKind::tracker:
            // The trackers go last because the statements for items and custom stages find their
            // rows through them; with the trackers gone first, the subquery would miss those rows.
            // Unshared trackers of another kind than custom keep their own row and lose their
            // items and custom stages.
            return {QStringLiteral("DELETE FROM applications WHERE tracker_id IN ") + unsharedTrackers,
                    QStringLiteral("DELETE FROM application_ignored"),
                    QStringLiteral("DELETE FROM custom_stages WHERE tracker_id IN ") + unsharedTrackers,
                    QStringLiteral("DELETE FROM trackers WHERE kind = 'custom' AND team_id IS NULL")};
    }
    return {};
}

// Removes references that no note points to, so it has to follow the deletion of notes: run
// before, it finds them still in use. With no notes left the inner list is empty and every
// reference goes. The inner column must hold no NULL, since a single one makes NOT IN true for no
// row and nothing would be deleted.
QString sweepSQL() {
    return QStringLiteral(
        "DELETE FROM email_references WHERE id NOT IN (SELECT email_reference_id FROM notes)");
}

}  // namespace vantel::StoredKinds
