// Merging the hand-ordered named records (saved views, note templates, reply snippets):
// a backup record lands on the live record with its id, whose name and content change
// only to a strictly newer copy's; records the database lacks go after the live ones, and
// a record whose name is taken by different content comes in under a numbered name
// rather than being dropped.
#include "Backup/RestoreWriters.h"

#include <algorithm>

namespace vantel::restore {

namespace {

struct TableInfo {
    const char* table;
    const char* content;
    std::int64_t bound;
};

TableInfo info(OrderedTable table) {
    switch (table) {
        case OrderedTable::savedViews:
            return {"saved_views", "definition", listBound};
        case OrderedTable::noteTemplates:
            return {"note_templates", "body", listBound};
        case OrderedTable::replySnippets:
            return {"reply_snippets", "body", smallBound};
    }
    return {"reply_snippets", "body", smallBound};
}

}  // namespace

std::int64_t mergeOrdered(OrderedTable which, std::vector<OrderedRecord> records, Db& db) {
    const TableInfo t = info(which);
    const QString table = QLatin1String(t.table);
    IdSet liveIds;
    // Name key to the content of the record holding it, live or added by this call.
    std::unordered_map<std::string, std::string> taken;
    struct Live {
        std::string key;
        std::int64_t updatedAt = 0;
    };
    std::unordered_map<std::string, Live> byId;
    std::unordered_map<std::string, std::string> holderOf;  // name key to live id
    db.query(QStringLiteral("SELECT id, name_key, ") + QLatin1String(t.content) +
                 QStringLiteral(", updated_at FROM ") + table,
             {}, [&](const Db::Row& r) {
                 const std::string id = s(r.text(0).value_or(QString()));
                 const std::string key = s(r.text(1).value_or(QString()));
                 liveIds.insert(id);
                 taken[key] = s(r.text(2).value_or(QString()));
                 byId[id] = Live{key, r.int64(3).value_or(0)};
                 holderOf[key] = id;
                 return 0;
             });
    const bool wasEmpty = liveIds.empty();
    SortKeys keys(db, table, QString(), {}, t.bound);

    // The same record renamed or edited since the backup is never added twice.
    Statement update(db,
                     (QStringLiteral("UPDATE ") + table + QStringLiteral(" SET name = ?, name_key = ?, ") +
                      QLatin1String(t.content) + QStringLiteral(" = ?, updated_at = ? WHERE id = ?"))
                         .toUtf8()
                         .constData());
    Statement refill(db, (QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") +
                          QLatin1String(t.content) + QStringLiteral(" = ?, updated_at = ? WHERE id = ?"))
                             .toUtf8()
                             .constData());
    for (const auto& r : records) {
        const auto same = byId.find(r.id);
        if (same == byId.end() || r.updatedAt <= same->second.updatedAt) continue;
        const std::string key = nameKey(r.name);
        const auto holder = holderOf.find(key);
        if (holder != holderOf.end() && holder->second != r.id) {
            // The name went to another record: the newer content still comes in, under the
            // live name, rather than being lost.
            put(refill, r.text, r.updatedAt, r.id);
            taken[same->second.key] = r.text;
            same->second.updatedAt = r.updatedAt;
            continue;
        }
        taken.erase(same->second.key);
        holderOf.erase(same->second.key);
        put(update, r.name, key, r.text, r.updatedAt, r.id);
        taken[key] = r.text;
        holderOf[key] = r.id;
        same->second = Live{key, r.updatedAt};
    }
    std::erase_if(records, [&](const OrderedRecord& r) { return byId.contains(r.id); });

    std::stable_sort(records.begin(), records.end(), [](const OrderedRecord& x, const OrderedRecord& y) {
        return x.sortKey != y.sortKey ? x.sortKey < y.sortKey : x.id < y.id;
    });
    Statement insert(db, (QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (id, name, name_key, ") +
                          QLatin1String(t.content) +
                          QStringLiteral(", sort_key, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)"))
                             .toUtf8()
                             .constData());
    std::int64_t added = 0;
    for (const auto& r : records) {
        // "Name", "Name 2", "Name 3", …: the first that holds the same content means the
        // record is already here; the first free one is where it goes.
        std::string name, key;
        bool present = false;
        for (int n = 1;; ++n) {
            name = numberedName(r.name, n);
            key = nameKey(name);
            const auto holder = taken.find(key);
            if (holder == taken.end()) break;
            if (holder->second == r.text) {
                present = true;
                break;
            }
        }
        if (present) continue;
        taken[key] = r.text;
        const std::string id = idOrFresh(r.id, liveIds);
        put(insert, id, name, key, r.text, wasEmpty ? r.sortKey : keys.next(), r.createdAt, r.updatedAt);
        ++added;
    }
    return added;
}

}  // namespace vantel::restore
