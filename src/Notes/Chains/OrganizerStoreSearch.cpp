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

// The reference ids of the emails that pass the filters (words aside), read from the
// tables the filters' conditions name and nothing else. Each condition needs its table's row,
// so inner joins keep what the search's outer joins keep. The ids come in any order; these
// tables hold Message-ID emails only, and the copy holds no other. With `among`, only the
// ids the next bound value lists (a JSON array) are read.
QString filteredIdsSQL(const SearchQuery& filters, bool among, SQLValues& values) {
    QStringList tables;
    if (filters.senderKey || filters.after || filters.before) tables << QStringLiteral("email_labels l");
    if (filters.status) tables << QStringLiteral("email_status es");
    if (filters.hasReminder) tables << QStringLiteral("email_reminders er");
    const QString first = tables.front().section(QLatin1Char(' '), 1) + QStringLiteral(".email_reference_id");
    QString sql = QStringLiteral("SELECT ") + first + QStringLiteral(" FROM ") + tables.front();
    for (qsizetype i = 1; i < tables.size(); ++i)
        sql += QStringLiteral(" JOIN ") + tables[i] + QStringLiteral(" ON ") +
               tables[i].section(QLatin1Char(' '), 1) + QStringLiteral(".email_reference_id = ") + first;
    QString conditions = among ? QStringLiteral(" AND ") + first + QStringLiteral(" IN (SELECT value FROM json_each(?))")
                               : QString();
    conditions += OrganizerStore::filterConditions(filters, values);
    return sql + QStringLiteral(" WHERE ") + conditions.mid(QStringLiteral(" AND ").size());
}

std::vector<QByteArray> idsOf(SQLiteDatabase& db, const QString& sql, const SQLValues& values) {
    std::vector<QByteArray> ids;
    db.query(sql, values, [&](const SQLiteDatabase::Row& row) {
        const QByteArrayView id = row.bytes(0);
        ids.emplace_back(id.data(), id.size());
        return 0;
    });
    return ids;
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

        // The copy's list order is that of the mail dates, so after: and before: bound where its
        // matches lie; with no other filter they are the search's answer, the row statement
        // checking the dates again.
        EmailSearchIndex::DateRange dates;
        if (searchIndex_->ordersByDate()) {
            if (filters.after) dates.after = millisecondsSince1970(*filters.after);
            if (filters.before) dates.before = millisecondsSince1970(*filters.before);
        }
        if (dates.any() && !filters.senderKey && !filters.status && !filters.hasReminder)
            return rowsOf(searchIndex_->matches(words, 0, wanted, dates).ids);

        // Filters that hold few emails (one sender, say) are the better start: their rows come
        // from their indexes, and each is tested against the copy. Whether they are few shows
        // by reading at most one row more than that. The bound grows with the copy: from the
        // words, a filter that holds a sixteenth of the emails has about 16 matches checked
        // for each one kept, and a check costs several rows read.
        const std::size_t startRows =
            filterStartRows_.value_or(std::max<std::size_t>(2048, searchIndex_->size() / 16));
        if (startRows > 0) {
            SQLValues values;
            const QString sql = filteredIdsSQL(filters, false, values) + QStringLiteral(" LIMIT ?");
            values.push_back(std::int64_t(startRows) + 1);
            const std::vector<QByteArray> candidates = idsOf(*db_, sql, values);
            if (candidates.size() <= startRows)
                return rowsOf(searchIndex_->matchesAmong(words, candidates, wanted));
        }

        // Else the copy's matches in ever larger batches, each narrowed to the emails that pass
        // the filters, until enough passed or the copy ends; then only those rows are read.
        std::vector<QByteArray> chosen;
        std::size_t from = 0;
        std::size_t batch = std::max<std::size_t>(wanted * 2, 256);
        while (chosen.size() < wanted) {
            const auto hits = searchIndex_->matches(words, from, batch, dates);
            if (!hits.ids.empty()) {
                SQLValues values{jsonList(hits.ids)};
                const QString sql = filteredIdsSQL(filters, true, values);
                const std::vector<QByteArray> passing = idsOf(*db_, sql, values);
                const QSet<QByteArray> passed(passing.begin(), passing.end());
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
