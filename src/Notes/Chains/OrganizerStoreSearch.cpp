// Email searches with words, through the folded copy of EmailSearchIndex: the copy picks
// the matching emails in list order, one statement with the search's filters, order,
// limit and columns reads just those.
#include "Notes/Chains/EmailSearchIndex.h"
#include "Notes/Chains/OrganizerStore.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace vantel {

namespace {

QString jsonList(const std::vector<QByteArray>& ids) {
    QJsonArray list;
    for (const QByteArray& id : ids) list.append(QString::fromUtf8(id));
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

}  // namespace

std::size_t OrganizerStore::searchCopyReadings() const { return searchIndex_->readings(); }

std::vector<ThreadItem> OrganizerStore::searchThroughIndex(const SearchQuery& query, int limit) {
    return wrap([&] {
        searchIndex_->refresh(*db_);
        std::vector<QByteArray> words;
        for (const QString& word : query.words) words.push_back(searchFold(word).toUtf8());
        SearchQuery filters = query;
        filters.words.clear();
        const bool filtered = !filters.isEmpty();
        const std::size_t wanted = std::size_t(std::max(limit, 1));

        // Without filters every matching email is a row; with them, the statement may drop
        // some, so it gets ever larger batches until the limit is reached or the copy ends.
        std::vector<ThreadItem> items;
        std::size_t rows = 0, from = 0;
        std::size_t batch = filtered ? std::max<std::size_t>(wanted * 4, 1024) : wanted;
        while (rows < wanted) {
            const auto hits = searchIndex_->matches(words, from, batch);
            if (!hits.ids.empty()) {
                SQLValues values;
                const QString sql = chosenEmailsSQL(filters, values, int(wanted - rows));
                values.front() = jsonList(hits.ids);
                db_->query(sql, values, [&](const SQLiteDatabase::Row& row) {
                    ++rows;
                    if (auto item = threadItem(row)) items.push_back(std::move(*item));
                    return 0;
                });
            }
            if (hits.exhausted) break;
            from = hits.next;
            batch *= 2;
        }
        std::reverse(items.begin(), items.end());
        return items;
    });
}

}  // namespace vantel
