// The smart lists over the refresh's rows, as Home runs them, beside the least such a list
// must do: one pass copying the selected rows' items and one stable sort by mail date. The
// per-company pass should keep the cost per row flat from 500 to 50,000 rows: perRow times
// each list and that floor in turns and reports both costs per row and their ratio.
#include "../PerRow.h"
#include "Home/Lists/SmartFilter.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace vantel {
namespace {

using namespace std::chrono_literals;

const Clock::WallTime now = Clock::WallTime(std::chrono::seconds(1'712'138'400));

// One company per 20 emails, dates spread over a year, a third waiting, every other one tagged.
std::vector<ThreadedEmail> rows(int count) {
    std::vector<QUuid> companies;
    for (int i = 0; i < count / 20 + 1; ++i) companies.push_back(QUuid::createUuid());
    const QUuid tag = QUuid::createUuid();
    std::vector<ThreadedEmail> out;
    out.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        ThreadItem item;
        item.id = QUuid::createUuid();
        item.title = QStringLiteral("Subject %1").arg(i);
        item.mailDate = now - std::chrono::hours((i * 7919) % (365 * 24));
        if (i % 3 == 0) item.status = TrackerStatus::waiting;
        if (i % 2 == 0) item.tagIDs = {tag};
        out.push_back(
            {i % 10 == 0 ? std::nullopt : std::optional<QUuid>(companies[std::size_t(i % companies.size())]),
             item});
    }
    return out;
}

void smartFilter(benchmark::State& state, SmartFilter::Case which) {
    const auto input = rows(int(state.range(0)));
    const QTimeZone zone("Europe/Berlin");
    for (auto _ : state) benchmark::DoNotOptimize(SmartFilter{which}.apply(input, now, zone));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void copySelectedAndSort(const std::vector<ThreadedEmail>& input) {
    std::vector<ThreadItem> items;
    for (const ThreadedEmail& row : input)
        if (row.item.status) items.push_back(row.item);
    std::stable_sort(items.begin(), items.end(),
                     [](const ThreadItem& a, const ThreadItem& b) { return *a.mailDate > *b.mailDate; });
    benchmark::DoNotOptimize(items);
}

void copyAndSort(benchmark::State& state) {
    const auto input = rows(int(state.range(0)));
    for (auto _ : state) copySelectedAndSort(input);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void smartFilterPerRow(benchmark::State& state, SmartFilter::Case which) {
    const auto input = rows(int(state.range(0)));
    const QTimeZone zone("Europe/Berlin");
    perRow(
        state, state.range(0), [&] { benchmark::DoNotOptimize(SmartFilter{which}.apply(input, now, zone)); },
        [&] { copySelectedAndSort(input); });
}

BENCHMARK_CAPTURE(smartFilter, quiet, SmartFilter::Case::quiet)->Arg(500)->Arg(5000)->Arg(50000);
BENCHMARK_CAPTURE(smartFilter, weeklyReview, SmartFilter::Case::weeklyReview)
    ->Arg(500)
    ->Arg(5000)
    ->Arg(50000);
BENCHMARK(copyAndSort)->Arg(500)->Arg(5000)->Arg(50000);
BENCHMARK_CAPTURE(smartFilterPerRow, quiet, SmartFilter::Case::quiet)
    ->Arg(500)
    ->Arg(5000)
    ->Arg(50000)
    ->UseManualTime();
BENCHMARK_CAPTURE(smartFilterPerRow, weeklyReview, SmartFilter::Case::weeklyReview)
    ->Arg(500)
    ->Arg(5000)
    ->Arg(50000)
    ->UseManualTime();

}  // namespace
}  // namespace vantel

BENCHMARK_MAIN();
