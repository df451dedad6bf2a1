// Moving emails between tracker items by hand, marking emails as not job emails, the
// last-email refresh and the clean-up of the items a write left empty.
#include "Notes/Organizer/OrganizerFailure.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Notes/RecordLimits.h"
#include "Support/Uuid.h"

#include <QHash>
#include <QSet>

namespace vantel {

// Changes the links between emails and tracker items, then brings the items on both sides up to
// date. Each path first notes which items are about to lose an email, because the changed link no
// longer tells. Then last_email_at is worked out again for those items, and the ones left with
// nothing of their own are deleted. A move by hand can also leave aliases, so that the company and
// role keys of an emptied item lead to the item that took its emails.
void OrganizerStore::moveEmail(const QUuid& email, const QUuid& item) {
    write([&] { moveLocked({email}, uuidString(item), true); });
}

void OrganizerStore::aliasLocked(const QString& companyKey, const QString& roleKey, const QString& item) {
    // A key no backup could carry is not worth keeping: an alias only helps later filing.
    if (!RecordLimits::isKey(companyKey) || !RecordLimits::isKey(roleKey)) return;
    // OR REPLACE lets the newest move win where the table already holds a conflicting row.
    db_->run(
        QStringLiteral(
            "INSERT OR REPLACE INTO application_aliases (company_key, role_key, application_id) VALUES (?, "
            "?, ?)"),
        {companyKey, roleKey, item});
}

void OrganizerStore::moveLocked(const std::vector<QUuid>& emails, const QString& itemID, bool remember) {
    const auto tracker =
        firstText(QStringLiteral("SELECT tracker_id FROM applications WHERE id = ?"), {itemID});
    if (!tracker) throw failure(OrganizerError::Case::notFound);
    // Aliases are kept for the internships tracker only. The && also means that
    // internshipsLocked(), which throws when there is no such tracker, is not asked when nothing
    // is to be remembered.
    remember = remember && *tracker == internshipsLocked();
    const std::int64_t now = nowMilliseconds();
    QStringList touched;
    QHash<QString, std::pair<QString, QString>> keysOfPrevious;
    for (const QUuid& email : emails) {
        const QString reference = uuidString(email);
        struct Previous {
            QString id, companyKey, roleKey;
            std::optional<QString> tracker;
        };
        // Read before the link changes. An email already on the target item finds no row here, so
        // nothing is noted as touched for it, and the UPDATE below leaves its source as it was.
        const auto previous = db_->query(
            QStringLiteral(
                "SELECT a.id, a.company_key, a.role_key, a.tracker_id FROM application_emails e JOIN "
                "applications a ON a.id = e.application_id WHERE e.email_reference_id = ? AND a.id <> ?"),
            {reference, itemID}, [](const SQLiteDatabase::Row& row) {
                return Previous{row.text(0).value_or(QString()), row.text(1).value_or(QString()),
                                row.text(2).value_or(QString()), row.text(3)};
            });
        if (!previous.empty()) {
            const Previous& from = previous.front();
            touched << from.id;
            // Keys are noted only for an item of the target's own tracker; an item emptied by a
            // move between trackers gets no alias.
            if (from.tracker == *tracker) keysOfPrevious.insert(from.id, {from.companyKey, from.roleKey});
        }
        // For an email with no item yet: it gets a link only if its reference is identified by
        // 'rfc_message_id', otherwise no row is added and nothing is thrown. An email on item A
        // fails the NOT EXISTS and is carried to B by the UPDATE below; a newly linked one is
        // already on B, so that UPDATE skips it.
        db_->run(QStringLiteral(
                     "INSERT OR IGNORE INTO application_emails (email_reference_id, application_id, stage, "
                     "mail_date, source, added_at) SELECT r.id, ?, NULL, (SELECT l.mail_date FROM "
                     "email_labels l WHERE l.email_reference_id = r.id), 'manual', ? FROM email_references r "
                     "WHERE r.id = ? AND r.identity_method = 'rfc_message_id' AND NOT EXISTS (SELECT 1 FROM "
                     "application_emails x WHERE x.email_reference_id = r.id)"),
                 {itemID, now, reference});
        db_->run(QStringLiteral("UPDATE application_emails SET application_id = ?, source = 'manual' WHERE "
                                "email_reference_id = ? AND application_id <> ?"),
                 {itemID, reference, itemID});
    }
    if (remember) {
        for (auto it = keysOfPrevious.cbegin(); it != keysOfPrevious.cend(); ++it) {
            // An item that still has emails keeps its keys. With three emails on it, moving two
            // leaves a count of 1 and no alias; moving all three gives 0 and the alias is written.
            if (db_->scalarInt(
                    QStringLiteral("SELECT COUNT(*) FROM application_emails WHERE application_id = ?"),
                    {it.key()}) != 0)
                continue;
            aliasLocked(it.value().first, it.value().second, itemID);
            // Older aliases follow too: after A was emptied into B and B into C, the keys of A
            // lead to C. This has to come before removeEmptiedItems, which may delete the item
            // they point to.
            db_->run(
                QStringLiteral("UPDATE application_aliases SET application_id = ? WHERE application_id = ?"),
                {itemID, it.key()});
        }
    }
    refreshLastEmail(touched + QStringList{itemID});
    // Only items that lost an email are candidates; the target is not, even if it ends up without
    // emails.
    removeEmptiedItems(touched);
}

void OrganizerStore::markNotInternship(const QUuid& email) {
    write([&] {
        const QString reference = uuidString(email);
        if (db_->scalarInt(QStringLiteral("SELECT COUNT(*) FROM email_references WHERE id = ?"),
                           {reference}) != 1)
            throw failure(OrganizerError::Case::notFound);
        // Read before the DELETE, which takes away the only record of the items to refresh.
        const auto touched = db_->query(
            QStringLiteral("SELECT application_id FROM application_emails WHERE email_reference_id = ?"),
            {reference}, [](const SQLiteDatabase::Row& row) { return row.text(0).value_or(QString()); });
        db_->run(QStringLiteral("DELETE FROM application_emails WHERE email_reference_id = ?"), {reference});
        const QStringList items(touched.begin(), touched.end());
        refreshLastEmail(items);
        // A repeated mark keeps the first row and its time.
        db_->run(
            QStringLiteral(
                "INSERT OR IGNORE INTO application_ignored (email_reference_id, ignored_at) VALUES (?, ?)"),
            {reference, nowMilliseconds()});
        removeEmptiedItems(items);
    });
}

void OrganizerStore::refreshLastEmail(const QStringList& itemIDs) {
    const std::int64_t now = nowMilliseconds();
    QSet<QString> done;
    for (const QString& item : itemIDs) {
        if (done.contains(item)) continue;
        done.insert(item);
        // MAX over no rows is NULL, so an item that lost its last email also loses its
        // last_email_at. updated_at moves even when the date stays the same.
        db_->run(QStringLiteral(
                     "UPDATE applications SET updated_at = ?, last_email_at = (SELECT MAX(mail_date) FROM "
                     "application_emails WHERE application_id = ?) WHERE id = ?"),
                 {now, item, item});
    }
}

void OrganizerStore::removeEmptiedItems(const QStringList& candidates) {
    QSet<QString> done;
    for (const QString& item : candidates) {
        if (done.contains(item)) continue;
        done.insert(item);
        // Having no emails is not enough to be deleted. An item stays if it is archived, belongs
        // to a team's tracker, has a checklist entry or a field value, or has a 'created' event
        // whose old value is "import". These tests sit in the DELETE itself, so callers may pass
        // any item that lost an email.
        db_->run(
            QStringLiteral(
                "DELETE FROM applications WHERE id = ? AND archived_at IS NULL AND tracker_id NOT IN (SELECT "
                "id "
                "FROM trackers WHERE team_id IS NOT NULL) AND NOT EXISTS (SELECT 1 FROM application_emails e "
                "WHERE e.application_id = applications.id) AND NOT EXISTS (SELECT 1 FROM item_checklist c "
                "WHERE "
                "c.application_id = applications.id) AND NOT EXISTS (SELECT 1 FROM item_field_values v WHERE "
                "v.application_id = applications.id) AND NOT EXISTS (SELECT 1 FROM item_events v WHERE "
                "v.application_id = applications.id AND v.kind = 'created' AND v.old = ?)"),
            {item, QStringLiteral("import")});
    }
}

}  // namespace vantel
