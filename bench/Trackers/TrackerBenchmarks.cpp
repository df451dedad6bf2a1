// The built-in tracker's item list and its flow paths on one database of 2,000 items holding
// 20,000 filed emails, beside SQL stepped directly: the item list statement alone, and for
// flow paths the best known way (the item list and one ordered scan of all moves) and the
// former way (the item list and one email query per item).
#include "TrackerCorpus.h"

#include "Support/Allocator.h"
#include "Support/Uuid.h"

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <cstring>

namespace vantel {
namespace {

const QString listSQL =
    OrganizerStore::itemQuery() + QStringLiteral(
                                      " WHERE a.tracker_id = ? AND a.archived_at IS NULL ORDER BY "
                                      "coalesce(a.last_email_at, a.updated_at) DESC, a.company_name, a.role");
const QString moveSQL = QStringLiteral(
    "SELECT e.application_id, e.email_reference_id, e.stage FROM application_emails e JOIN applications a ON "
    "a.id = e.application_id JOIN email_references r ON r.id = e.email_reference_id WHERE a.tracker_id = ? "
    "AND "
    "a.archived_at IS NULL AND e.stage IS NOT NULL ORDER BY e.application_id, e.mail_date, e.added_at, "
    "e.email_reference_id");
const QString emailSQL = QStringLiteral(
    "SELECT e.email_reference_id, r.account_key, r.message_id, l.title, e.mail_date, e.stage, e.source FROM "
    "application_emails e JOIN email_references r ON r.id = e.email_reference_id LEFT JOIN email_labels l ON "
    "l.email_reference_id = e.email_reference_id WHERE e.application_id = ? ORDER BY e.mail_date, "
    "e.added_at, "
    "e.email_reference_id");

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

// The list, then the moves of all items in one ordered scan.
void FlowPathsScan(benchmark::State& state) {
    sqlite3* handle = corpus().store().database().handle();
    const QString tracker = uuidString(TrackerInfo::internshipsID());
    for (auto _ : state)
        benchmark::DoNotOptimize(stepDirectly(handle, listSQL, tracker) +
                                 stepDirectly(handle, moveSQL, tracker));
}

// The list, then the emails of every item not at "saved", one query each.
void FlowPathsPerItem(benchmark::State& state) {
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
BENCHMARK(FlowPathsScan)->Unit(benchmark::kMillisecond);
BENCHMARK(FlowPathsPerItem)->Unit(benchmark::kMillisecond);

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
