// Home's one refresh as the application runs it (the organizer store on its own worker
// thread, every call a hop there and back) over 50,000 emails in 5,000 companies and
// 2,000 tracker items, with nothing selected and with a company, a list, a tag, a smart
// list, a saved view and a search selected; beside the same store calls (and the same
// in-memory matching of the smart list and the saved view) made directly in one run on
// one thread, and, with nothing selected, beside the floor: the same reads as the best
// SQL for each (covering indexes, lists driven from the small tables, an early stop at the
// limit), stepped on one raw connection with a 64 MiB page cache and the file mapped.
#include "../AwaitTask.h"
#include "Home/Model/HomeModel.h"
#include "Home/Model/SavedViewItems.h"
#include "Notes/Chains/OrganizerStore.h"
#include "Notes/Database/MigrationRunner.h"
#include "Support/Allocator.h"
#include "Support/Uuid.h"

#include "Appearance/Announcements/Announcer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <random>

#include <sqlite3.h>

namespace vantel {
namespace {

constexpr int threadCount = 5'000;
constexpr int emailCount = 50'000;
constexpr int itemCount = 2'000;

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
        tag = store_->createTag(QStringLiteral("Hot"), std::nullopt).id;
        list = store_->createChain(QStringLiteral("Later"), std::nullopt).id;
        SavedViewDefinition hot;
        hot.text = QStringLiteral("round 1");
        hot.tagIDs = {tag};
        view = store_->createSavedView(QStringLiteral("Hot rounds"), hot).id;
        SQLiteDatabase db(path_);
        db.exec(QStringLiteral("BEGIN"));
        for (int e = 0; e < emailCount; e += 10)
            db.run(QStringLiteral(
                       "INSERT INTO email_tags (email_reference_id, tag_id, added_at) VALUES (?, ?, 0)"),
                   {emails_[e], uuidString(tag)});
        for (int e = 0; e < 200; ++e)
            db.run(
                QStringLiteral("INSERT INTO chain_items (chain_id, email_reference_id, added_at, sort_key) "
                               "VALUES (?, ?, 0, ?)"),
                {uuidString(list), emails_[e * 7], std::int64_t(e)});
        db.exec(QStringLiteral("COMMIT"));
        company = store_->threads().front().id;
    }
    OrganizerStore& store() { return *store_; }
    const QString& path() const { return path_; }

    QUuid tag, list, view, company;

private:
    void fill(SQLiteDatabase& db) {
        std::mt19937 random(7);
        db.exec(QStringLiteral("BEGIN"));
        QStringList threads, items;
        for (int t = 0; t < threadCount; ++t) {
            threads << newUUIDString();
            db.run(
                QStringLiteral("INSERT INTO threads (id, name, company_key, domain, created_at, updated_at) "
                               "VALUES (?, ?, ?, ?, 0, 0)"),
                {threads.back(), QStringLiteral("Company %1").arg(t), QStringLiteral("company%1.com").arg(t),
                 QStringLiteral("company%1.com").arg(t)});
        }
        for (int i = 0; i < itemCount; ++i) {
            items << newUUIDString();
            db.run(QStringLiteral(
                       "INSERT INTO applications (id, company_key, company_name, role, role_key, stage, "
                       "created_at, updated_at) VALUES (?, ?, ?, 'Engineer', 'engineer', 'applied', 0, ?)"),
                   {items.back(), QStringLiteral("company%1.com").arg(i), QStringLiteral("Company %1").arg(i),
                    std::int64_t(i)});
        }
        for (int e = 0; e < emailCount; ++e) {
            emails_ << newUUIDString();
            const std::int64_t date = 1'700'000'000'000 + std::int64_t(random() % 10'000'000) * 1000;
            db.run(
                QStringLiteral("INSERT INTO email_references (id, account_key, message_id, identity_method, "
                               "created_at, updated_at) VALUES (?, 'acct', ?, 'rfc_message_id', 0, 0)"),
                {emails_.back(), QStringLiteral("mail-%1@example.com").arg(e)});
            db.run(
                QStringLiteral("INSERT INTO email_labels (email_reference_id, title, mail_date, updated_at) "
                               "VALUES (?, ?, ?, 0)"),
                {emails_.back(), QStringLiteral("About the interview round %1").arg(e), date});
            db.run(
                QStringLiteral("INSERT INTO thread_items (email_reference_id, thread_id, source, added_at) "
                               "VALUES (?, ?, 'auto', 0)"),
                {emails_.back(), threads[e % threadCount]});
            if (e % 5 == 0)
                db.run(QStringLiteral(
                           "INSERT INTO application_emails (email_reference_id, application_id, stage, "
                           "mail_date, source, added_at) VALUES (?, ?, 'applied', ?, 'auto', 0)"),
                       {emails_.back(), items[(e / 5) % itemCount], date});
        }
        db.run(
            QStringLiteral("UPDATE applications SET last_email_at = (SELECT MAX(mail_date) FROM "
                           "application_emails WHERE application_id = applications.id)"));
        db.exec(QStringLiteral("COMMIT"));
    }

    QTemporaryDir dir_;
    QString path_;
    QStringList emails_;
    std::unique_ptr<OrganizerStore> store_;
};

Corpus& corpus() {
    static Corpus instance;
    return instance;
}

const SmartFilter smart{SmartFilter::Case::quiet};
const QString searched = QStringLiteral("interview round");

void RefreshThroughTheModel(benchmark::State& state) {
    const bool selected = state.range(0) != 0;
    Corpus& data = corpus();
    const QString path = data.path();
    Actor<OrganizerStore> actor([path] { return std::make_unique<OrganizerStore>(path); });
    HomeModel model(HomeCaller::over(actor), Announcer::silent());
    model.zone = QTimeZone("UTC");
    if (selected) {
        model.setSelectedThread(data.company);
        model.setSelectedCollection(data.list);
        model.setSelectedTag(data.tag);
        model.setSelectedSmart(smart);
        model.setSelectedView(data.view);
        await(model.search(searched));
    }
    await(model.refresh());
    for (auto _ : state) await(model.refresh());
    if (model.failed()) state.SkipWithError("the refresh failed");
    state.counters["companies"] = double(model.threads().size());
    state.counters["results"] =
        double(model.searchResults().size() + model.smartItems().size() + model.viewItems().size());
}

// The baseline: the reads of one refresh, called in a row on the caller's thread.
void SameStoreCallsDirectly(benchmark::State& state) {
    const bool selected = state.range(0) != 0;
    Corpus& data = corpus();
    OrganizerStore& store = data.store();
    const QTimeZone zone("UTC");
    const SearchQuery query = SearchQuery::parse(searched, zone);
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.threads());
        if (selected) benchmark::DoNotOptimize(store.threadItems(data.company));
        benchmark::DoNotOptimize(store.chains());
        const auto tags = store.tags();
        benchmark::DoNotOptimize(tags);
        if (selected) benchmark::DoNotOptimize(store.items(data.list));
        benchmark::DoNotOptimize(store.applications(std::nullopt, false));
        benchmark::DoNotOptimize(store.dateFieldValues());
        benchmark::DoNotOptimize(store.trackers());
        benchmark::DoNotOptimize(store.recentlyNoted(HomeModel::recentLimit));
        benchmark::DoNotOptimize(store.allOpenTasks(HomeModel::openTaskNotes));
        benchmark::DoNotOptimize(store.recentlyViewed(HomeModel::recentLimit));
        if (selected) {
            benchmark::DoNotOptimize(
                smart.apply(store.threadedEmails(HomeModel::smartListEmails), Clock::system().now(), zone));
            benchmark::DoNotOptimize(store.companyNote(data.company));
        }
        const auto views = store.savedViews();
        if (selected) {
            benchmark::DoNotOptimize(savedViewItems(views.front(), store.allEmails(HomeModel::savedViewEmails),
                                                    tags, Clock::system().now(), zone));
            benchmark::DoNotOptimize(store.searchEmails(query, HomeModel::searchLimit));
            benchmark::DoNotOptimize(store.taggedEmails(data.tag));
        }
    }
}

// Steps `sql` to its end, reading every column of every row; the rows stepped.
std::size_t stepAll(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) std::abort();
    std::size_t rows = 0;
    std::int64_t touched = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        ++rows;
        for (int column = 0; column < sqlite3_column_count(statement); ++column)
            touched += sqlite3_column_type(statement, column) == SQLITE_INTEGER
                           ? sqlite3_column_int64(statement, column)
                           : sqlite3_column_bytes(statement, column);
    }
    sqlite3_finalize(statement);
    benchmark::DoNotOptimize(touched);
    return rows;
}

// The floor of a refresh with nothing selected: each of its reads as the best SQL.
void BestSQL(benchmark::State& state) {
    sqlite3* db = nullptr;
    const QByteArray path = corpus().path().toUtf8();
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) std::abort();
    sqlite3_exec(db, "PRAGMA cache_size = -65536; PRAGMA mmap_size = 268435456", nullptr, nullptr, nullptr);
#define EMAIL_ROW                                                                                         \
    "SELECT r.id, r.account_key, r.message_id, l.title, l.mail_date, n.content, ti.source, "              \
    "(SELECT group_concat(et.tag_id) FROM email_tags et WHERE et.email_reference_id = r.id), es.status, " \
    "es.due_on, es.since, coalesce(er.snoozed_until, er.remind_at), ep.pinned_at IS NOT NULL "
#define EMAIL_JOINS                                                 \
    " LEFT JOIN thread_items ti ON ti.email_reference_id = r.id"    \
    " LEFT JOIN email_labels l ON l.email_reference_id = r.id"      \
    " LEFT JOIN notes n ON n.email_reference_id = r.id"             \
    " LEFT JOIN email_status es ON es.email_reference_id = r.id"    \
    " LEFT JOIN email_reminders er ON er.email_reference_id = r.id" \
    " LEFT JOIN email_pins ep ON ep.email_reference_id = r.id "
    const char* const reads[] = {
        // Each company's count and last date from two covering indexes, grouped once.
        "SELECT t.id, t.name, t.domain, coalesce(c.n, 0), c.last FROM threads t LEFT JOIN (SELECT "
        "i.thread_id, "
        "count(*) AS n, max(l.mail_date) AS last FROM thread_items i INDEXED BY ix_thread_items_thread_email "
        "LEFT "
        "JOIN email_labels l INDEXED BY ix_email_labels_date ON l.email_reference_id = i.email_reference_id "
        "GROUP "
        "BY i.thread_id) c ON c.thread_id = t.id ORDER BY coalesce(c.last, t.updated_at) DESC, t.name",
        "SELECT c.id, c.name, c.color, (SELECT count(*) FROM chain_items i WHERE i.chain_id = c.id) FROM "
        "chains c",
        "SELECT id, name, color FROM tags ORDER BY name_key",
        EMAIL_ROW
        "FROM email_pins pin CROSS JOIN email_references r ON r.id = pin.email_reference_id" EMAIL_JOINS
        "ORDER BY pin.pinned_at DESC, r.id",
        EMAIL_ROW
        "FROM (SELECT email_reference_id AS id FROM email_status UNION SELECT email_reference_id FROM "
        "email_reminders) f CROSS JOIN email_references r ON r.id = f.id" EMAIL_JOINS
        "ORDER BY coalesce(l.mail_date, r.created_at), r.id",
        "SELECT * FROM applications WHERE archived_at IS NULL ORDER BY coalesce(last_email_at, updated_at) "
        "DESC, "
        "company_name, role",
        "SELECT v.application_id, v.field_id, f.name, v.value FROM tracker_fields f JOIN item_field_values v "
        "ON "
        "v.field_id = f.id JOIN applications a ON a.id = v.application_id WHERE f.kind = 'date' AND "
        "a.archived_at "
        "IS NULL",
        "SELECT * FROM trackers",
        EMAIL_ROW "FROM notes nn CROSS JOIN email_references r ON r.id = nn.email_reference_id" EMAIL_JOINS
                  "WHERE r.identity_method = 'rfc_message_id' ORDER BY nn.updated_at DESC, r.id LIMIT 5",
        "SELECT r.id, l.title, n.content, r.message_id FROM notes n INDEXED BY ix_notes_updated JOIN "
        "email_references r ON r.id = n.email_reference_id LEFT JOIN email_labels l ON l.email_reference_id "
        "= r.id "
        "WHERE instr(n.content, '[ ]') > 0 ORDER BY n.updated_at DESC, r.id LIMIT 20",
        EMAIL_ROW
        "FROM email_views v CROSS JOIN email_references r ON r.id = v.email_reference_id" EMAIL_JOINS
        "ORDER BY v.viewed_at DESC, r.id LIMIT 5",
        "SELECT id, name, definition FROM saved_views",
    };
#undef EMAIL_ROW
#undef EMAIL_JOINS
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = 0;
        for (const char* sql : reads) rows += stepAll(db, sql);
    }
    state.counters["rows"] = double(rows);
    sqlite3_close(db);
}

BENCHMARK(RefreshThroughTheModel)->Arg(0)->Arg(1)->ArgName("selected")->Unit(benchmark::kMillisecond);
BENCHMARK(SameStoreCallsDirectly)->Arg(0)->Arg(1)->ArgName("selected")->Unit(benchmark::kMillisecond);
BENCHMARK(BestSQL)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantel

int main(int argc, char** argv) {
    vantel::keepFreedMemoryForReuse();
    QCoreApplication application(argc, argv);  // the model's awaits need an event loop
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
