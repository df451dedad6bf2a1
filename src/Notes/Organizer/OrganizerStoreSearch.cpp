// Email searches with words, through the folded texts of EmailSearchIndex (a copy in memory)
// or EmailSearchCache (a file beside a large store): they pick the matching emails in list
// order (or, for filters that hold few emails, test the filters' rows), one statement with
// the search's filters and columns reads just those, and they are put in list order here. Either is read on a
// connection and thread of its own, and brought current from the search log when handed over.
#include "Notes/Organizer/EmailSearchCache.h"
#include "Notes/Organizer/EmailSearchIndex.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Notes/Organizer/SearchReading.h"

#include <QHash>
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

std::optional<std::vector<QByteArray>> OrganizerStore::matchesByTables(const SearchQuery& query,
                                                                       std::size_t wanted) {
    std::vector<QByteArray> words;
    for (const QString& word : query.words)
        if (QByteArray folded = searchFold(word).toUtf8(); !folded.isEmpty())
            words.push_back(std::move(folded));
    // An empty word is in every text.
    if (words.empty() || words.size() > 64) return std::nullopt;
    const std::uint64_t every =
        words.size() == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << words.size()) - 1;
    // Which of the words a text holds, folded as vantel_fold() folds it.
    const auto wordsIn = [&](QByteArrayView text) {
        const QByteArray folded = EmailSearchIndex::fold(text.data(), std::size_t(text.size()));
        std::uint64_t held = 0;
        for (std::size_t i = 0; i < words.size(); ++i)
            if (folded.contains(words[i])) held |= std::uint64_t(1) << i;
        return held;
    };
    // The words each email holds in its note, its thread's name or a tag's name; past this
    // many emails (a word of a large thread, say) the statement answers instead.
    constexpr qsizetype most = 100'000;
    QHash<QByteArray, std::uint64_t> held;
    const auto named = [&](const QString& names, const QString& emails) {
        std::vector<std::pair<QByteArray, std::uint64_t>> matching;
        db_->query(names, {}, [&](const SQLiteDatabase::Row& row) {
            if (const std::uint64_t in = wordsIn(row.bytes(1)))
                matching.emplace_back(row.bytes(0).toByteArray(), in);
            return 0;
        });
        for (const auto& [id, in] : matching) {
            db_->query(emails, {QString::fromUtf8(id)}, [&, in = in](const SQLiteDatabase::Row& row) {
                held[row.bytes(0).toByteArray()] |= in;
                return 0;
            });
            if (held.size() > most) return false;
        }
        return true;
    };
    if (!named(QStringLiteral("SELECT id, name FROM threads"),
               QStringLiteral("SELECT email_reference_id FROM thread_items WHERE thread_id = ?")) ||
        !named(QStringLiteral("SELECT id, name FROM tags"),
               QStringLiteral("SELECT email_reference_id FROM email_tags WHERE tag_id = ?")))
        return std::nullopt;
    bool many = false;
    db_->query(QStringLiteral("SELECT email_reference_id, content FROM notes"), {},
               [&](const SQLiteDatabase::Row& row) {
                   if (const std::uint64_t in = wordsIn(row.bytes(1))) held[row.bytes(0).toByteArray()] |= in;
                   many = many || held.size() > most;
                   return 0;
               });
    if (many) return std::nullopt;
    // Then every title: an email holds each word in one of its texts. One without a label has
    // only the others.
    std::vector<QByteArray> hits;
    QSet<QByteArray> labelled;
    db_->query(QStringLiteral("SELECT email_reference_id, title FROM email_labels"), {},
               [&](const SQLiteDatabase::Row& row) {
                   std::uint64_t in = wordsIn(row.bytes(1));
                   if (!held.isEmpty())
                       if (const auto other = held.constFind(row.bytes(0).toByteArray());
                           other != held.cend()) {
                           in |= *other;
                           labelled.insert(other.key());
                       }
                   if (in == every && qsizetype(hits.size()) <= most)
                       hits.push_back(row.bytes(0).toByteArray());
                   return 0;
               });
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        if (*it == every && !labelled.contains(it.key())) hits.push_back(it.key());
    if (qsizetype(hits.size()) > most) return std::nullopt;
    // The Message-ID emails among them that pass the filters, newest first.
    SearchQuery filters = query;
    filters.words.clear();
    SQLValues values{jsonList(hits)};
    const QString sql =
        QStringLiteral(
            "SELECT r.id, iif(typeof(coalesce(l.mail_date, r.created_at)) = 'integer', coalesce(l.mail_date, "
            "r.created_at), NULL) FROM email_references r") +
        emailJoins() +
        QStringLiteral(
            "WHERE r.identity_method = 'rfc_message_id' AND r.id IN (SELECT value FROM json_each(?))") +
        filterConditions(filters, values, false);
    struct Keyed {
        std::int64_t key;
        QByteArray id;
    };
    std::vector<Keyed> passing;
    bool keyed = true;
    db_->query(sql, values, [&](const SQLiteDatabase::Row& row) {
        keyed = keyed && !row.isNull(1);
        passing.push_back(Keyed{row.integer(1), row.bytes(0).toByteArray()});
        return 0;
    });
    // A key of another type sorts as SQLite sorts mixed types: the statement orders those.
    if (!keyed) return std::nullopt;
    std::sort(passing.begin(), passing.end(),
              [](const Keyed& a, const Keyed& b) { return a.key != b.key ? a.key > b.key : a.id > b.id; });
    passing.erase(std::unique(passing.begin(), passing.end(),
                              [](const Keyed& a, const Keyed& b) { return a.id == b.id; }),
                  passing.end());
    if (passing.size() > wanted) passing.resize(wanted);
    std::vector<QByteArray> chosen;
    chosen.reserve(passing.size());
    for (Keyed& email : passing) chosen.push_back(std::move(email.id));
    return chosen;
}

std::optional<std::vector<ThreadItem>> OrganizerStore::searchNewestFirst(const SearchQuery& query,
                                                                         int limit) {
    return wrap([&]() -> std::optional<std::vector<ThreadItem>> {
        if (!hasIndexes(
                {QStringLiteral("ix_email_labels_newest"), QStringLiteral("ix_email_undated_created")}))
            return std::nullopt;
        const std::size_t wanted = std::size_t(std::max(limit, 1));
        SearchQuery filters = query;
        filters.words.clear();
        // Which of a step's emails pass: the statement's own conditions, on those rows only.
        SQLValues testValues{QString()};
        const QString test =
            QStringLiteral("SELECT r.id FROM email_references r") + emailJoins() +
            QStringLiteral(
                "WHERE r.identity_method = 'rfc_message_id' AND r.id IN (SELECT value FROM json_each(?))") +
            wordConditions(query, testValues, true) + filterConditions(filters, testValues, false);
        // The list order: the key (mail date, else creation time) descending, then the id's text.
        struct Keyed {
            std::int64_t key;
            QByteArray id;
        };
        const auto before = [](const Keyed& a, const Keyed& b) {
            return a.key != b.key ? a.key > b.key : a.id > b.id;
        };
        // The emails dated by their labels and those dated by their creation, each walked down
        // its index below the cursor; the undated only above `floor`, the last dated one read
        // when there were as many as asked, so they never walk the dated emails' references.
        const auto walk = [&](bool dated, const std::optional<Keyed>& cursor,
                              const std::optional<Keyed>& floor, std::size_t count, bool& odd) {
            const QString key = dated ? QStringLiteral("mail_date") : QStringLiteral("created_at");
            const QString id = QStringLiteral("email_reference_id");
            QString sql =
                dated ? QStringLiteral(
                            "SELECT email_reference_id, mail_date, typeof(mail_date) = 'integer' FROM "
                            "email_labels INDEXED BY ix_email_labels_newest WHERE mail_date IS NOT NULL")
                      : QStringLiteral(
                            "SELECT email_reference_id, created_at, typeof(created_at) = 'integer' "
                            "FROM email_undated INDEXED BY ix_email_undated_created WHERE true");
            SQLValues values{std::int64_t(count)};
            for (const auto& [bound, comparison] : {std::pair{&cursor, "<"}, std::pair{&floor, ">"}}) {
                if (!*bound) continue;
                sql += QStringLiteral(" AND (%1, %2) %3 (?%4, ?%5)")
                           .arg(key, id, QLatin1String(comparison))
                           .arg(values.size() + 1)
                           .arg(values.size() + 2);
                values.push_back((*bound)->key);
                values.push_back(QString::fromUtf8((*bound)->id));
            }
            sql += QStringLiteral(" ORDER BY %1 DESC, %2 DESC LIMIT ?1").arg(key, id);
            std::vector<Keyed> rows;
            db_->query(sql, values, [&](const SQLiteDatabase::Row& row) {
                odd = odd || row.integer(2) == 0;
                rows.push_back(Keyed{row.integer(1), row.bytes(0).toByteArray()});
                return 0;
            });
            return rows;
        };
        std::vector<QByteArray> chosen;
        std::optional<Keyed> cursor;
        std::size_t walked = 0;
        std::size_t step = std::max<std::size_t>(searchWalkStep, 1);
        // One snapshot for every step: a commit meanwhile moves no email past the cursor.
        db_->exec(QStringLiteral("BEGIN"));
        try {
            bool ended = false;
            while (!ended && chosen.size() < wanted) {
                if (walked >= searchWalkEmails_) {
                    // Rare matches: each table of texts read once instead, in the same snapshot.
                    std::optional<std::vector<QByteArray>> found = matchesByTables(query, wanted);
                    if (!found) {
                        db_->exec(QStringLiteral("COMMIT"));
                        return std::nullopt;
                    }
                    chosen = std::move(*found);
                    break;
                }
                bool odd = false;
                std::vector<Keyed> emails = walk(true, cursor, std::nullopt, step, odd);
                const bool datedFull = emails.size() == step;
                std::vector<Keyed> undated =
                    walk(false, cursor, datedFull ? std::optional(emails.back()) : std::nullopt, step, odd);
                // A key of another type sorts as SQLite sorts mixed types: the statement orders those.
                if (odd) {
                    db_->exec(QStringLiteral("COMMIT"));
                    return std::nullopt;
                }
                const bool undatedFull = undated.size() == step;
                emails.insert(emails.end(), std::make_move_iterator(undated.begin()),
                              std::make_move_iterator(undated.end()));
                std::sort(emails.begin(), emails.end(), before);
                // The first `step` of both walks are the first of all below the cursor.
                ended = !datedFull && !undatedFull && emails.size() <= step;
                if (emails.size() > step) emails.resize(step);
                if (emails.empty()) break;
                cursor = emails.back();
                walked += emails.size();
                std::vector<QByteArray> ids;
                ids.reserve(emails.size());
                for (const Keyed& email : emails) ids.push_back(email.id);
                testValues.front() = jsonList(ids);
                const std::vector<QByteArray> passing = idsOf(*db_, test, testValues);
                const QSet<QByteArray> passed(passing.begin(), passing.end());
                for (const Keyed& email : emails)
                    if (chosen.size() < wanted && passed.contains(email.id)) chosen.push_back(email.id);
                step = std::min<std::size_t>(step * 2, 4096);
            }
            std::vector<ThreadItem> items;
            if (!chosen.empty()) {
                QHash<QByteArray, std::size_t> place;
                for (std::size_t i = 0; i < chosen.size(); ++i) place.insert(chosen[i], i);
                std::vector<std::optional<ThreadItem>> read(chosen.size());
                SQLValues values;
                const QString sql = chosenEmailsSQL(filters, values, false);
                values.front() = jsonList(chosen);
                db_->query(sql, values, [&](const SQLiteDatabase::Row& row) {
                    if (const auto at = place.constFind(row.bytes(0).toByteArray()); at != place.cend())
                        read[*at] = threadItem(row);
                    return 0;
                });
                // Handed out oldest first, as the statement's rows are.
                for (auto it = read.rbegin(); it != read.rend(); ++it)
                    if (*it) items.push_back(std::move(**it));
            }
            db_->exec(QStringLiteral("COMMIT"));
            return std::optional(std::move(items));
        } catch (...) {
            try {
                db_->exec(QStringLiteral("ROLLBACK"));
            } catch (const SQLiteError&) {
            }
            throw;
        }
    });
}

}  // namespace vantel
