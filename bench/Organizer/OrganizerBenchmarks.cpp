// The organizer store's email lists and searches on databases of 50,000 and 200,000 emails
// in company threads, each beside the best known way to do the same work in the same run:
// - SearchStore: a search as the app runs it, through the store's folded copy;
// - SearchFloor: an FTS5 trigram MATCH over the same texts folded beforehand, reading the
//   same columns of the same rows (the floor an index allows);
// - SearchToday: the statement that folds every row on every query, stepped directly;
// - SearchAfterWrite: a search right after a write on the store's connection, which the
//   copy takes in place;
// - SearchAfterNoteEdit: a search right after one note's text changed, once on the store's
//   connection (taken in place) and once saved through the note store on its own
//   connection, as the note window saves (another connection's commit, which SQLite's data
//   version tells of but not what it changed: the copy is read again).
// The words: "résumé" is in about a fifth of the titles, "zephyr" in one email of 10,000 (so
// in 4 times as many at 200,000 as at 50,000), "quokka" in the same 5 emails at every size
// (what a rare word costs apart from the rows it finds).
#include "Notes/Database/MigrationRunner.h"
#include "Notes/Organizer/EmailSearchIndex.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Notes/Stores/NoteStore.h"
#include "Support/Allocator.h"
#include "Support/Uuid.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>

namespace vantel {
namespace {

constexpr int threadCount = 5'000;
constexpr int tagCount = 20;

const char* const words[] = {"interview", "offer",   "invoice",  "meeting", "résumé",
                             "update",    "project", "schedule", "follow",  "question"};

class Corpus {
public:
    explicit Corpus(int emails) {
        path_ = dir_.filePath(QStringLiteral("vantel.sqlite"));
        {
            SQLiteDatabase db(path_);
            MigrationRunner().migrate(db);
            fill(db, emails);
        }
        store_ = std::make_unique<OrganizerStore>(path_);
        buildFloor();
    }
    OrganizerStore& store() { return *store_; }
    const QString& path() const { return path_; }

private:
    static void fill(SQLiteDatabase& db, int emailCount) {
        std::mt19937 random(7);
        db.exec(QStringLiteral("BEGIN"));
        QStringList threads, tags;
        for (int t = 0; t < threadCount; ++t) {
            threads << newUUIDString();
            db.run(QStringLiteral("INSERT INTO threads (id, name, company_key, created_at, updated_at) "
                                  "VALUES (?, ?, ?, 0, 0)"),
                   {threads.back(), QStringLiteral("Company %1").arg(t),
                    QStringLiteral("company%1.com").arg(t)});
        }
        for (int t = 0; t < tagCount; ++t) {
            tags << newUUIDString();
            db.run(
                QStringLiteral(
                    "INSERT INTO tags (id, name, name_key, created_at, updated_at) VALUES (?, ?, ?, 0, 0)"),
                {tags.back(), QStringLiteral("Tag %1").arg(t), QStringLiteral("tag %1").arg(t)});
        }
        for (int e = 0; e < emailCount; ++e) {
            const QString id = newUUIDString();
            const std::int64_t date = 1'600'000'000'000 + std::int64_t(random() % 100'000'000) * 1000;
            db.run(
                QStringLiteral(
                    "INSERT INTO email_references (id, account_key, message_id, identity_method, created_at, "
                    "updated_at) VALUES (?, 'acct', ?, 'rfc_message_id', 0, 0)"),
                {id, QStringLiteral("msg-%1@example.com").arg(e)});
            QString title =
                QStringLiteral("Re: %1 about %2 #%3")
                    .arg(QString::fromUtf8(words[random() % 10]), QString::fromUtf8(words[random() % 10]))
                    .arg(e);
            if (e % 10'000 == 5'000) title += QStringLiteral(" Zephyr");
            if (e % 10'000 == 7'000 && e < 50'000) title += QStringLiteral(" Quokka");
            db.run(
                QStringLiteral(
                    "INSERT INTO email_labels (email_reference_id, title, sender_key, mail_date, updated_at) "
                    "VALUES (?, ?, NULL, ?, 0)"),
                {id, title, date});
            db.run(QStringLiteral("INSERT INTO thread_items (email_reference_id, thread_id, source, "
                                  "added_at) VALUES (?, ?, "
                                  "'auto', 0)"),
                   {id, threads[int(random() % threadCount)]});
            if (e % 5 == 0)
                db.run(
                    QStringLiteral(
                        "INSERT INTO notes (id, email_reference_id, content, created_at, updated_at) VALUES "
                        "(?, ?, ?, 0, 0)"),
                    {newUUIDString(), id,
                     QStringLiteral("Notes on the %1\n\n- [ ] send the %2\n- [x] call back\nSome longer text "
                                    "follows here.")
                         .arg(QString::fromUtf8(words[random() % 10]),
                              QString::fromUtf8(words[random() % 10]))});
            if (e % 4 == 0)
                db.run(QStringLiteral(
                           "INSERT INTO email_tags (email_reference_id, tag_id, added_at) VALUES (?, ?, 0)"),
                       {id, tags[int(random() % tagCount)]});
            if (e % 10 == 0)
                db.run(QStringLiteral(
                           "INSERT INTO email_status (email_reference_id, status, since, updated_at) VALUES "
                           "(?, 'open', 0, 0)"),
                       {id});
        }
        db.exec(QStringLiteral("COMMIT"));
    }

    // The same texts, folded beforehand, in an FTS5 trigram table whose row ids follow the
    // list order, so the floor gets its newest matches without sorting.
    void buildFloor() {
        SQLiteDatabase& db = store_->database();
        db.exec(QStringLiteral("ATTACH ':memory:' AS floor"));
        db.exec(QStringLiteral(
            "CREATE VIRTUAL TABLE floor.texts USING fts5(id UNINDEXED, title, note, thread, tags, "
            "tokenize = 'trigram case_sensitive 1')"));
        db.exec(QStringLiteral(
            "INSERT INTO floor.texts (rowid, id, title, note, thread, tags) SELECT row_number() OVER "
            "(ORDER BY coalesce(l.mail_date, r.created_at) DESC, r.id DESC), r.id, "
            "vantel_fold(coalesce(l.title, '')), vantel_fold(coalesce(n.content, '')), vantel_fold(th.name), "
            "(SELECT group_concat(vantel_fold(tg.name), char(10)) FROM email_tags et JOIN tags tg ON tg.id = "
            "et.tag_id WHERE et.email_reference_id = r.id) FROM email_references r LEFT JOIN thread_items ti "
            "ON ti.email_reference_id = r.id LEFT JOIN threads th ON th.id = ti.thread_id LEFT JOIN "
            "email_labels l ON l.email_reference_id = r.id LEFT JOIN notes n ON n.email_reference_id = r.id "
            "WHERE r.identity_method = 'rfc_message_id'"));
    }

    QTemporaryDir dir_;
    QString path_;
    std::unique_ptr<OrganizerStore> store_;
};

Corpus& corpus(std::int64_t emails = 50'000) {
    static std::map<std::int64_t, std::unique_ptr<Corpus>> corpora;
    auto& slot = corpora[emails];
    if (!slot) slot = std::make_unique<Corpus>(int(emails));
    return *slot;
}

SearchQuery queryOf(const char* word) {
    SearchQuery query;
    query.words << QString::fromUtf8(word);
    return query;
}

const char* wordOf(const benchmark::State& state) {
    static const char* const words[] = {"résumé", "zephyr", "quokka"};
    return words[state.range(2)];
}

// Steps a statement on the store's own connection and touches every column, as a
// caller reading the rows itself would.
std::int64_t stepDirectly(sqlite3* handle, const QString& sql,
                          const std::function<void(sqlite3_stmt*)>& bind) {
    sqlite3_stmt* statement = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(handle, utf8.constData(), -1, &statement, nullptr) != SQLITE_OK) std::abort();
    bind(statement);
    std::int64_t touched = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            if (sqlite3_column_type(statement, column) == SQLITE_INTEGER)
                touched += sqlite3_column_int64(statement, column);
            else
                touched += sqlite3_column_bytes(statement, column);
        }
    }
    sqlite3_finalize(statement);
    return touched;
}

// Binds the values the store would bind, in order.
void bindAll(sqlite3_stmt* statement, const SQLValues& values) {
    int position = 1;
    for (const SQLValue& value : values) {
        if (const auto* number = value.asInt()) {
            sqlite3_bind_int64(statement, position++, *number);
        } else {
            const QByteArray text = value.asText()->toUtf8();
            sqlite3_bind_text(statement, position++, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
    }
}

void AllEmailsStore(benchmark::State& state) {
    auto& store = corpus().store();
    store.allEmails(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(store.allEmails(int(state.range(0))));
}

void AllEmailsDirect(benchmark::State& state) {
    auto& store = corpus().store();
    SQLValues values;
    const QString sql = OrganizerStore::searchSQL(SearchQuery{}, values, int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            stepDirectly(store.database().handle(), sql, [&](sqlite3_stmt* s) { bindAll(s, values); }));
}

void SearchStore(benchmark::State& state) {
    auto& store = corpus(state.range(0)).store();
    const SearchQuery query = queryOf(wordOf(state));
    const int limit = int(state.range(1));
    store.searchEmails(query, limit);  // reads the copy, as the first search after opening does
    for (auto _ : state) benchmark::DoNotOptimize(store.searchEmails(query, limit));
}

void SearchAfterWrite(benchmark::State& state) {
    auto& store = corpus(state.range(0)).store();
    const SearchQuery query = queryOf(wordOf(state));
    std::int64_t stamp = 0;
    for (auto _ : state) {
        store.database().run(QStringLiteral("UPDATE email_labels SET updated_at = ? WHERE rowid = 1"),
                             {++stamp});
        benchmark::DoNotOptimize(store.searchEmails(query, int(state.range(1))));
    }
}

// Arguments: emails, limit, word, 0 for the store's connection or 1 for the note store.
void SearchAfterNoteEdit(benchmark::State& state) {
    auto& corpus = vantel::corpus(state.range(0));
    auto& store = corpus.store();
    const SearchQuery query = queryOf(wordOf(state));
    const auto messageID = store.database().query(
        QStringLiteral(
            "SELECT r.message_id FROM notes n JOIN email_references r ON r.id = n.email_reference_id "
            "LIMIT 1"),
        {}, [](const SQLiteDatabase::Row& row) { return *row.text(0); });
    if (messageID.empty()) std::abort();
    const ResolvedIdentity identity{MessageIdentity::rfc(QStringLiteral("acct"), messageID.front()),
                                    std::nullopt};
    std::unique_ptr<NoteStore> notes;
    if (state.range(3) == 1) notes = std::make_unique<NoteStore>(corpus.path());
    store.searchEmails(query, int(state.range(1)));
    std::int64_t edit = 0;
    for (auto _ : state) {
        const QString text = QStringLiteral("Edited note %1 about the offer").arg(++edit);
        if (notes)
            notes->save(text, identity);
        else
            store.database().run(
                QStringLiteral("UPDATE notes SET content = ? WHERE email_reference_id = (SELECT id "
                               "FROM email_references WHERE message_id = ?)"),
                {text, messageID.front()});
        benchmark::DoNotOptimize(store.searchEmails(query, int(state.range(1))));
    }
}

void SearchFloor(benchmark::State& state) {
    auto& store = corpus(state.range(0)).store();
    const QString newest = QStringLiteral("ORDER BY coalesce(l.mail_date, r.created_at) DESC, r.id DESC");
    const QString sql = QStringLiteral("SELECT r.id, ") + OrganizerStore::emailColumns() +
                        QStringLiteral("FROM email_references r") + OrganizerStore::emailJoins() +
                        QStringLiteral(
                            "WHERE r.id IN (SELECT id FROM floor.texts WHERE texts MATCH ? ORDER BY "
                            "rowid LIMIT ?)\n") +
                        newest;
    const QByteArray phrase = QByteArray("\"") +
                              EmailSearchIndex::fold(wordOf(state), std::strlen(wordOf(state))) +
                              QByteArray("\"");
    const SQLValues values{QString::fromUtf8(phrase), state.range(1)};
    for (auto _ : state)
        benchmark::DoNotOptimize(
            stepDirectly(store.database().handle(), sql, [&](sqlite3_stmt* s) { bindAll(s, values); }));
}

void SearchToday(benchmark::State& state) {
    auto& store = corpus(state.range(0)).store();
    SQLValues values;
    const QString sql = OrganizerStore::searchSQL(queryOf(wordOf(state)), values, int(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            stepDirectly(store.database().handle(), sql, [&](sqlite3_stmt* s) { bindAll(s, values); }));
}

// Arguments: emails, limit, word (0 "résumé", 1 "zephyr", 2 "quokka").
void searchSizes(benchmark::internal::Benchmark* b) {
    b->ArgsProduct({{50'000, 200'000}, {200}, {0, 1, 2}})->Unit(benchmark::kMillisecond);
}

BENCHMARK(AllEmailsStore)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(AllEmailsDirect)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchStore)->Apply(searchSizes);
BENCHMARK(SearchStore)->Args({50'000, 5000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(SearchFloor)->Apply(searchSizes);
BENCHMARK(SearchAfterWrite)->Apply(searchSizes);
BENCHMARK(SearchAfterNoteEdit)
    ->Args({50'000, 200, 0, 0})
    ->Args({50'000, 200, 0, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SearchToday)->Apply(searchSizes)->Iterations(3);

}  // namespace
}  // namespace vantel

// With the allocator settings of the application's main.
int main(int argc, char** argv) {
    vantel::keepFreedMemoryForReuse();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
