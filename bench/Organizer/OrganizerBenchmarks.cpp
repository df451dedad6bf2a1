// The organizer store's email lists beside the same SQL stepped directly, on one database
// of 50,000 emails in 5,000 company threads: what the row mapping adds to the query.
#include "Notes/Chains/OrganizerStore.h"
#include "Notes/Database/MigrationRunner.h"
#include "Support/Uuid.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <memory>
#include <random>

namespace vantel {
namespace {

constexpr int emailCount = 50'000;
constexpr int threadCount = 5'000;
constexpr int tagCount = 20;

const char* const words[] = {"interview", "offer",   "invoice",  "meeting", "résumé",
                             "update",    "project", "schedule", "follow",  "question"};

class Corpus {
public:
    Corpus() {
        path_ = dir_.filePath(QStringLiteral("vantel.sqlite"));
        {
            SQLiteDatabase db(path_);
            MigrationRunner().migrate(db);
            fill(db);
        }
        store_ = std::make_unique<OrganizerStore>(path_);
    }
    OrganizerStore& store() { return *store_; }

private:
    static void fill(SQLiteDatabase& db) {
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
            const QString title =
                QStringLiteral("Re: %1 about %2 #%3")
                    .arg(QString::fromUtf8(words[random() % 10]), QString::fromUtf8(words[random() % 10]))
                    .arg(e);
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

    QTemporaryDir dir_;
    QString path_;
    std::unique_ptr<OrganizerStore> store_;
};

Corpus& corpus() {
    static Corpus instance;
    return instance;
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
    auto& store = corpus().store();
    SearchQuery query;
    query.words << QStringLiteral("résumé");
    for (auto _ : state) benchmark::DoNotOptimize(store.searchEmails(query, int(state.range(0))));
}

void SearchDirect(benchmark::State& state) {
    auto& store = corpus().store();
    SearchQuery query;
    query.words << QStringLiteral("résumé");
    SQLValues values;
    const QString sql = OrganizerStore::searchSQL(query, values, int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            stepDirectly(store.database().handle(), sql, [&](sqlite3_stmt* s) { bindAll(s, values); }));
}

BENCHMARK(AllEmailsStore)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(AllEmailsDirect)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchStore)->Arg(200)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchDirect)->Arg(200)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantel

BENCHMARK_MAIN();
