// Email searches with words, through the folded texts of EmailSearchIndex (a copy in memory)
// or EmailSearchCache (a file beside a large store): they pick the matching emails in list
// order (or, for filters that hold few emails, test the filters' rows), one statement with
// the search's filters and columns reads just those, and they are put in list order here. Either is read on a
// connection and thread of its own, and brought current from the search log when handed over.
#include "Notes/Organizer/EmailSearchCache.h"
#include "Notes/Organizer/EmailSearchIndex.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Notes/Organizer/SearchReading.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>

#include <sqlite3.h>

namespace vantel {

namespace {

QString jsonList(const std::vector<QByteArray>& ids) {
    // Reference ids are UUIDs: printable ASCII that needs no escape is written as it is.
    const auto plain = [](const QByteArray& id) {
        return std::all_of(id.begin(), id.end(),
                           [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; });
    };
    if (std::all_of(ids.begin(), ids.end(), plain)) {
        QString list;
        list.reserve(qsizetype(ids.size()) * 39 + 2);
        list += u'[';
        for (const QByteArray& id : ids) {
            if (list.size() > 1) list += u',';
            list += u'"';
            list += QLatin1StringView(id);
            list += u'"';
        }
        list += u']';
        return list;
    }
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
    QString conditions =
        among ? QStringLiteral(" AND ") + first + QStringLiteral(" IN (SELECT value FROM json_each(?))")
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

std::size_t OrganizerStore::searchCopyReadings() const {
    return searchIndex_ ? searchIndex_->readings() : 0;
}

bool OrganizerStore::searchesThroughCache() const {
    return dynamic_cast<const EmailSearchCache*>(searchIndex_.get()) != nullptr;
}

void OrganizerStore::releaseSearchCache() {
    if (searchIndex_) searchIndex_->releaseMemory();
}

void OrganizerStore::prepareSearch() {
    if (searchIndex_ || searchReading_) return;
    auto reading = std::make_unique<SearchReading>();
    reading->endReads = endReads_;
    SearchReading* shared = reading.get();
    reading->thread = std::thread([shared, path = path_, cacheFrom = searchCacheFrom_,
                                   fromStore = searchFromStoreFrom_, pause = searchReadPause_] {
        struct Ended {
            SearchReading* reading;
            ~Ended() {
                reading->state = SearchReading::ended;
                reading->state.notify_all();
            }
        } ended{shared};
        try {
            SQLiteDatabase db(path);
            // A quit, or the store closing, ends the reading within a thousand steps.
            sqlite3_progress_handler(
                db.handle(), 1000,
                [](void* context) -> int {
                    return static_cast<const SearchReading*>(context)->stopped() ? 1 : 0;
                },
                shared);
            // Only whether there are as many as either bound matters: counted to the larger, not
            // through a whole large table.
            const std::int64_t emails =
                db.scalarInt(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM email_references WHERE "
                                            "identity_method = 'rfc_message_id' LIMIT ?)"),
                             {std::int64_t(std::min<std::size_t>(std::max(cacheFrom, fromStore),
                                                                 std::numeric_limits<std::int64_t>::max()))})
                    .value_or(0);
            std::unique_ptr<EmailSearchSource> read;
            // A build of a large store takes long: searches meanwhile answer from the store.
            const auto building = [shared, large = std::size_t(emails) >= fromStore] {
                if (!large) return;
                shared->state = SearchReading::building;
                shared->state.notify_all();
            };
            if (std::size_t(emails) >= cacheFrom)
                read = EmailSearchCache::openOrBuild(
                    EmailSearchCache::pathFor(path), db, [shared] { return shared->stopped(); }, building);
            if (!read) {
                // Small enough for memory: the file would only hold the texts twice.
                EmailSearchCache::remove(path);
                auto copy = std::make_unique<EmailSearchIndex>();
                copy->readApart(db);
                read = std::move(copy);
            }
            sqlite3_progress_handler(db.handle(), 0, nullptr, nullptr);
            if (pause) pause();
            shared->read = std::move(read);
        } catch (...) {
            shared->failure = std::current_exception();
        }
    });
    searchReading_ = std::move(reading);
}

void OrganizerStore::prepareSearchWhenCached() {
    if (searchIndex_ || searchReading_) return;
    if (EmailSearchCache::whole(EmailSearchCache::pathFor(path_))) prepareSearch();
}

bool OrganizerStore::buildingSearchCache() {
    if (searchIndex_) return false;
    prepareSearch();
    // Opening a cache or reading a copy is waited for; a build is not.
    searchReading_->state.wait(SearchReading::reading);
    return searchReading_->state == SearchReading::building;
}

void OrganizerStore::takeSearchReading() {
    if (searchIndex_) return;
    prepareSearch();
    SearchReading& reading = *searchReading_;
    reading.thread.join();
    auto read = std::move(reading.read);
    const std::exception_ptr failure = reading.failure;
    searchReading_.reset();
    // A failed reading is tried again at the next search.
    if (failure) std::rethrow_exception(failure);
    searchIndex_ = std::move(read);
}

void OrganizerStore::stopSearchReading() {
    if (!searchReading_) return;
    searchReading_->stop = true;
    searchReading_->thread.join();
    searchReading_.reset();
}

std::vector<ThreadItem> OrganizerStore::searchThroughIndex(const SearchQuery& query, int limit) {
    return wrap([&] {
        takeSearchReading();
        searchIndex_->refresh(*db_);
        if (const auto* cache = dynamic_cast<const EmailSearchCache*>(searchIndex_.get());
            cache && !cache->usable()) {
            // A date the cache cannot keep in list order: the copy, read here.
            searchIndex_.reset();
            auto copy = std::make_unique<EmailSearchIndex>();
            copy->refresh(*db_);
            searchIndex_ = std::move(copy);
        }
        std::vector<QByteArray> words;
        for (const QString& word : query.words) words.push_back(searchFold(word).toUtf8());
        SearchQuery filters = query;
        filters.words.clear();
        const std::size_t wanted = std::size_t(std::max(limit, 1));
        const auto rowsOf = [&](const std::vector<QByteArray>& ids) {
            std::vector<ThreadItem> items;
            if (ids.empty()) return items;
            // The newest `wanted` rows in list order (newest mail first, ties by id, descending),
            // as a LIMIT would keep, handed out oldest first. Sorted here: the statement's sorter
            // would carry every column of each row, note texts and all.
            SQLValues values;
            const QString sql = chosenEmailsSQL(filters, values, false);
            values.front() = jsonList(ids);
            struct Read {
                std::int64_t key;
                QByteArray id;
                std::optional<ThreadItem> item;
            };
            std::vector<Read> read;
            read.reserve(ids.size());
            bool keyed = true;
            db_->query(sql, values, [&](const SQLiteDatabase::Row& row) {
                const std::optional<std::int64_t> key = row.int64(13);
                keyed = keyed && key;
                read.push_back({key.value_or(0), row.bytes(0).toByteArray(), threadItem(row)});
                return 0;
            });
            if (keyed) {
                std::sort(read.begin(), read.end(), [](const Read& a, const Read& b) {
                    return a.key != b.key ? a.key > b.key : b.id < a.id;
                });
            } else {
                // A key of another type (a store's odd date) sorts as SQLite sorts mixed types.
                read.clear();
                SQLValues ordered;
                const QString inOrder = chosenEmailsSQL(filters, ordered, true);
                ordered.front() = values.front();
                db_->query(inOrder, ordered, [&](const SQLiteDatabase::Row& row) {
                    read.push_back({0, {}, threadItem(row)});
                    return 0;
                });
            }
            if (read.size() > wanted) read.resize(wanted);
            items.reserve(read.size());
            for (auto it = read.rbegin(); it != read.rend(); ++it)
                if (it->item) items.push_back(std::move(*it->item));
            return items;
        };
        if (filters.isEmpty()) return rowsOf(searchIndex_->matches(words, 0, wanted).ids);

        // The copy's list order is that of the mail dates, so after: and before: bound where its
        // matches lie; with no other filter they are the search's answer, the row statement
        // checking the dates again.
        EmailSearchSource::DateRange dates;
        if (searchIndex_->ordersByDate()) {
            if (filters.after) dates.after = millisecondsSince1970(*filters.after);
            if (filters.before) dates.before = millisecondsSince1970(*filters.before);
        }
        if (dates.any() && !filters.senderKey && !filters.status && !filters.hasReminder)
            return rowsOf(searchIndex_->matches(words, 0, wanted, dates).ids);

        // Filters that hold few emails (one sender, say) are the better start: their ids come
        // from their indexes, and each is tested against the copy. Whether they hold at most
        // `bound` shows by reading at most one id more.
        const std::size_t startRows = filterStartRows_.value_or(std::numeric_limits<std::size_t>::max());
        const auto fromFilters = [&](std::size_t bound) -> std::optional<std::vector<QByteArray>> {
            SQLValues values;
            const QString sql = filteredIdsSQL(filters, false, values) + QStringLiteral(" LIMIT ?");
            values.push_back(std::int64_t(bound) + 1);
            const std::vector<QByteArray> candidates = idsOf(*db_, sql, values);
            if (candidates.size() > bound) return std::nullopt;
            return searchIndex_->matchesAmong(words, candidates, wanted);
        };
        std::vector<QByteArray> chosen;
        const auto keepPassing = [&](const std::vector<QByteArray>& hits) {
            if (hits.empty()) return;
            SQLValues values{jsonList(hits)};
            const QString sql = filteredIdsSQL(filters, true, values);
            const std::vector<QByteArray> passing = idsOf(*db_, sql, values);
            const QSet<QByteArray> passed(passing.begin(), passing.end());
            for (const QByteArray& id : hits)
                if (chosen.size() < wanted && passed.contains(id)) chosen.push_back(id);
        };
        // Common words: about wanted × size / rows of their matches are checked against the
        // filters, each costing a few times a filter row read, so the filters' rows are the
        // better start up to near the square root of 600 × size.
        const auto balance = std::size_t(std::sqrt(600.0 * double(searchIndex_->size())));
        // The cache tests a filter's emails one by one in its file, where a rare word's few hits
        // come at once: a word with at most a handful of hits leads. Else the filters' rows,
        // which the cache reads in list order only until enough hold the words.
        const bool throughCache = searchesThroughCache();
        if (startRows > 0 && throughCache) {
            const auto rare = searchIndex_->matches(words, 0, 16, dates);
            if (rare.exhausted) {
                keepPassing(rare.ids);
                return rowsOf(chosen);
            }
            // A sender, a status or a reminder: the emails that pass newest first (through the
            // sender's, else the status's), until enough hold the words.
            EmailSearchSource::Filters kept;
            if (filters.senderKey) kept.sender = filters.senderKey->toUtf8();
            if (filters.status) kept.status = rawValue(*filters.status).toUtf8();
            kept.reminder = filters.hasReminder;
            if (kept.any())
                if (const auto walked = searchIndex_->matchesWhere(words, kept, wanted, dates))
                    return rowsOf(walked->ids);
            if (const auto few = fromFilters(std::min(startRows, std::max<std::size_t>(2048, balance))))
                return rowsOf(*few);
        }
        if (startRows > 0 && !throughCache)
            if (const auto few = fromFilters(std::min<std::size_t>(startRows, 256))) return rowsOf(*few);

        // Then the words alone, in one batch: when they are rare that is all their matches, and
        // the filters are checked on those few rows.
        std::size_t batch = std::max<std::size_t>(wanted * 2, 256);
        auto hits = searchIndex_->matches(words, 0, batch, dates);
        keepPassing(hits.ids);
        if (hits.exhausted || chosen.size() >= wanted) return rowsOf(chosen);

        if (startRows > 256 && !throughCache)
            if (const auto few = fromFilters(std::min(startRows, std::max<std::size_t>(2048, balance))))
                return rowsOf(*few);

        // Else the copy's matches in further batches, each narrowed to the emails that pass the
        // filters, until enough passed or the copy ends; a batch is sized by the share that
        // passed so far, so about one more batch is enough.
        std::size_t checked = hits.ids.size();
        while (chosen.size() < wanted && !hits.exhausted) {
            const std::size_t missing = wanted - chosen.size();
            batch = chosen.empty() ? batch * 4
                                   : std::max<std::size_t>(256, missing * checked / chosen.size() * 5 / 4);
            hits = searchIndex_->matches(words, hits.next, batch, dates);
            checked += hits.ids.size();
            keepPassing(hits.ids);
        }
        return rowsOf(chosen);
    });
}

}  // namespace vantel
