// Email searches with words, through the folded copy of EmailSearchIndex: the copy picks
// the matching emails in list order, the search statement (filters, order, limit and
// columns unchanged) runs over just those.
#include "Notes/Chains/EmailSearchIndex.h"
#include "Notes/Chains/OrganizerStore.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace vantel {

namespace {

const QString messageIDEmails = QStringLiteral("WHERE r.identity_method = 'rfc_message_id'");

// Narrows the search statement's choice of ids to `ids`: the condition goes first into the
// inner WHERE, and its bound value at the matching place among the values. False when the
// statement has no such WHERE (its shape changed); debug builds stop there.
bool restrictToIDs(QString& sql, SQLValues& values, const std::vector<QByteArray>& ids) {
    const qsizetype at = sql.indexOf(messageIDEmails);
    Q_ASSERT(at >= 0);
    if (at < 0) return false;
    const qsizetype end = at + messageIDEmails.size();
    const auto bindsBefore = sql.left(end).count(QLatin1Char('?'));
    sql.insert(end, QStringLiteral(" AND r.id IN (SELECT value FROM json_each(?))"));
    QJsonArray list;
    for (const QByteArray& id : ids) list.append(QString::fromUtf8(id));
    values.insert(values.begin() + bindsBefore,
                  QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
    return true;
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
                QString sql = searchSQL(filters, values, int(wanted - rows));
                if (!restrictToIDs(sql, values, hits.ids)) {
                    // The folding statement gives the same list, only slower.
                    SQLValues folding;
                    auto all = emailRows(searchSQL(query, folding, limit), folding);
                    std::reverse(all.begin(), all.end());
                    return all;
                }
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
