// Merging the hand-ordered named records (saved views, note templates, reply snippets):
// a live record is never changed, records the database lacks go after the live ones,
// and a record whose name is taken by different content comes in under a numbered name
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
    db.query(
        QStringLiteral("SELECT id, name_key, ") + QLatin1String(t.content) + QStringLiteral(" FROM ") + table,
        {}, [&](const Db::Row& r) {
            liveIds.insert(s(r.text(0).value_or(QString())));
            taken[s(r.text(1).value_or(QString()))] = s(r.text(2).value_or(QString()));
            return 0;
        });
    const bool wasEmpty = liveIds.empty();
    SortKeys keys(db, table, QString(), {}, t.bound);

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
