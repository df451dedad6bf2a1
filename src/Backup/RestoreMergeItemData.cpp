// Merging tracker fields and the data on tracker items (checklists, field values,
// history). A live row is never changed; a row whose item or field the tracker merge did
// not map is left out. A field or checklist entry edited since the backup is found by
// its id. A backup field lands only on a live field of the same kind, so every value
// keeps the normal form of its field's kind; a same-named field of another kind makes
// the backup's come in under a numbered name.
#include "Backup/RestoreWriters.h"

#include <algorithm>

namespace vantel::restore {

void mergeItemData(const ValidatedBackup& b, const IdMap& appMap, const IdMap& trackerMap, Db& db) {
    const auto taken = [&](const char* table, const std::string& id) {
        return count(db,
                     QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table) +
                         QStringLiteral(" WHERE id = ?"),
                     {q(id)}) == 1;
    };

    IdMap fieldMap;
    {
        Statement insert(
            db,
            "INSERT INTO tracker_fields (id, tracker_id, name, kind, sort_key, created_at) VALUES (?, ?, "
            "?, ?, ?, ?)");
        for (const auto& r : b.trackerFields) {
            const auto mapped = trackerMap.find(r.trackerId);
            const std::string& tracker = mapped == trackerMap.end() ? r.trackerId : mapped->second;
            struct LiveField {
                std::string id, key, kind;
            };
            const auto live =
                db.query(QStringLiteral("SELECT id, name, kind FROM tracker_fields WHERE tracker_id = ?"),
                         {q(tracker)}, [](const Db::Row& row) {
                             return LiveField{s(row.text(0).value_or(QString())),
                                              nameKey(s(row.text(1).value_or(QString()))),
                                              s(row.text(2).value_or(QString()))};
                         });
            std::string name;
            const LiveField* match = nullptr;
            // The same field renamed since the backup keeps its live name.
            for (const auto& f : live)
                if (f.id == r.id && f.kind == r.kind) match = &f;
            for (int n = 1; !match; ++n) {
                name = numberedName(r.name, n);
                const std::string key = nameKey(name);
                const auto holder =
                    std::find_if(live.begin(), live.end(), [&](const LiveField& f) { return f.key == key; });
                if (holder == live.end()) break;
                if (holder->kind == r.kind) match = &*holder;
            }
            if (match) {
                fieldMap[r.id] = match->id;
                continue;
            }
            const std::string id = taken("tracker_fields", r.id) ? freshId() : r.id;
            put(insert, id, tracker, name, r.kind, r.sortKey, r.createdAt);
            fieldMap[r.id] = id;
        }
    }
    {
        Statement insert(db,
                         "INSERT INTO item_checklist (id, application_id, text, done, sort_key, created_at, "
                         "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)");
        for (const auto& r : b.itemChecklist) {
            const auto item = appMap.find(r.applicationId);
            if (item == appMap.end()) continue;
            if (count(db,
                      QStringLiteral(
                          "SELECT COUNT(*) FROM item_checklist WHERE application_id = ?1 AND (id = ?2 OR "
                          "lower(text) = lower(?3))"),
                      {q(item->second), q(r.id), q(r.text)}) != 0)
                continue;
            const std::string id = taken("item_checklist", r.id) ? freshId() : r.id;
            put(insert, id, item->second, r.text, r.done, r.sortKey, r.createdAt, r.updatedAt);
        }
    }
    {
        Statement insert(
            db,
            "INSERT OR IGNORE INTO item_field_values (application_id, field_id, value, updated_at) VALUES "
            "(?, ?, ?, ?)");
        for (const auto& r : b.itemFieldValues) {
            const auto item = appMap.find(r.applicationId);
            const auto field = fieldMap.find(r.fieldId);
            if (item == appMap.end() || field == fieldMap.end()) continue;
            put(insert, item->second, field->second, r.value, r.updatedAt);
        }
    }
    {
        Statement insert(
            db, "INSERT INTO item_events (id, application_id, kind, old, new, at) VALUES (?, ?, ?, ?, ?, ?)");
        for (const auto& r : b.itemEvents) {
            const auto item = appMap.find(r.applicationId);
            if (item == appMap.end()) continue;
            if (count(db,
                      QStringLiteral(
                          "SELECT COUNT(*) FROM item_events WHERE application_id = ? AND kind = ? AND at = "
                          "? AND coalesce(new, '') = ?"),
                      {q(item->second), q(r.kind), r.at, q(r.new_.value_or(std::string()))}) != 0)
                continue;
            const std::string id = taken("item_events", r.id) ? freshId() : r.id;
            put(insert, id, item->second, r.kind, r.old, r.new_, r.at);
        }
    }
}

}  // namespace vantel::restore
