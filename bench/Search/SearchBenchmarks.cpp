// The search box as the application runs it: SearchQuery::parse on the caller's thread, then
// the organizer store's searchEmails for at most 200 emails on the store's own worker thread
// (Home's search step), over 50,000 emails (--emails=N) in a tenth as many companies, half of
// them with a note and a tenth of the notes in German, Greek or French. The database lies in
// --folder=DIR, else $TMPDIR, else /var/tmp. Each query runs beside the best known ways to do
// the same work over the same data, in the same run:
// - FoldedScanDirectly: the texts folded once beforehand and held in memory in list order;
//   one scan checks the filters and every word (substring of the title or the note, or of
//   the company's or a tag's name, these decided once per query), stops at 200 matches and
//   reads those rows with the store's row statement;
// - TrigramFloor: an FTS5 trigram index over the same folded texts in memory, its row ids in
//   list order. Words alone: its first 200 hits in that order. With filters, both ways
//   (filter_first): its hits in list order with the filters checked on each hit's rows and an
//   early stop at 200, or the filters' rows read through their indexes, put in list order by
//   their places, and each one's folded texts, read from the index's content table by row id,
//   tested for the words until 200 held them; or (filter_first:2) the filters' own index in
//   list order (one of status, has:reminder or the sender by list place, the dates a range of
//   places), each place's folded texts tested for the words, stopped at 200: the index walk an
//   index such as (status, mail_date) would give; the fastest of them is the floor;
// - FoldingStatement: the store's search statement, which folds every row through
//   vantel_fold() for every word, stepped directly;
// - LowerStatement: the same statement with SQLite's lower() in place of vantel_fold(), for
//   reference (it folds only A to Z, so it answers other rows for non-ASCII words).
// - SearchAfterAnotherConnectionsCommit: the first search after another connection (of
//   another process, say) committed an edit of one note, on the store's thread; the query 0
//   again on a copy of the file without the search log's triggers (without_log:1), where the
//   store reads its whole copy again;
// - TrigramFloorAfterAnotherConnectionsCommit: its floor, TrigramFloor's statement over the
//   same index kept in the file, which the other connection's commit updates with the note.
// The queries (argument 0): 1 word, 3 words, 8 words (all required, so few emails match and
// every email is looked at), then 1 word with each operator alone: from: (a sender's 100
// emails), is: (about 1,700), has:reminder (2,500), after: (one that holds most) and before:
// (about 2,500, the oldest), and 1 word with all of them together; then a rare word (in a dozen
// emails at any size), a word in no email, a common and a rare word, the rare word with is:
// and the word in no email with has:reminder. CopyMemory gives what the copy keeps resident.
// Stores are made once for each size and kept in $VANTEL_BENCH_STORES (/tmp/million-bench);
// each run works on a copy.
#include "../BenchFolder.h"
#include "Notes/Database/MigrationRunner.h"
#include "Notes/Database/Migrations.h"
#include "Notes/Database/WriteTransaction.h"
#include "Notes/NormalForms/SenderNormalizer.h"
#include "Notes/Organizer/EmailSearchCache.h"
#include "Notes/Organizer/EmailSearchIndex.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Support/Actor.h"
#include "Support/Allocator.h"
#include "Support/Uuid.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include <unistd.h>

namespace vantel {
namespace {

int emailCount = 50'000;
// --cache-from=N: the size from which searches go through the cache file (0: always, a
// size above the store's: the copy in memory); else the app's own.
std::optional<std::size_t> cacheFrom;

std::unique_ptr<OrganizerStore> configured(std::unique_ptr<OrganizerStore> store) {
    if (cacheFrom) store->setSearchCacheFrom(*cacheFrom);
    return store;
}
int threadCount = 5'000;
constexpr int tagCount = 20;
constexpr int senderCount = 500;
constexpr int limit = 200;

const char* const words[] = {"interview", "offer",   "invoice",  "meeting", "résumé",
                             "update",    "project", "schedule", "follow",  "question"};
const char* const foreignNotes[] = {
    "Notizen zur Straße in Zürich: das %1 kam über GRÜSSE an.",
    "Σημειώσεις για την ΟΔΟ Αθηνών: το %1 ήρθε νωρίς.",
    "Notes sur le café de l'Élysée : le %1 est arrivé tôt.",
};

// The texts as typed into the search box.
const char* const typed[] = {
    "offer",
    "offer interview company",
    "offer interview project company notes send call back",
    "from:Person40@Company40.com offer",
    "is:waiting offer",
    "has:reminder offer",
    "after:2024-01-01 offer",
    "before:2023-12-31 offer",
    "from:Person40@Company40.com is:waiting has:reminder after:2024-01-01 before:2026-06-30 offer",
    "quokka",
    "zyzzyva",
    "interview 4711",
    "is:waiting quokka",
    "has:reminder zyzzyva",
};
constexpr int queryCount = int(std::size(typed));

QString senderLine(int sender) {
    return QStringLiteral("Person %1 <person%1@company%1.com>").arg(sender);
}

class Corpus {
public:
    Corpus() : dir_(benchFolder() + QStringLiteral("/search-XXXXXX")) {
        path_ = dir_.filePath(QStringLiteral("vantel.sqlite"));
        // A store is made once for each size and schema and kept: at a million emails it takes
        // minutes. Each run works on a copy of it.
        const QString cache =
            qEnvironmentVariable("VANTEL_BENCH_STORES", QStringLiteral("/tmp/million-bench"));
        const QString kept = QStringLiteral("%1/search-%2-v%3-r2.sqlite")
                                 .arg(cache)
                                 .arg(emailCount)
                                 .arg(Migrations::latestVersion());
        const QString older = olderKept(cache);
        if (!QFileInfo::exists(kept) && !older.isEmpty()) {
            // A store of an older schema is brought forward by the migrations, as the app would.
            QFile::copy(older, path_);
            {
                SQLiteDatabase db(path_);
                MigrationRunner().migrate(db);
            }
            keep(kept);
        } else if (!QFileInfo::exists(kept)) {
            {
                SQLiteDatabase db(path_);
                MigrationRunner().migrate(db);
                fill(db);
            }
            store_ = std::make_unique<OrganizerStore>(path_);
            buildFileFloor();
            store_.reset();
            keep(kept);
        } else {
            QFile::copy(kept, path_);
        }
        // The search cache made once for the kept store, as a launch after the first finds it.
        const QString keptCache =
            EmailSearchCache::pathFor(kept) + QStringLiteral("-v%1").arg(EmailSearchCache::formatVersion());
        if (QFileInfo::exists(keptCache)) {
            QFile::copy(keptCache, EmailSearchCache::pathFor(path_));
        } else {
            OrganizerStore building(path_);
            building.setSearchCacheFrom(0);
            building.searchEmails(SearchQuery::parse(QStringLiteral("offer"), QTimeZone::utc()), 1);
            QFile::remove(keptCache + QStringLiteral(".part"));
            QFile::copy(EmailSearchCache::pathFor(path_), keptCache + QStringLiteral(".part"));
            QFile::rename(keptCache + QStringLiteral(".part"), keptCache);
        }
        buildFileFilters();
        store_ = configured(std::make_unique<OrganizerStore>(path_));
        buildFloor();
        readFolded();
    }
    OrganizerStore& store() { return *store_; }
    const QString& path() const { return path_; }

    // One email as the folded scan holds it.
    struct Email {
        QByteArray id;
        std::string title, note;  // folded
        int thread = -1;
        std::vector<int> tags;
        QString senderKey;
        QString status;
        bool reminder = false;
        std::int64_t date = 0;
    };
    std::vector<Email> emails;                       // in list order
    std::vector<std::string> threadNames, tagNames;  // folded

private:
    // The kept store of this size of the newest older schema, if any.
    static QString olderKept(const QString& cache) {
        for (int version = Migrations::latestVersion() - 1; version >= 16; --version) {
            const QString older =
                QStringLiteral("%1/search-%2-v%3-r2.sqlite").arg(cache).arg(emailCount).arg(version);
            if (QFileInfo::exists(older)) return older;
        }
        return {};
    }
    void keep(const QString& kept) {
        QDir().mkpath(QFileInfo(kept).path());
        QFile::remove(kept + QStringLiteral(".part"));
        {
            SQLiteDatabase db(path_);
            db.exec(QStringLiteral("VACUUM main INTO '") + kept + QStringLiteral(".part'"));
        }
        QFile::rename(kept + QStringLiteral(".part"), kept);
    }

    static void fill(SQLiteDatabase& db) {
        std::mt19937 random(11);
        QStringList senderKeys;
        for (int s = 0; s < senderCount; ++s)
            senderKeys << SenderNormalizer::normalize(senderLine(s))->senderKey;
        db.exec(QStringLiteral("BEGIN"));
        QStringList threads, tags;
        for (int t = 0; t < threadCount; ++t) {
            threads << newUUIDString();
            const QString name = t % 50 == 0 ? QStringLiteral("Müller & Söhne %1").arg(t)
                                             : QStringLiteral("Company %1").arg(t);
            db.run(QStringLiteral("INSERT INTO threads (id, name, company_key, created_at, updated_at) "
                                  "VALUES (?, ?, ?, 0, 0)"),
                   {threads.back(), name, QStringLiteral("company%1.com").arg(t)});
        }
        for (int t = 0; t < tagCount; ++t) {
            tags << newUUIDString();
            db.run(
                QStringLiteral(
                    "INSERT INTO tags (id, name, name_key, created_at, updated_at) VALUES (?, ?, ?, 0, 0)"),
                {tags.back(), QStringLiteral("Tag %1").arg(t), QStringLiteral("tag %1").arg(t)});
        }
        const auto word = [&] { return QString::fromUtf8(words[random() % 10]); };
        // Mail from 2023-11 to 2026-07.
        const std::int64_t start = 1'700'000'000'000;
        for (int e = 0; e < emailCount; ++e) {
            const QString id = newUUIDString();
            db.run(
                QStringLiteral(
                    "INSERT INTO email_references (id, account_key, message_id, identity_method, created_at, "
                    "updated_at) VALUES (?, 'acct', ?, 'rfc_message_id', 0, 0)"),
                {id, QStringLiteral("msg-%1@example.com").arg(e)});
            QString title = QStringLiteral("Re: %1 %2 and %3 #%4").arg(word(), word(), word()).arg(e);
            // A dozen emails at any size hold the rare word.
            if (e % std::max(emailCount / 12, 1) == 6) title += QStringLiteral(" quokka");
            db.run(
                QStringLiteral("INSERT INTO email_labels (email_reference_id, title, sender_key, mail_date, "
                               "updated_at) VALUES (?, ?, ?, ?, 0)"),
                {id, title, senderKeys[e % senderCount], start + std::int64_t(random() % 84'000'000) * 1000});
            db.run(
                QStringLiteral("INSERT INTO thread_items (email_reference_id, thread_id, source, added_at) "
                               "VALUES (?, ?, 'auto', 0)"),
                {id, threads[int(random() % threadCount)]});
            if (e % 2 == 0) {
                const QString note =
                    e % 20 == 0
                        ? QString::fromUtf8(foreignNotes[(e / 20) % 3]).arg(word())
                        : QStringLiteral("Notes on the %1\n\n- [ ] send the %2\n- [x] call back\nMore text.")
                              .arg(word(), word());
                db.run(QStringLiteral("INSERT INTO notes (id, email_reference_id, content, created_at, "
                                      "updated_at) VALUES (?, ?, ?, 0, 0)"),
                       {newUUIDString(), id, note});
            }
            if (e % 4 == 0)
                db.run(QStringLiteral(
                           "INSERT INTO email_tags (email_reference_id, tag_id, added_at) VALUES (?, ?, 0)"),
                       {id, tags[int(random() % tagCount)]});
            if (e % 10 == 0) {
                static const QString statuses[] = {QStringLiteral("open"), QStringLiteral("waiting"),
                                                   QStringLiteral("done")};
                db.run(
                    QStringLiteral("INSERT INTO email_status (email_reference_id, status, since, updated_at) "
                                   "VALUES (?, ?, 0, 0)"),
                    {id, statuses[(e / 10) % 3]});
            }
            if (e % 20 == 0)
                db.run(
                    QStringLiteral("INSERT INTO email_reminders (email_reference_id, remind_at, updated_at) "
                                   "VALUES (?, ?, 0)"),
                    {id, std::int64_t(1'800'000'000)});
        }
        db.exec(QStringLiteral("COMMIT"));
    }

    // The folded texts in an FTS5 trigram table whose row ids follow the list order, in the
    // file (for the floor after another connection's commit), with each email's row id.
    void buildFileFloor() {
        SQLiteDatabase& db = store_->database();
        db.exec(
            QStringLiteral("CREATE VIRTUAL TABLE main.floor_texts USING fts5(id UNINDEXED, title, note, "
                           "thread, tags, tokenize = 'trigram case_sensitive 1')"));
        db.exec(QStringLiteral(
            "INSERT INTO main.floor_texts (rowid, id, title, note, thread, tags) SELECT row_number() OVER "
            "(ORDER BY coalesce(l.mail_date, r.created_at) DESC, r.id DESC), r.id, "
            "vantel_fold(coalesce(l.title, '')), vantel_fold(coalesce(n.content, '')), vantel_fold(th.name), "
            "(SELECT group_concat(vantel_fold(tg.name), char(10)) FROM email_tags et JOIN tags tg ON tg.id = "
            "et.tag_id WHERE et.email_reference_id = r.id) FROM email_references r LEFT JOIN thread_items ti "
            "ON ti.email_reference_id = r.id LEFT JOIN threads th ON th.id = ti.thread_id LEFT JOIN "
            "email_labels l ON l.email_reference_id = r.id LEFT JOIN notes n ON n.email_reference_id = r.id "
            "WHERE r.identity_method = 'rfc_message_id'"));
        db.exec(
            QStringLiteral("CREATE TABLE main.floor_rows (id TEXT PRIMARY KEY, pos INTEGER NOT NULL) "
                           "WITHOUT ROWID"));
        db.exec(QStringLiteral("INSERT INTO main.floor_rows SELECT id, rowid FROM main.floor_texts"));
    }

    // Each email's filter values by its place in the list, with an index of each filter in list
    // order, in the file (made in each run's copy when its store lacks them).
    void buildFileFilters() {
        SQLiteDatabase db(path_);
        if (db.scalarInt(QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE name = 'floor_filters'")) ==
            1)
            return;
        db.exec(QStringLiteral("BEGIN"));
        db.exec(filtersSchema(QStringLiteral("main.floor_filters")));
        db.exec(QStringLiteral(
            "INSERT INTO main.floor_filters (pos, sender, status, reminder, date) SELECT f.pos, "
            "l.sender_key, "
            "es.status, er.email_reference_id IS NOT NULL, coalesce(l.mail_date, r.created_at) FROM "
            "main.floor_rows f JOIN email_references r ON r.id = f.id LEFT JOIN email_labels l ON "
            "l.email_reference_id = r.id LEFT JOIN email_status es ON es.email_reference_id = r.id LEFT JOIN "
            "email_reminders er ON er.email_reference_id = r.id"));
        db.exec(filtersIndexes(QStringLiteral("main."), QStringLiteral("floor_filters")));
        db.exec(QStringLiteral("COMMIT"));
    }
    static QString filtersSchema(const QString& table) {
        return QStringLiteral("CREATE TABLE ") + table +
               QStringLiteral(
                   " (pos INTEGER PRIMARY KEY, sender TEXT, status TEXT, reminder INTEGER NOT NULL, "
                   "date INTEGER)");
    }
    static QString filtersIndexes(const QString& schema, const QString& table) {
        QString sql;
        for (const char* columns : {"status, pos", "reminder, pos", "sender, pos", "date, pos"})
            sql += QStringLiteral("CREATE INDEX %1%2_%3 ON %2 (%4);")
                       .arg(schema, table, QString::fromLatin1(columns).section(QLatin1Char(','), 0, 0),
                            QString::fromLatin1(columns));
        return sql;
    }

    // The same in memory.
    void buildFloor() {
        SQLiteDatabase& db = store_->database();
        db.exec(QStringLiteral("ATTACH ':memory:' AS floor"));
        db.exec(
            QStringLiteral("CREATE VIRTUAL TABLE floor.texts USING fts5(id UNINDEXED, title, note, thread, "
                           "tags, tokenize = 'trigram case_sensitive 1')"));
        db.exec(
            QStringLiteral("INSERT INTO floor.texts (rowid, id, title, note, thread, tags) SELECT rowid, "
                           "id, title, note, thread, tags FROM main.floor_texts"));
        db.exec(QStringLiteral(
            "CREATE TABLE floor.rows (id TEXT PRIMARY KEY, pos INTEGER NOT NULL) WITHOUT ROWID"));
        db.exec(QStringLiteral("INSERT INTO floor.rows SELECT id, pos FROM main.floor_rows"));
        db.exec(filtersSchema(QStringLiteral("floor.filters")));
        db.exec(QStringLiteral("INSERT INTO floor.filters SELECT * FROM main.floor_filters"));
        db.exec(filtersIndexes(QStringLiteral("floor."), QStringLiteral("filters")));
    }

    static std::string fold(const std::optional<QString>& text) {
        const QByteArray utf8 = text.value_or(QString()).toUtf8();
        const QByteArray folded = EmailSearchIndex::fold(utf8.constData(), std::size_t(utf8.size()));
        return std::string(folded.constData(), std::size_t(folded.size()));
    }

    void readFolded() {
        SQLiteDatabase& db = store_->database();
        QHash<QString, int> threadSlots, tagSlots;
        db.query(QStringLiteral("SELECT id, name FROM threads"), {}, [&](const SQLiteDatabase::Row& row) {
            threadSlots.insert(*row.text(0), int(threadNames.size()));
            threadNames.push_back(fold(row.text(1)));
            return 0;
        });
        db.query(QStringLiteral("SELECT id, name FROM tags"), {}, [&](const SQLiteDatabase::Row& row) {
            tagSlots.insert(*row.text(0), int(tagNames.size()));
            tagNames.push_back(fold(row.text(1)));
            return 0;
        });
        QHash<QString, std::size_t> at;
        db.query(
            QStringLiteral("SELECT r.id, l.title, n.content, ti.thread_id, l.sender_key, es.status, "
                           "er.remind_at IS NOT NULL, coalesce(l.mail_date, r.created_at) FROM "
                           "email_references r") +
                OrganizerStore::emailJoins() +
                QStringLiteral("WHERE r.identity_method = 'rfc_message_id' ORDER BY coalesce(l.mail_date, "
                               "r.created_at) DESC, r.id DESC"),
            {}, [&](const SQLiteDatabase::Row& row) {
                Email email;
                email.id = row.text(0)->toUtf8();
                email.title = fold(row.text(1));
                email.note = fold(row.text(2));
                email.thread = threadSlots.value(row.text(3).value_or(QString()), -1);
                email.senderKey = row.text(4).value_or(QString());
                email.status = row.text(5).value_or(QString());
                email.reminder = row.int64(6).value_or(0) != 0;
                email.date = row.int64(7).value_or(0);
                at.insert(*row.text(0), emails.size());
                emails.push_back(std::move(email));
                return 0;
            });
        db.query(QStringLiteral("SELECT email_reference_id, tag_id FROM email_tags"), {},
                 [&](const SQLiteDatabase::Row& row) {
                     if (const auto found = at.constFind(*row.text(0)); found != at.constEnd())
                         emails[*found].tags.push_back(tagSlots.value(*row.text(1)));
                     return 0;
                 });
    }

    QTemporaryDir dir_;
    QString path_;
    std::unique_ptr<OrganizerStore> store_;
};

Corpus& corpus() {
    static Corpus instance;
    return instance;
}

const QTimeZone zone("Europe/Berlin");

SearchQuery queryOf(const benchmark::State& state) {
    return SearchQuery::parse(QString::fromUtf8(typed[state.range(0)]), zone);
}

void label(benchmark::State& state, std::size_t found, const char* suffix = "") {
    static const char* const names[] = {"1 word",
                                        "3 words",
                                        "8 words",
                                        "1 word and from:",
                                        "1 word and is:",
                                        "1 word and has:reminder",
                                        "1 word and after:",
                                        "1 word and before:",
                                        "1 word and all operators",
                                        "rare word",
                                        "word in no email",
                                        "common and rare word",
                                        "rare word and is:",
                                        "word in no email and has:reminder"};
    state.SetLabel(std::string(names[state.range(0)]) + suffix);
    state.counters["found"] = double(found);
}

// Steps a statement on the store's own connection and touches every column, as a caller
// reading the rows itself would; the number of rows.
std::size_t stepDirectly(sqlite3* handle, const QString& sql, const SQLValues& values) {
    sqlite3_stmt* statement = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(handle, utf8.constData(), -1, &statement, nullptr) != SQLITE_OK) std::abort();
    int position = 1;
    for (const SQLValue& value : values) {
        if (const auto* number = value.asInt()) {
            sqlite3_bind_int64(statement, position++, *number);
        } else {
            const QByteArray text = value.asText()->toUtf8();
            sqlite3_bind_text(statement, position++, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
    }
    std::size_t rows = 0;
    std::int64_t touched = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        ++rows;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            if (sqlite3_column_type(statement, column) == SQLITE_INTEGER)
                touched += sqlite3_column_int64(statement, column);
            else
                touched += sqlite3_column_bytes(statement, column);
        }
    }
    sqlite3_finalize(statement);
    benchmark::DoNotOptimize(touched);
    return rows;
}

const QString rowsHead = QStringLiteral("SELECT r.id, ") + OrganizerStore::emailColumns() +
                         QStringLiteral("FROM email_references r") + OrganizerStore::emailJoins();
const QString newest = QStringLiteral("ORDER BY coalesce(l.mail_date, r.created_at) DESC, r.id DESC");

// The filters of `query` as conditions on the row statement, with their values.
QString filterConditions(const SearchQuery& query, SQLValues& values) {
    return OrganizerStore::filterConditions(query, values);
}

bool filtered(const SearchQuery& query) {
    return query.senderKey || query.status || query.hasReminder || query.after || query.before;
}

// The ids of the emails that pass the filters of `query`, read through the filters' own
// indexes (the sender's, the status's, the mail dates'), in any order.
QString filteredIdsSQL(const SearchQuery& query, SQLValues& values) {
    QStringList tables;
    if (query.senderKey || query.after || query.before) tables << QStringLiteral("email_labels l");
    if (query.status) tables << QStringLiteral("email_status es");
    if (query.hasReminder) tables << QStringLiteral("email_reminders er");
    const QString first = tables.front().section(QLatin1Char(' '), 1) + QStringLiteral(".email_reference_id");
    QString sql = QStringLiteral("SELECT ") + first + QStringLiteral(" AS id FROM ") + tables.front();
    for (qsizetype i = 1; i < tables.size(); ++i)
        sql += QStringLiteral(" JOIN ") + tables[i] + QStringLiteral(" ON ") +
               tables[i].section(QLatin1Char(' '), 1) + QStringLiteral(".email_reference_id = ") + first;
    return sql + QStringLiteral(" WHERE 1") + filterConditions(query, values);
}

// The app: parse on this thread, the search on the store's worker, the answer back here.
void SearchAsTheAppRunsIt(benchmark::State& state) {
    const QString path = corpus().path();
    const QString text = QString::fromUtf8(typed[state.range(0)]);
    Actor<OrganizerStore> actor([path] { return configured(std::make_unique<OrganizerStore>(path)); });
    const auto search = [&] {
        const SearchQuery query = SearchQuery::parse(text, zone);
        auto found = actor.call([query](OrganizerStore& store) { return store.searchEmails(query, limit); });
        return found.result();
    };
    std::size_t found = search().size();  // reads the store's folded copy, as its first search does
    for (auto _ : state) found = search().size();
    label(state, found);
}

// The store's own call on this thread: what the worker hop adds to the app's time.
void SearchOnTheStoresThread(benchmark::State& state) {
    OrganizerStore& store = corpus().store();
    const QString text = QString::fromUtf8(typed[state.range(0)]);
    std::size_t found = store.searchEmails(SearchQuery::parse(text, zone), limit).size();
    for (auto _ : state) found = store.searchEmails(SearchQuery::parse(text, zone), limit).size();
    label(state, found);
}

void FoldedScanDirectly(benchmark::State& state) {
    Corpus& data = corpus();
    const SearchQuery query = queryOf(state);
    std::size_t found = 0;
    for (auto _ : state) {
        std::vector<std::string> folded;
        for (const QString& word : query.words) {
            const QByteArray utf8 = word.toUtf8();
            const QByteArray f = EmailSearchIndex::fold(utf8.constData(), std::size_t(utf8.size()));
            folded.emplace_back(f.constData(), std::size_t(f.size()));
        }
        // Which names hold each word, once per query.
        const auto holding = [&](const std::vector<std::string>& names) {
            std::vector<std::vector<char>> holds(folded.size(), std::vector<char>(names.size()));
            for (std::size_t w = 0; w < folded.size(); ++w)
                for (std::size_t n = 0; n < names.size(); ++n)
                    holds[w][n] = names[n].find(folded[w]) != std::string::npos;
            return holds;
        };
        const auto threadHolds = holding(data.threadNames);
        const auto tagHolds = holding(data.tagNames);
        const QString status = query.status ? rawValue(*query.status) : QString();
        const std::int64_t after = query.after ? millisecondsSince1970(*query.after) : 0;
        const std::int64_t before = query.before ? millisecondsSince1970(*query.before) : 0;
        QJsonArray ids;
        for (const Corpus::Email& email : data.emails) {
            if (query.senderKey && email.senderKey != *query.senderKey) continue;
            if (query.status && email.status != status) continue;
            if (query.hasReminder && !email.reminder) continue;
            if (query.after && email.date < after) continue;
            if (query.before && email.date >= before) continue;
            bool all = true;
            for (std::size_t w = 0; w < folded.size() && all; ++w) {
                all = email.title.find(folded[w]) != std::string::npos ||
                      email.note.find(folded[w]) != std::string::npos ||
                      (email.thread >= 0 && threadHolds[w][std::size_t(email.thread)]) ||
                      std::any_of(email.tags.begin(), email.tags.end(),
                                  [&](int tag) { return tagHolds[w][std::size_t(tag)] != 0; });
            }
            if (!all) continue;
            ids.append(QString::fromLatin1(email.id));
            if (ids.size() == limit) break;
        }
        const SQLValues values{QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact))};
        found = stepDirectly(
            data.store().database().handle(),
            rowsHead + QStringLiteral("WHERE r.id IN (SELECT value FROM json_each(?))\n") + newest, values);
    }
    label(state, found);
}

// The floor's statement over the index `table` (its row ids in `rows`, its filter values in
// `filters`), with its values. For a filtered search, `way` 1 starts from the filters' rows,
// each one's texts tested for the words; 2 walks one filter's index in list order, each
// place's texts tested for the words, to the 200th; 0 walks the index's hits in list order and
// checks each one's rows against the filters; the best of them is the floor.
QString floorSQL(const SearchQuery& query, const QString& table, const QString& rows, const QString& filters,
                 int way, SQLValues& values) {
    const bool filterFirst = way == 1;
    QByteArray match;
    for (const QString& word : query.words) {
        const QByteArray utf8 = word.toUtf8();
        if (!match.isEmpty()) match += ' ';
        match += '"' + EmailSearchIndex::fold(utf8.constData(), std::size_t(utf8.size())) + '"';
    }
    const QString matches =
        QStringLiteral("t.") + table.section(QLatin1Char('.'), -1) + QStringLiteral(" MATCH ?");
    QString sql;
    values.clear();
    const auto wordsInTexts = [&] {
        QString words;
        for (const QString& word : query.words) {
            const QByteArray utf8 = word.toUtf8();
            const QString folded =
                QString::fromUtf8(EmailSearchIndex::fold(utf8.constData(), std::size_t(utf8.size())));
            // c0 to c4: id, title, note, thread, tags.
            words += QStringLiteral(
                " AND (instr(t.c1, ?) OR instr(t.c2, ?) OR instr(coalesce(t.c3, ''), ?) OR "
                "instr(coalesce(t.c4, ''), ?))");
            for (int i = 0; i < 4; ++i) values.push_back(folded);
        }
        return words;
    };
    if (filtered(query) && way == 2) {
        // The filters in list order through their index (the dates as a range of places: the
        // list is in date order), each place's texts read by row id and tested, to the 200th.
        QString conditions;
        if (query.senderKey) {
            conditions += QStringLiteral(" AND f.sender = ?");
            values.push_back(*query.senderKey);
        }
        if (query.status) {
            conditions += QStringLiteral(" AND f.status = ?");
            values.push_back(rawValue(*query.status));
        }
        if (query.hasReminder) conditions += QStringLiteral(" AND f.reminder = 1");
        if (query.after) {
            conditions += QStringLiteral(
                              " AND f.pos <= (SELECT max(g.pos) FROM %1 g WHERE g.date = (SELECT "
                              "min(h.date) FROM %1 h WHERE h.date >= ?))")
                              .arg(filters);
            values.push_back(millisecondsSince1970(*query.after));
        }
        if (query.before) {
            conditions += QStringLiteral(
                              " AND f.pos >= (SELECT min(g.pos) FROM %1 g WHERE g.date = (SELECT "
                              "max(h.date) FROM %1 h WHERE h.date < ?))")
                              .arg(filters);
            values.push_back(millisecondsSince1970(*query.before));
        }
        sql = QStringLiteral("SELECT r.id, ") + OrganizerStore::emailColumns() + QStringLiteral("FROM ") +
              filters + QStringLiteral(" f CROSS JOIN ") + table +
              QStringLiteral("_content t ON t.id = f.pos CROSS JOIN email_references r ON r.id = t.c0") +
              OrganizerStore::emailJoins() + QStringLiteral("WHERE 1") + conditions;
        sql += wordsInTexts() + QStringLiteral("\nORDER BY f.pos LIMIT ?");
        values.push_back(std::int64_t(limit));
        return sql;
    }
    if (filtered(query) && filterFirst) {
        // The filters' ids as their places in the index, then, in list order (the IN list is
        // walked in order, so nothing is sorted), each one's folded texts read from the index's
        // own table of them (FTS5's content table: through the index each lookup would start
        // a query of its own) and tested for the words, until 200 held them.
        const QString ids = filteredIdsSQL(query, values);
        const QString words = wordsInTexts();
        sql = QStringLiteral("SELECT r.id, ") + OrganizerStore::emailColumns() + QStringLiteral("FROM ") +
              table + QStringLiteral("_content t CROSS JOIN email_references r ON r.id = t.c0") +
              OrganizerStore::emailJoins() + QStringLiteral("WHERE t.id IN (SELECT f.pos FROM (") + ids +
              QStringLiteral(") c CROSS JOIN ") + rows + QStringLiteral(" f ON f.id = c.id)") + words +
              QStringLiteral("\nORDER BY t.id LIMIT ?");
    } else if (filtered(query)) {
        // The index's hits in list order, each one's rows checked against the filters, until
        // 200 passed: the index is the outer loop (CROSS JOIN keeps it there).
        values.push_back(QString::fromUtf8(match));
        const QString conditions = filterConditions(query, values);
        sql = QStringLiteral("SELECT r.id, ") + OrganizerStore::emailColumns() + QStringLiteral("FROM ") +
              table + QStringLiteral(" t CROSS JOIN email_references r ON r.id = t.id") +
              OrganizerStore::emailJoins() + QStringLiteral("WHERE ") + matches +
              QStringLiteral(" AND r.identity_method = 'rfc_message_id'") + conditions +
              QStringLiteral("\nORDER BY t.rowid LIMIT ?");
    } else {
        values.push_back(QString::fromUtf8(match));
        sql = rowsHead + QStringLiteral("WHERE r.id IN (SELECT id FROM ") + table +
              QStringLiteral(" WHERE ") + table.section(QLatin1Char('.'), -1) +
              QStringLiteral(" MATCH ? ORDER BY rowid LIMIT ?)\n") + newest;
    }
    values.push_back(std::int64_t(limit));
    return sql;
}

void floorLabel(benchmark::State& state, std::size_t found) {
    if (!filtered(queryOf(state))) return label(state, found);
    static const char* const ways[] = {", list order", ", filter first", ", index walk in list order"};
    label(state, found, ways[state.range(1)]);
}

void TrigramFloor(benchmark::State& state) {
    Corpus& data = corpus();
    SQLValues values;
    const QString sql = floorSQL(queryOf(state), QStringLiteral("floor.texts"), QStringLiteral("floor.rows"),
                                 QStringLiteral("floor.filters"), int(state.range(1)), values);
    std::size_t found = 0;
    for (auto _ : state) found = stepDirectly(data.store().database().handle(), sql, values);
    floorLabel(state, found);
}

void FoldingStatement(benchmark::State& state) {
    Corpus& data = corpus();
    SQLValues values;
    const QString sql = OrganizerStore::searchSQL(queryOf(state), values, limit);
    std::size_t found = 0;
    for (auto _ : state) found = stepDirectly(data.store().database().handle(), sql, values);
    label(state, found);
}

void LowerStatement(benchmark::State& state) {
    Corpus& data = corpus();
    SQLValues values;
    QString sql = OrganizerStore::searchSQL(queryOf(state), values, limit);
    sql.replace(QStringLiteral("vantel_fold("), QStringLiteral("lower("));
    std::size_t found = 0;
    for (auto _ : state) found = stepDirectly(data.store().database().handle(), sql, values);
    label(state, found);
}

// Ids of notes to edit, each with its email's row in the file's index.
struct Edits {
    std::vector<std::int64_t> notes, floorRows;
    std::size_t turn = 0;
};

Edits editsOf(SQLiteDatabase& db) {
    Edits edits;
    db.query(
        QStringLiteral("SELECT n.rowid, t.rowid FROM (SELECT rowid, email_reference_id FROM notes ORDER BY "
                       "rowid LIMIT 1000) n JOIN floor_texts t ON t.id = n.email_reference_id"),
        {}, [&](const SQLiteDatabase::Row& row) {
            edits.notes.push_back(row.integer(0));
            edits.floorRows.push_back(row.integer(1));
            return 0;
        });
    return edits;
}

// One note edited on `other`, in its own durable transaction, and with `floor` its email's
// row of the file's index too.
void editNote(SQLiteDatabase& other, Edits& edits, bool floor) {
    const std::size_t at = edits.turn++ % edits.notes.size();
    writeTransaction(other, [&] {
        other.run(QStringLiteral("UPDATE notes SET content = content || ' offer' WHERE rowid = ?"),
                  {edits.notes[at]});
        if (floor)
            other.run(QStringLiteral("UPDATE floor_texts SET note = note || ' offer' WHERE rowid = ?"),
                      {edits.floorRows[at]});
    });
}

void SearchAfterAnotherConnectionsCommit(benchmark::State& state) {
    static QTemporaryDir copies(benchFolder() + QStringLiteral("/search-copies-XXXXXX"));
    QString path = corpus().path();
    const bool withoutLog = state.range(1) == 1;
    if (withoutLog) {
        path = copies.filePath(QStringLiteral("without-log.sqlite"));
        if (!QFileInfo::exists(path)) {
            corpus().store().database().exec(QStringLiteral("VACUUM main INTO '") + path +
                                             QStringLiteral("'"));
            SQLiteDatabase copy(path);
            const auto triggers = copy.query(
                QStringLiteral(
                    "SELECT name FROM sqlite_schema WHERE type = 'trigger' AND name LIKE 'search_log%'"),
                {}, [](const SQLiteDatabase::Row& row) { return *row.text(0); });
            for (const QString& name : triggers) copy.exec(QStringLiteral("DROP TRIGGER ") + name);
            copy.exec(QStringLiteral("DROP TABLE search_log"));
        }
    }
    const auto owned = configured(std::make_unique<OrganizerStore>(path));
    OrganizerStore& store = *owned;
    SQLiteDatabase other(path);
    Edits edits = editsOf(corpus().store().database());
    const SearchQuery query = queryOf(state);
    std::size_t found = store.searchEmails(query, limit).size();
    for (auto _ : state) {
        state.PauseTiming();
        editNote(other, edits, false);
        state.ResumeTiming();
        found = store.searchEmails(query, limit).size();
    }
    label(state, found);
    state.counters["readings"] = double(store.searchCopyReadings());
    if (withoutLog) state.SetLabel("1 word, whole copy read again");
}

void TrigramFloorAfterAnotherConnectionsCommit(benchmark::State& state) {
    SQLiteDatabase reader(corpus().path());
    SQLiteDatabase other(corpus().path());
    Edits edits = editsOf(reader);
    SQLValues values;
    const QString sql = floorSQL(queryOf(state), QStringLiteral("floor_texts"), QStringLiteral("floor_rows"),
                                 QStringLiteral("floor_filters"), int(state.range(1)), values);
    std::size_t found = stepDirectly(reader.handle(), sql, values);
    for (auto _ : state) {
        state.PauseTiming();
        editNote(other, edits, true);
        state.ResumeTiming();
        found = stepDirectly(reader.handle(), sql, values);
    }
    floorLabel(state, found);
}

double residentMiB() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// What a store's search copy, or its cache file, keeps resident: a store of its own opened and
// searched once, then every query run, each time with its page cache and the freed heap
// given back, as the app does when idle. cache_file: 1 when the searches went through the file.
void CopyMemory(benchmark::State& state) {
    const QString path = corpus().path();
    for (auto _ : state) {
        giveFreedMemoryBack();
        const double before = residentMiB();
        const auto owned = configured(std::make_unique<OrganizerStore>(path));
        OrganizerStore& store = *owned;
        store.searchEmails(SearchQuery::parse(QString::fromUtf8(typed[0]), zone), limit);
        store.database().releaseCache();
        store.releaseSearchCache();
        giveFreedMemoryBack();
        const double read = residentMiB();
        for (const char* text : typed)
            store.searchEmails(SearchQuery::parse(QString::fromUtf8(text), zone), limit);
        store.database().releaseCache();
        store.releaseSearchCache();
        giveFreedMemoryBack();
        state.counters["copy_MiB"] = read - before;
        state.counters["cache_file"] = store.searchesThroughCache() ? 1 : 0;
        state.counters["after_searches_MiB"] = residentMiB() - before;
    }
}

void queries(benchmark::internal::Benchmark* b) {
    b->DenseRange(0, queryCount - 1)->ArgName("query")->Unit(benchmark::kMillisecond);
}

// Each query; a filtered one both ways (argument 1: 0 in list order, 1 filter first).
void floorQueries(benchmark::internal::Benchmark* b) {
    b->ArgNames({"query", "filter_first"})->Unit(benchmark::kMillisecond);
    for (int query = 0; query < queryCount; ++query) {
        b->Args({query, 0});
        if (QString::fromUtf8(typed[query]).contains(QLatin1Char(':'))) {
            b->Args({query, 1});
            b->Args({query, 2});
        }
    }
}

void afterCommit(benchmark::internal::Benchmark* b) {
    b->ArgNames({"query", "without_log"})->Iterations(20)->Unit(benchmark::kMillisecond);
    for (int query = 0; query < queryCount; ++query) b->Args({query, 0});
    b->Args({0, 1});
}

BENCHMARK(CopyMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchAsTheAppRunsIt)->Apply(queries);
BENCHMARK(SearchOnTheStoresThread)->Apply(queries);
BENCHMARK(FoldedScanDirectly)->Apply(queries);
BENCHMARK(TrigramFloor)->Apply(floorQueries);
BENCHMARK(FoldingStatement)->Apply(queries)->Iterations(3);
BENCHMARK(LowerStatement)->Apply(queries)->Iterations(3);
BENCHMARK(SearchAfterAnotherConnectionsCommit)->Apply(afterCommit);
BENCHMARK(TrigramFloorAfterAnotherConnectionsCommit)->Apply(floorQueries)->Iterations(20);

}  // namespace
}  // namespace vantel

// With the allocator settings of the application's main.
int main(int argc, char** argv) {
    vantel::keepFreedMemoryForReuse();
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]).substr(0, 13) == "--cache-from=") {
            vantel::cacheFrom = std::size_t(std::atoll(argv[i] + 13));
            for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
            --argc;
            --i;
            continue;
        }
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]).substr(0, 9) == "--emails=") {
            vantel::emailCount = std::max(std::atoi(argv[i] + 9), 1000);
            vantel::threadCount = vantel::emailCount / 10;
            for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
            --argc;
            break;
        }
    if (!vantel::chooseBenchFolder(argc, argv)) return 1;
    benchmark::AddCustomContext("emails", std::to_string(vantel::emailCount));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
