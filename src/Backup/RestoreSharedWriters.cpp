// The rows both restore modes write the same way: message references, the email
// status, reminder and pin family, the note-history family, and saved-view tag ids.
// A stored status, reminder, view time, card or summary gives way only to a strictly
// newer one; an existing pin, version or attachment is never replaced.
#include "Backup/RestoreWriters.h"

#include "Notes/SavedViews/SavedViewCoding.h"
#include "Support/Uuid.h"

namespace vantel::restore {

namespace {

// Without a map the id passes through as it is, which is how one writer serves rows that keep
// their ids and rows that were matched to live ones.
const std::string& through(const IdMap* map, const std::string& id) {
    return map ? translated(*map, id) : id;
}

}  // namespace

// `id` is written in place of the backup's own r.id, so the caller decides which id the row gets.
// The order of the values must match the columns of insertReferenceSQL.
void insertReference(Statement& statement, const BackupReference& r, const std::string& id) {
    put(statement, id, r.accountKey, r.messageId, r.fallbackFingerprint, r.identityMethod, r.createdAt,
        r.updatedAt);
}

void putFormat7(const ValidatedBackup& backup, const IdMap* refMap, Db& db) {
    if (!backup.emailStatus.empty()) {
        // The WHERE belongs to the update: when it is false the statement succeeds and changes
        // nothing. With a live updated_at of 200, a backup row of 200 leaves the live row alone
        // and one of 201 replaces all four columns together. If two backup references map to one
        // live reference, the newer row wins and a tie keeps the first.
        Statement status(db,
                         "INSERT INTO email_status (email_reference_id, status, due_on, since, updated_at) "
                         "VALUES (?, ?, ?, ?, ?)\n"
                         "ON CONFLICT(email_reference_id) DO UPDATE SET status = excluded.status, due_on = "
                         "excluded.due_on, since = excluded.since, updated_at = excluded.updated_at\n"
                         "WHERE excluded.updated_at > email_status.updated_at");
        for (const auto& r : backup.emailStatus)
            put(status, through(refMap, r.emailReferenceId), r.status, r.dueOn, r.since, r.updatedAt);
    }
    if (!backup.emailReminders.empty()) {
        // A newer reminder replaces the row as a whole, so an empty snoozed_until or delivered_at
        // in the backup clears the live value instead of leaving a mix of two reminders.
        Statement reminder(
            db,
            "INSERT INTO email_reminders (email_reference_id, remind_at, snoozed_until, delivered_at, "
            "updated_at) VALUES (?, ?, ?, ?, ?)\n"
            "ON CONFLICT(email_reference_id) DO UPDATE SET remind_at = excluded.remind_at, "
            "snoozed_until = excluded.snoozed_until, delivered_at = excluded.delivered_at, "
            "updated_at = excluded.updated_at\n"
            "WHERE excluded.updated_at > email_reminders.updated_at");
        for (const auto& r : backup.emailReminders)
            put(reminder, through(refMap, r.emailReferenceId), r.remindAt, r.snoozedUntil, r.deliveredAt,
                r.updatedAt);
    }
    if (!backup.emailPins.empty()) {
        // OR IGNORE keeps the live pinned_at when the email is pinned already. It does not cover
        // foreign keys: where they are enforced, a missing reference still fails the statement.
        Statement pin(db, "INSERT OR IGNORE INTO email_pins (email_reference_id, pinned_at) VALUES (?, ?)");
        for (const auto& r : backup.emailPins) put(pin, through(refMap, r.emailReferenceId), r.pinnedAt);
    }
}

void putFormat8(const ValidatedBackup& backup, const IdMap* refMap, const IdMap* companyMap, Db& db) {
    if (!backup.noteVersions.empty()) {
        // The version keeps its own id, and only its reference goes through the map. A live
        // version with that id therefore stays, whatever text the backup's copy has.
        Statement version(db,
                          "INSERT OR IGNORE INTO note_versions (id, email_reference_id, content, created_at, "
                          "updated_at) VALUES (?, ?, ?, ?, ?)");
        for (const auto& r : backup.noteVersions)
            put(version, r.id, through(refMap, r.emailReferenceId), Content{r.content}, r.createdAt,
                r.updatedAt);
    }
    if (!backup.noteAttachments.empty()) {
        Statement attachment(
            db,
            "INSERT OR IGNORE INTO note_attachments (id, email_reference_id, name, type, data, "
            "added_at) VALUES (?, ?, ?, ?, ?, ?)");
        for (const auto& r : backup.noteAttachments) {
            // fromRawData borrows the bytes of r.data without copying them, which is fine because
            // the decoder makes its own array before the row goes out of reach. The strict option
            // rejects a stray character instead of skipping it.
            const auto decoded = QByteArray::fromBase64Encoding(
                QByteArray::fromRawData(r.data.data(), static_cast<qsizetype>(r.data.size())),
                QByteArray::AbortOnBase64DecodingErrors);
            // One attachment that cannot be decoded stops the whole restore, so no damaged data is
            // stored under a valid name.
            if (!decoded) throw BackupError(BackupError::Case::restoreFailed);
            attachment.bindText(1, r.id);
            attachment.bindText(2, through(refMap, r.emailReferenceId));
            attachment.bindText(3, r.name);
            attachment.bindText(4, r.type);
            // The columns are bound by hand because the data must be stored as a blob, and put()
            // has no overload for a byte array.
            attachment.bindBlob(5, *decoded);
            attachment.bindInt(6, r.addedAt);
            attachment.run();
        }
    }
    if (!backup.emailViews.empty()) {
        // The view time is both the value and the measure of age, so the row only ever moves
        // forward in time.
        Statement view(db,
                       "INSERT INTO email_views (email_reference_id, viewed_at) VALUES (?, ?)\n"
                       "ON CONFLICT(email_reference_id) DO UPDATE SET viewed_at = excluded.viewed_at\n"
                       "WHERE excluded.viewed_at > email_views.viewed_at");
        for (const auto& r : backup.emailViews) put(view, through(refMap, r.emailReferenceId), r.viewedAt);
    }
    if (!backup.personCards.empty()) {
        // Cards are keyed by sender and not by reference, so no id map applies to them.
        Statement card(db,
                       "INSERT INTO person_cards (sender_key, content, updated_at) VALUES (?, ?, ?)\n"
                       "ON CONFLICT(sender_key) DO UPDATE SET content = excluded.content, updated_at = "
                       "excluded.updated_at\nWHERE excluded.updated_at > person_cards.updated_at");
        for (const auto& r : backup.personCards) put(card, r.senderKey, Content{r.content}, r.updatedAt);
    }
    if (!backup.companyNotes.empty()) {
        Statement summary(db,
                          "INSERT INTO company_notes (thread_id, content, updated_at) VALUES (?, ?, ?)\n"
                          "ON CONFLICT(thread_id) DO UPDATE SET content = excluded.content, updated_at = "
                          "excluded.updated_at\nWHERE excluded.updated_at > company_notes.updated_at");
        for (const auto& r : backup.companyNotes) {
            // A summary follows the company its backup company became, never a live
            // company that happens to hold the same id.
            const std::string* company = &r.threadId;
            // Without a map the summary keeps its thread id. With one, a company missing from the
            // map skips its summary and the loop goes on, unlike a missing reference, which makes
            // translated() throw.
            if (companyMap) {
                const auto found = companyMap->find(r.threadId);
                if (found == companyMap->end()) continue;
                company = &found->second;
            }
            put(summary, *company, Content{r.content}, r.updatedAt);
        }
    }
}

// Decodes the definition, swaps the tag ids and encodes it again. Each way out before the encoding
// hands back the original text unchanged, so a view that needs no change is not rewritten in
// another form.
std::string remappedDefinition(const std::string& definition, const IdMap& tagMap) {
    SavedViewContent content;
    try {
        content = SavedViewCoding::decode(q(definition));
    } catch (const std::exception&) {
        return definition;
    }
    // Content of another kind can be decoded but not rewritten from its definition, so it is kept
    // as it stands.
    if (content.kind != SavedViewContent::Kind::supported) return definition;
    QList<QUuid> mapped;
    for (const QUuid& tag : content.definition.tagIDs) {
        const auto found = tagMap.find(s(uuidString(tag)));
        // A tag keeps its old id when the map lacks it, and also when the mapped id does not parse
        // as a UUID.
        const auto replacement = found == tagMap.end() ? std::nullopt : parseUUID(q(found->second));
        mapped.append(replacement ? *replacement : tag);
    }
    // The comparison comes before duplicates are dropped, so a definition that merely lists a tag
    // twice is not rewritten.
    if (mapped == content.definition.tagIDs) return definition;
    // Two backup tags can become one live tag. If A and B both map to X, the list A, B, C turns
    // into X, X, C and then X, C, with the first occurrence setting the order.
    QList<QUuid> unique;
    for (const QUuid& tag : mapped)
        if (!unique.contains(tag)) unique.append(tag);
    SavedViewDefinition changed = content.definition;
    changed.tagIDs = unique;
    try {
        return s(SavedViewCoding::encode(changed));
    } catch (const std::exception&) {
        // If encoding fails, the view keeps its old tag ids and the restore goes on.
        return definition;
    }
}

}  // namespace vantel::restore
