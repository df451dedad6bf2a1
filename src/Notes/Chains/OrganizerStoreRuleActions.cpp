/*
 * Carries out an email rule's actions as reads and writes of the organizer store. Tagging and
 * ensuring a reference go straight to the store; the due day, status and pin work on rows keyed by
 * the reference id that the caller passes in. Both setters first check, inside their own write,
 * that the reference exists, and after deleting a row they offer the reference for release.
 */
#include "Notes/Chains/OrganizerStoreRuleActions.h"

#include "Notes/Chains/OrganizerNaming.h"
#include "Notes/Chains/OrganizerStore.h"
#include "Support/Uuid.h"

namespace vantel {

TagRecord OrganizerRuleActions::tagEmail(const ResolvedIdentity& message, const std::optional<QString>& title,
                                         const QString& tagName) {
    return store_.tagEmail(message, title, tagName);
}

QUuid OrganizerRuleActions::ensureEmail(const ResolvedIdentity& message,
                                        const std::optional<QString>& title) {
    return store_.ensureEmail(message, title);
}

// The query gives 1 or no row, so an absent result is what means notFound. Run inside the caller's
// write, so the check and the change share one transaction.
void OrganizerRuleActions::requireReference(const QString& email) {
    if (!store_.database().scalarInt(QStringLiteral("SELECT 1 FROM email_references WHERE id = ?"), {email}))
        throw OrganizerError(OrganizerError::Case::notFound);
}

std::optional<QString> OrganizerRuleActions::emailDueDay(const QUuid& email) {
    return store_.wrap([&]() -> std::optional<QString> {
        const auto rows = store_.database().query(
            QStringLiteral("SELECT due_on FROM email_status WHERE email_reference_id = ?"),
            {uuidString(email)},
            [](const SQLiteDatabase::Row& row) { return row.isNull(0) ? std::nullopt : row.text(0); });
        // No status row and a row with a null due day both come back as absent; an unknown email
        // does too, as nothing here calls requireReference.
        return rows.empty() ? std::nullopt : rows.front();
    });
}

void OrganizerRuleActions::setEmailStatus(const std::optional<TrackerStatus>& status,
                                          const std::optional<QString>& dueOn, const QUuid& email) {
    if (dueOn && !OrganizerNaming::isValidDay(*dueOn))
        throw OrganizerError(OrganizerError::Case::invalidDueDate);
    const QString id = uuidString(email);
    store_.write([&] {
        requireReference(id);
        if (!status) {
            store_.database().run(QStringLiteral("DELETE FROM email_status WHERE email_reference_id = ?"),
                                  {id});
            // Must follow the delete, as the status row itself holds the reference.
            store_.releaseReference(id);
            return;
        }
        // The right-hand sides read the row as it was, so the CASE compares the old status. With
        // since 1000, saving the same status at 5000 leaves since at 1000 and sets updated_at to
        // 5000; another status sets both to 5000. The due day is replaced each time, so a caller
        // that wants to keep it passes it again.
        const std::int64_t now = store_.nowMilliseconds();
        // "since" moves only when the status itself changes.
        store_.database().run(
            QStringLiteral(
                "INSERT INTO email_status (email_reference_id, status, due_on, since, updated_at) "
                "VALUES (?, ?, ?, ?, ?) ON CONFLICT (email_reference_id) DO UPDATE SET "
                "since = CASE WHEN status = excluded.status THEN since ELSE excluded.since END, "
                "status = excluded.status, due_on = excluded.due_on, updated_at = excluded.updated_at"),
            {id, rawValue(*status), dueOn, now, now});
    });
}

void OrganizerRuleActions::setPinned(bool pinned, const QUuid& email) {
    const QString id = uuidString(email);
    store_.write([&] {
        requireReference(id);
        if (pinned) {
            store_.database().run(
                QStringLiteral(
                    "INSERT OR IGNORE INTO email_pins (email_reference_id, pinned_at) VALUES (?, ?)"),
                {id, store_.nowMilliseconds()});
        } else {
            store_.database().run(QStringLiteral("DELETE FROM email_pins WHERE email_reference_id = ?"),
                                  {id});
            // Runs even when there was no pin to delete.
            store_.releaseReference(id);
        }
    });
}

}  // namespace vantel
