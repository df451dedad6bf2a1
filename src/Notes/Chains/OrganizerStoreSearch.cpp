// Email searches with words, through the folded copy of EmailSearchIndex: the copy picks
// the matching emails in list order (or, for filters that hold few emails, tests the
// filters' rows), one statement with the search's filters, order, limit and columns reads
// just those.
#include "Notes/Chains/EmailSearchIndex.h"
#include "Notes/Chains/OrganizerStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>

namespace vantel {

namespace {

QString jsonList(const std::vector<QByteArray>& ids) {
    QJsonArray list;
    for (const QByteArray& id : ids) list.append(QString::fromUtf8(id));
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

// The Message-ID emails that pass the filters (words aside), with only the tables their
// conditions read; the email's list key second. `more` goes before the filters' conditions.
QString filteredEmailsSQL(const SearchQuery& filters, const QString& more, SQLValues& values) {
    QString sql = QStringLiteral(
        "SELECT r.id, coalesce(l.mail_date, r.created_at) FROM email_references r\n"
        "LEFT JOIN email_labels l ON l.email_reference_id = r.id\n");
    if (filters.status) sql += QStringLiteral("LEFT JOIN email_status es ON es.email_reference_id = r.id\n");
    if (filters.hasReminder)
        sql += QStringLiteral("LEFT JOIN email_reminders er ON er.email_reference_id = r.id\n");
    sql += QStringLiteral("WHERE r.identity_method = 'rfc_message_id'") + more;
    return sql + OrganizerStore::filterConditions(filters, values);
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
        const std::size_t wanted = std::size_t(std::max(limit, 1));
        const auto rowsOf = [&](const std::vector<QByteArray>& ids) {
            std::vector<ThreadItem> items;
            if (ids.empty()) return items;
            SQLValues values;
            const QString sql = chosenEmailsSQL(filters, values, int(wanted));
            values.front() = jsonList(ids);
            db_->query(sql, values, [&](const SQLiteDatabase::Row& row) {
                if (auto item = threadItem(row)) items.push_back(std::move(*item));
                return 0;
            });
            std::reverse(items.begin(), items.end());
            return items;
        };
        if (filters.isEmpty()) return rowsOf(searchIndex_->matches(words, 0, wanted).ids);

        // Filters that hold few emails (one sender, say) are the better start: their rows come
        // from their indexes, and each is tested against the copy. Whether they are few shows
        // by reading at most one row more than that.
        if (filterStartRows_ > 0) {
            SQLValues values;
            const QString sql = filteredEmailsSQL(filters, QString(), values) + QStringLiteral(" LIMIT ?");
            values.push_back(std::int64_t(filterStartRows_) + 1);
            std::vector<EmailSearchIndex::Candidate> candidates;
            db_->query(sql, values, [&](const SQLiteDatabase::Row& row) {
                const QByteArrayView id = row.bytes(0);
                candidates.push_back({QByteArray(id.data(), id.size()), row.integer(1)});
                return 0;
            });
            if (candidates.size() <= filterStartRows_)
                if (const auto chosen = searchIndex_->matchesAmong(words, candidates, wanted)) return rowsOf(*chosen);
        }

        // Else the copy's matches in ever larger batches, each narrowed to the emails that pass
        // the filters, until enough passed or the copy ends; then only those rows are read.
        std::vector<QByteArray> chosen;
        std::size_t from = 0;
        std::size_t batch = std::max<std::size_t>(wanted * 2, 256);
        while (chosen.size() < wanted) {
            const auto hits = searchIndex_->matches(words, from, batch);
            if (!hits.ids.empty()) {
                SQLValues values{jsonList(hits.ids)};
                const QString sql =
                    filteredEmailsSQL(filters, QStringLiteral(" AND r.id IN (SELECT value FROM json_each(?))"), values);
                QSet<QByteArray> passed;
                db_->query(sql, values, [&](const SQLiteDatabase::Row& row) {
                    const QByteArrayView id = row.bytes(0);
                    passed.insert(QByteArray(id.data(), id.size()));
                    return 0;
                });
                for (const QByteArray& id : hits.ids)
                    if (chosen.size() < wanted && passed.contains(id)) chosen.push_back(id);
            }
            if (hits.exhausted) break;
            from = hits.next;
            batch *= 2;
        }
        return rowsOf(chosen);
    });
}

}  // namespace vantel
