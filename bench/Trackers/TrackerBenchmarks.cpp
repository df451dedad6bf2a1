// The built-in tracker's item list and its flow paths beside the same SQL stepped
// directly, on one database of 2,000 items holding 20,000 filed emails: what the row
// mapping and the path building add to the queries.
#include "Notes/Chains/OrganizerStore.h"
#include "Notes/Database/MigrationRunner.h"
#include "Support/Uuid.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <random>

namespace vantel {
namespace {

constexpr int itemCount = 2'000;
constexpr int emailCount = 20'000;

const char* const roles[] = {"Software Engineer Intern", "Data Analyst", "Barista", "Apprentice Electrician",
                             "Product Designer"};
const char* const stages[] = {"saved", "applied", "assessment", "interview", "offer", "rejected"};

const QString listSQL = OrganizerStore::itemQuery() +
                        QStringLiteral(
                            " WHERE a.tracker_id = ? AND a.archived_at IS NULL GROUP BY a.id ORDER BY "
                            "coalesce(a.last_email_at, a.updated_at) DESC, a.company_name, a.role");
const QString emailSQL = QStringLiteral(
    "SELECT e.email_reference_id, r.account_key, r.message_id, l.title, e.mail_date, e.stage, e.source FROM "
    "application_emails e JOIN email_references r ON r.id = e.email_reference_id LEFT JOIN email_labels l ON "
    "l.email_reference_id = e.email_reference_id WHERE e.application_id = ? ORDER BY e.mail_date, "
    "e.added_at, "
    "e.email_reference_id");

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
        std::mt19937 random(11);
        db.exec(QStringLiteral("BEGIN"));
        QStringList items;
        for (int i = 0; i < itemCount; ++i) {
            items << newUUIDString();
            db.run(QStringLiteral(
                       "INSERT INTO applications (id, company_key, company_name, role, role_key, stage, "
                       "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, 0, ?)"),
                   {items.back(), QStringLiteral("company%1.com").arg(i), QStringLiteral("Company %1").arg(i),
                    QString::fromUtf8(roles[i % 5]), QString::fromUtf8(roles[i % 5]).toLower(),
                    QString::fromUtf8(stages[random() % 6]), std::int64_t(i)});
            if (i % 3 == 0)
                db.run(QStringLiteral("INSERT INTO item_checklist (id, application_id, text, done, sort_key, "
                                      "created_at, updated_at) VALUES (?, ?, 'Send transcript', 1, 0, 0, 0)"),
                       {newUUIDString(), items.back()});
        }
        for (int e = 0; e < emailCount; ++e) {
            const QString id = newUUIDString();
            const QString item = items[e % itemCount];
            const std::int64_t date = 1'700'000'000'000 + std::int64_t(random() % 10'000'000) * 1000;
            db.run(
                QStringLiteral("INSERT INTO email_references (id, account_key, message_id, identity_method, "
                               "created_at, updated_at) VALUES (?, 'acct', ?, 'rfc_message_id', 0, 0)"),
                {id, QStringLiteral("job-%1@example.com").arg(e)});
            db.run(QStringLiteral(
                       "INSERT INTO email_labels (email_reference_id, title, mail_date, updated_at) VALUES "
                       "(?, ?, ?, 0)"),
                   {id, QStringLiteral("Your application #%1").arg(e), date});
            db.run(
                QStringLiteral("INSERT INTO application_emails (email_reference_id, application_id, stage, "
                               "mail_date, source, added_at) VALUES (?, ?, ?, ?, 'auto', 0)"),
                {id, item, QString::fromUtf8(stages[1 + random() % 5]), date});
        }
        db.run(QStringLiteral(
            "UPDATE applications SET last_email_at = (SELECT MAX(mail_date) FROM application_emails "
            "WHERE application_id = applications.id)"));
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

// Steps one statement with one text bind and touches every column, as a caller
// reading the rows itself would; gives each row's first column to `row`.
std::int64_t stepDirectly(sqlite3* handle, const QString& sql, const QString& bound,
                          const std::function<void(sqlite3_stmt*)>& row = {}) {
    sqlite3_stmt* statement = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(handle, utf8.constData(), -1, &statement, nullptr) != SQLITE_OK) std::abort();
    const QByteArray text = bound.toUtf8();
    sqlite3_bind_text(statement, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    std::int64_t touched = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            if (sqlite3_column_type(statement, column) == SQLITE_INTEGER)
                touched += sqlite3_column_int64(statement, column);
            else
                touched += sqlite3_column_bytes(statement, column);
        }
        if (row) row(statement);
    }
    sqlite3_finalize(statement);
    return touched;
}

void ItemListStore(benchmark::State& state) {
    auto& store = corpus().store();
    for (auto _ : state) benchmark::DoNotOptimize(store.applications());
}

void ItemListDirect(benchmark::State& state) {
    sqlite3* handle = corpus().store().database().handle();
    const QString tracker = uuidString(TrackerInfo::internshipsID());
    for (auto _ : state) benchmark::DoNotOptimize(stepDirectly(handle, listSQL, tracker));
}

void FlowPathsStore(benchmark::State& state) {
    auto& store = corpus().store();
    const Clock::WallTime now = wallTimeFromMilliseconds(1'710'000'000'000);
    for (auto _ : state) benchmark::DoNotOptimize(store.flowPaths(now, std::nullopt));
}

// The list, then the emails of every item not at "saved", one query each.
void FlowPathsDirect(benchmark::State& state) {
    sqlite3* handle = corpus().store().database().handle();
    const QString tracker = uuidString(TrackerInfo::internshipsID());
    for (auto _ : state) {
        QStringList items;
        std::int64_t touched = stepDirectly(handle, listSQL, tracker, [&](sqlite3_stmt* row) {
            if (std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(row, 4)), "saved") != 0)
                items << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(row, 0)));
        });
        for (const QString& item : items) touched += stepDirectly(handle, emailSQL, item);
        benchmark::DoNotOptimize(touched);
    }
}

BENCHMARK(ItemListStore)->Unit(benchmark::kMillisecond);
BENCHMARK(ItemListDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(FlowPathsStore)->Unit(benchmark::kMillisecond);
BENCHMARK(FlowPathsDirect)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantel

BENCHMARK_MAIN();
