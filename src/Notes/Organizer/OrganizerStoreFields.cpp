// Custom fields of a tracker (at most 8, names unique in the tracker ignoring case) and
// the items' values, each stored in the form its field's kind gives it.
#include "Notes/Organizer/OrganizerFailure.h"
#include "Notes/Organizer/OrganizerNaming.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Support/Text.h"
#include "Support/Uuid.h"

#include <algorithm>

namespace vantel {

namespace {

// Counted over a tracker's stored rows in addField. Renaming and moving do not change the number,
// so they do not check it.
constexpr std::size_t maxFieldsPerTracker = 8;

// Callers run this before they open a write, so an invalid name throws before the database is
// touched. The cleaned form is what gets stored and compared.
QString requireFieldName(const QString& name) {
    const auto cleaned = OrganizerNaming::cleanName(name);
    if (!cleaned) throw failure(OrganizerError::Case::invalidName);
    return *cleaned;
}

}  // namespace

// A row with an unreadable id or an unknown kind is left out, yet addField still counts it towards
// the limit and compares its name.
std::vector<TrackerField> OrganizerStore::fields(const QUuid& tracker) {
    return wrap([&] {
        std::vector<TrackerField> result;
        // moveField reads the fields in this same order. The two must agree, or a move would shift
        // a field relative to a list the caller never saw.
        db_->query(QStringLiteral(
                       "SELECT id, name, kind FROM tracker_fields WHERE tracker_id = ? ORDER BY sort_key, "
                       "created_at, id"),
                   {uuidString(tracker)}, [&](const SQLiteDatabase::Row& row) {
                       const auto id = parseUUID(row.text(0).value_or(QString()));
                       const auto kind = itemFieldKindFromRaw(row.text(2).value_or(QString()));
                       if (id && kind)
                           result.push_back(TrackerField{*id, row.text(1).value_or(QString()), *kind});
                       return 0;
                   });
        return result;
    });
}

// The tracker, the limit and the name are checked in the same write as the insert, so a failed
// check stores nothing. The id is made beforehand so that it can be returned after the write.
QUuid OrganizerStore::addField(const QString& name, ItemFieldKind kind, const QUuid& tracker) {
    const QString cleaned = requireFieldName(name);
    const QUuid id = QUuid::createUuid();
    write([&] {
        const QString trackerID = uuidString(tracker);
        if (db_->scalarInt(QStringLiteral("SELECT COUNT(*) FROM trackers WHERE id = ?"), {trackerID}) != 1)
            throw failure(OrganizerError::Case::notFound);
        const auto names =
            db_->query(QStringLiteral("SELECT name FROM tracker_fields WHERE tracker_id = ?"), {trackerID},
                       [](const SQLiteDatabase::Row& row) { return row.text(0).value_or(QString()); });
        // Tested before the insert: with seven fields the eighth is still added, with eight the
        // call throws.
        if (names.size() >= maxFieldsPerTracker) throw failure(OrganizerError::Case::invalidName);
        const QString wanted = OrganizerNaming::nameKey(cleaned);
        // Name keys are compared rather than the names themselves, so a spelling that differs only
        // in case is taken too. Fields of other trackers do not count.
        for (const QString& other : names)
            if (OrganizerNaming::nameKey(other) == wanted) throw failure(OrganizerError::Case::nameTaken);
        const std::int64_t key =
            nextSortKey(QStringLiteral("tracker_fields"), QStringLiteral("tracker_id = ?"), {trackerID});
        db_->run(QStringLiteral(
                     "INSERT INTO tracker_fields (id, tracker_id, name, kind, sort_key, created_at) VALUES "
                     "(?, ?, ?, ?, ?, ?)"),
                 {uuidString(id), trackerID, cleaned, rawValue(kind), key, nowMilliseconds()});
    });
    return id;
}

// The tracker is found through the field, so an unknown field throws notFound and the name is
// compared with that tracker's fields alone.
void OrganizerStore::renameField(const QUuid& field, const QString& name) {
    const QString cleaned = requireFieldName(name);
    write([&] {
        const QString id = uuidString(field);
        const auto tracker =
            firstText(QStringLiteral("SELECT tracker_id FROM tracker_fields WHERE id = ?"), {id});
        if (!tracker) throw failure(OrganizerError::Case::notFound);
        const QString wanted = OrganizerNaming::nameKey(cleaned);
        const auto others =
            db_->query(QStringLiteral("SELECT id, name FROM tracker_fields WHERE tracker_id = ?"), {*tracker},
                       [](const SQLiteDatabase::Row& row) {
                           return std::make_pair(row.text(0), row.text(1).value_or(QString()));
                       });
        // The field's own row is passed over, so a change of case such as "Salary" to "salary" is
        // not refused as a clash with itself.
        for (const auto& [otherID, otherName] : others)
            if (otherID != id && OrganizerNaming::nameKey(otherName) == wanted)
                throw failure(OrganizerError::Case::nameTaken);
        db_->run(QStringLiteral("UPDATE tracker_fields SET name = ? WHERE id = ?"), {cleaned, id});
    });
}

// An unknown field is no error here, unlike in renameField and moveField: there is simply nothing
// to delete.
void OrganizerStore::deleteField(const QUuid& field) {
    write([&] {
        const QString id = uuidString(field);
        // Read before the delete, because the values are what links the items to this field. The
        // items themselves are looked at only afterwards, when the field is gone.
        const auto holders =
            db_->query(QStringLiteral("SELECT application_id FROM item_field_values WHERE field_id = ?"),
                       {id}, [](const SQLiteDatabase::Row& row) { return row.text(0).value_or(QString()); });
        db_->run(QStringLiteral("DELETE FROM tracker_fields WHERE id = ?"), {id});
        removeEmptiedItems(QStringList(holders.begin(), holders.end()));
    });
}

// Works on the full list of the tracker's field ids in display order, with the offset counted in
// places of that list.
void OrganizerStore::moveField(const QUuid& field, int offset) {
    write([&] {
        const QString id = uuidString(field);
        const auto tracker =
            firstText(QStringLiteral("SELECT tracker_id FROM tracker_fields WHERE id = ?"), {id});
        if (!tracker) throw failure(OrganizerError::Case::notFound);
        auto ids = db_->query(
            QStringLiteral(
                "SELECT id FROM tracker_fields WHERE tracker_id = ? ORDER BY sort_key, created_at, id"),
            {*tracker}, [](const SQLiteDatabase::Row& row) { return row.text(0).value_or(QString()); });
        swapAndRenumber(QStringLiteral("tracker_fields"), ids, id, offset);
    });
}

// setFieldValue stores no blank values, so this is the number of items that really hold something
// in the field. An unknown field gives 0.
int OrganizerStore::valueCount(const QUuid& field) {
    return wrap([&] {
        return static_cast<int>(
            db_->scalarInt(QStringLiteral("SELECT COUNT(*) FROM item_field_values WHERE field_id = ?"),
                           {uuidString(field)})
                .value_or(0));
    });
}

// Maps each item to its values by field, in their stored form. An item without values has no entry
// at all, so a lookup must allow for that.
FieldValues OrganizerStore::fieldValues(const QUuid& tracker) {
    return wrap([&] {
        FieldValues values;
        db_->query(
            QStringLiteral("SELECT v.application_id, v.field_id, v.value FROM item_field_values v JOIN "
                           "tracker_fields f ON f.id = v.field_id WHERE f.tracker_id = ?"),
            {uuidString(tracker)}, [&](const SQLiteDatabase::Row& row) {
                const auto item = parseUUID(row.text(0).value_or(QString()));
                const auto field = parseUUID(row.text(1).value_or(QString()));
                if (item && field) values[*item].insert(*field, row.text(2).value_or(QString()));
                return 0;
            });
        return values;
    });
}

// Covers every tracker but leaves archived items out. A value that does not read as a day is
// skipped, so one bad row does not cost the others.
std::vector<ItemFieldDate> OrganizerStore::dateFieldValues() {
    return wrap([&] {
        std::vector<ItemFieldDate> dates;
        db_->query(
            QStringLiteral(
                "SELECT v.application_id, v.field_id, f.name, v.value FROM item_field_values v JOIN "
                "tracker_fields f ON f.id = v.field_id JOIN applications a ON a.id = "
                "v.application_id WHERE f.kind = 'date' AND a.archived_at IS NULL"),
            {}, [&](const SQLiteDatabase::Row& row) {
                const auto item = parseUUID(row.text(0).value_or(QString()));
                const auto field = parseUUID(row.text(1).value_or(QString()));
                const auto value = row.text(3);
                if (!item || !field || !value) return 0;
                if (auto date = ItemFieldDate::dateFromDay(*value))
                    dates.push_back(ItemFieldDate{*item, *field, row.text(2).value_or(QString()), *date});
                return 0;
            });
        return dates;
    });
}

// No value and a blank one both clear the field. Anything else is brought into the form of the
// field's kind and replaces what was there.
void OrganizerStore::setFieldValue(const std::optional<QString>& value, const QUuid& field,
                                   const QUuid& item) {
    write([&] {
        const QString fieldID = uuidString(field);
        const QString itemID = uuidString(item);
        const auto rows = db_->query(
            QStringLiteral("SELECT tracker_id, kind FROM tracker_fields WHERE id = ?"), {fieldID},
            [](const SQLiteDatabase::Row& row) {
                return std::make_pair(row.text(0).value_or(QString()), row.text(1).value_or(QString()));
            });
        if (rows.empty()) throw failure(OrganizerError::Case::notFound);
        const auto kind = itemFieldKindFromRaw(rows.front().second);
        if (!kind) throw failure(OrganizerError::Case::notFound);
        // The item must belong to the field's own tracker. Otherwise a value could be stored that
        // fieldValues would list under a tracker the item is not in.
        if (db_->scalarInt(
                QStringLiteral("SELECT COUNT(*) FROM applications WHERE id = ? AND tracker_id = ?"),
                {itemID, rows.front().first}) != 1)
            throw failure(OrganizerError::Case::notFound);
        const QString given = value.value_or(QString());
        // Checked before the kind, so clearing works for each kind and a text such as "  " never
        // reaches normalized. The return leaves only the function passed to write.
        if (Text::trimmedWhitespaceAndNewlines(given).isEmpty()) {
            db_->run(
                QStringLiteral("DELETE FROM item_field_values WHERE application_id = ? AND field_id = ?"),
                {itemID, fieldID});
            return;
        }
        const auto stored = normalized(*kind, given);
        // A text that does not suit the kind throws before the insert, so the old value stays.
        if (!stored) throw failure(OrganizerError::Case::invalidValue);
        // An item has one row per field: a second value overwrites the first and its time instead
        // of adding a row.
        db_->run(QStringLiteral(
                     "INSERT INTO item_field_values (application_id, field_id, value, updated_at) VALUES (?, "
                     "?, ?, ?) ON CONFLICT(application_id, field_id) DO UPDATE SET value = excluded.value, "
                     "updated_at = excluded.updated_at"),
                 {itemID, fieldID, *stored, nowMilliseconds()});
    });
}

}  // namespace vantel
