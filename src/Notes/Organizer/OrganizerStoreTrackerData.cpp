// What a tracker item carries besides its emails and stage: its checklist (at most 100
// steps of 200 characters), its history, the people who wrote to it, and archiving.
#include "Notes/Organizer/OrganizerFailure.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Notes/Organizer/RemoteChangeRules.h"
#include "Support/Text.h"
#include "Support/Uuid.h"

namespace vantel {

namespace {

// Checked by addChecklistEntry before it inserts: with 99 entries one more is accepted and makes
// 100, and with 100 the next is refused.
constexpr std::int64_t maxChecklistEntries = 100;

// Turns a refusal by the text rule into an exception. Adding and renaming both call it before
// their write, so unusable text never opens one.
QString requireChecklistText(const QString& text) {
    const auto cleaned = OrganizerStore::cleanChecklistText(text);
    if (!cleaned) throw failure(OrganizerError::Case::invalidName);
    return *cleaned;
}

}  // namespace

// MARK: Checklists

std::optional<QString> OrganizerStore::cleanChecklistText(const std::optional<QString>& text) {
    // The rule itself is kept in RemoteChangeRules; change it there and not here.
    return RemoteChangeRules::cleanChecklistText(text);
}

std::vector<ChecklistEntry> OrganizerStore::checklist(const QUuid& item) {
    return wrap([&] {
        std::vector<ChecklistEntry> entries;
        // Entries with the same sort_key fall back to their creation time and then their id, so
        // the order stays stable.
        db_->query(
            QStringLiteral("SELECT id, text, done FROM item_checklist WHERE application_id = ? ORDER BY "
                           "sort_key, created_at, id"),
            {uuidString(item)}, [&](const SQLiteDatabase::Row& row) {
                // An entry with an unreadable id is skipped. Done means exactly 1; a null or
                // another number reads as not done.
                if (auto id = parseUUID(row.text(0).value_or(QString())))
                    entries.push_back(
                        ChecklistEntry{*id, row.text(1).value_or(QString()), row.int64(2) == 1});
                return 0;
            });
        return entries;
    });
}

QUuid OrganizerStore::addChecklistEntry(const QString& text, const QUuid& item) {
    const QString cleaned = requireChecklistText(text);
    // Made outside the write so that it can be returned once the write has succeeded.
    const QUuid id = QUuid::createUuid();
    write([&] {
        const QString itemID = uuidString(item);
        // An empty result differs from 1 as well, so it is also treated as a missing item.
        if (db_->scalarInt(QStringLiteral("SELECT COUNT(*) FROM applications WHERE id = ?"), {itemID}) != 1)
            throw failure(OrganizerError::Case::notFound);
        // Counted inside the same write as the insert, and for this item only; other items'
        // entries do not use up its limit.
        if (db_->scalarInt(QStringLiteral("SELECT COUNT(*) FROM item_checklist WHERE application_id = ?"),
                           {itemID})
                .value_or(0) >= maxChecklistEntries)
            throw failure(OrganizerError::Case::invalidName);
        // The condition limits the key to this item's entries, so each checklist is numbered on
        // its own.
        const std::int64_t key =
            nextSortKey(QStringLiteral("item_checklist"), QStringLiteral("application_id = ?"), {itemID});
        const std::int64_t now = nowMilliseconds();
        db_->run(QStringLiteral(
                     "INSERT INTO item_checklist (id, application_id, text, done, sort_key, created_at, "
                     "updated_at) VALUES (?, ?, ?, 0, ?, ?, ?)"),
                 {uuidString(id), itemID, cleaned, key, now, now});
    });
    return id;
}

// Setting the state an entry already has is not an error: SQLite still counts the matched row, and
// updated_at moves on. A result other than 1 means the entry is gone.
void OrganizerStore::setChecklistEntry(const QUuid& entry, bool done) {
    write([&] {
        if (db_->run(QStringLiteral("UPDATE item_checklist SET done = ?, updated_at = ? WHERE id = ?"),
                     {done ? 1 : 0, nowMilliseconds(), uuidString(entry)}) != 1)
            throw failure(OrganizerError::Case::notFound);
    });
}

// Replaces the text only, so the entry keeps its tick and its place.
void OrganizerStore::renameChecklistEntry(const QUuid& entry, const QString& text) {
    const QString cleaned = requireChecklistText(text);
    write([&] {
        if (db_->run(QStringLiteral("UPDATE item_checklist SET text = ?, updated_at = ? WHERE id = ?"),
                     {cleaned, nowMilliseconds(), uuidString(entry)}) != 1)
            throw failure(OrganizerError::Case::notFound);
    });
}

void OrganizerStore::deleteChecklistEntry(const QUuid& entry) {
    // Deleting an entry that no longer exists passes quietly, unlike ticking or renaming it.
    write([&] { db_->run(QStringLiteral("DELETE FROM item_checklist WHERE id = ?"), {uuidString(entry)}); });
}

// MARK: History and people

std::vector<ItemEvent> OrganizerStore::history(const QUuid& item) {
    return wrap([&] {
        std::vector<ItemEvent> events;
        // Oldest first. The rowid separates events of the same millisecond, which the time alone
        // could not order.
        db_->query(
            QStringLiteral("SELECT id, kind, old, new, at FROM item_events WHERE application_id = ? ORDER BY "
                           "at, rowid"),
            {uuidString(item)}, [&](const SQLiteDatabase::Row& row) {
                const auto id = parseUUID(row.text(0).value_or(QString()));
                const auto kind = ItemEvent::kindFromRaw(row.text(1).value_or(QString()));
                // An event whose kind is not recognised is left out of the history, as is one with
                // an unreadable id; the rest are still shown.
                if (id && kind)
                    events.push_back(ItemEvent{*id, *kind, row.text(2), row.text(3),
                                               wallTimeFromMilliseconds(row.int64(4).value_or(0))});
                return 0;
            });
        return events;
    });
}

// The two results count different things. With three senders of whom one has a card, senders is 3
// and cards has one entry.
ItemPeople OrganizerStore::people(const QUuid& item) {
    return wrap([&] {
        const QString id = uuidString(item);
        // Both queries share these two fragments, so they cover the same emails. Emails whose
        // label has no sender_key are left out of both.
        const QString join = QStringLiteral(
            " FROM application_emails e JOIN email_labels l ON l.email_reference_id = e.email_reference_id");
        const QString where = QStringLiteral(" WHERE e.application_id = ? AND l.sender_key IS NOT NULL");
        ItemPeople people;
        // DISTINCT makes a person who wrote five times count once.
        people.senders = static_cast<int>(
            db_->scalarInt(QStringLiteral("SELECT COUNT(DISTINCT l.sender_key)") + join + where, {id})
                .value_or(0));
        // The join gives one row per email, so without DISTINCT a card would repeat for each mail
        // its sender wrote. Cards with the same content also merge into one; the most recently
        // updated come first.
        db_->query(QStringLiteral("SELECT DISTINCT p.content") + join +
                       QStringLiteral(" JOIN person_cards p ON p.sender_key = l.sender_key") + where +
                       QStringLiteral(" ORDER BY p.updated_at DESC"),
                   {id}, [&](const SQLiteDatabase::Row& row) {
                       if (auto card = row.text(0); card && !card->isEmpty()) people.cards << *card;
                       return 0;
                   });
        return people;
    });
}

// MARK: Archiving

void OrganizerStore::setArchived(const QUuid& item, bool archived) {
    write([&] {
        const QString id = uuidString(item);
        const std::int64_t now = nowMilliseconds();
        // Checked separately because the updates below also change 0 rows when the item is already
        // in the wanted state, which is not an error.
        if (db_->scalarInt(QStringLiteral("SELECT COUNT(*) FROM applications WHERE id = ?"), {id}) != 1)
            throw failure(OrganizerError::Case::notFound);
        // The archived_at conditions make a repeated call do nothing: an item archived at 100 and
        // archived again at 200 keeps 100, and its updated_at does not move either.
        const std::int64_t changed =
            archived
                ? db_->run(QStringLiteral(
                               "UPDATE applications SET archived_at = ?, updated_at = ? WHERE id = ? AND "
                               "archived_at IS NULL"),
                           {now, now, id})
                : db_->run(QStringLiteral(
                               "UPDATE applications SET archived_at = NULL, updated_at = ? WHERE id = ? "
                               "AND archived_at IS NOT NULL"),
                           {now, id});
        // Only a real change enters the history, so repeated calls add no duplicate events. The
        // event shares its time with the update.
        if (changed == 1)
            insertItemEvent(id, archived ? QStringLiteral("archived") : QStringLiteral("unarchived"),
                            std::nullopt, std::nullopt, now);
    });
}

}  // namespace vantel
