// The Today summary over the Home model's loaded lists, as the Today page asks for it on
// every draw, beside the best known way to the same answer: one pass per input against
// bounds worked out beforehand, and (key, row) sorts. make() should stay within 1.5 times
// that baseline at every size, and its per-row cost should grow no faster than copyOnly's,
// the floor of copying the inputs once, from 500 to 50,000 rows of each input:
// todayPerRow times the two in turns and reports both costs per row and their ratio.
#include "../PerRow.h"
#include "Home/Lists/TodaySummary.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <random>

namespace vantel {
namespace {

using namespace std::chrono_literals;

const QTimeZone zone("Europe/Berlin");
const Clock::WallTime now = Clock::WallTime(std::chrono::seconds(1'711'868'400));  // 2024-03-31 09:00 CEST

struct Inputs {
    std::vector<ThreadItem> followed;
    std::vector<ApplicationSummary> applications;
    std::vector<ItemFieldDate> fieldDates;
};

QUuid idOf(int kind, int n) {
    return QUuid(static_cast<uint>(n), static_cast<ushort>(kind), 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

Inputs inputs(int rows) {
    std::mt19937 random(7);
    const auto within = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    Inputs in;
    for (int n = 0; n < rows; ++n) {
        ThreadItem item;
        item.id = idOf(1, n);
        switch (n % 6) {
            case 0:
                item.remindAt = now + std::chrono::hours(within(-72, 12));
                break;
            case 1:
                item.remindAt = now + std::chrono::hours(within(16, 200));
                break;
            case 2:
                item.dueOn = QStringLiteral("2024-03-%1").arg(within(1, 31), 2, 10, QLatin1Char('0'));
                break;
            case 3:
                item.status = TrackerStatus::waiting;
                item.statusSince = now - std::chrono::hours(within(1, 900));
                break;
            case 4:
                item.status = TrackerStatus::done;
                break;
            default:
                break;
        }
        in.followed.push_back(item);

        ApplicationSummary application;
        application.id = idOf(2, n);
        application.stage =
            StageRef::builtin(n % 5 == 0 ? ApplicationStage::applied : ApplicationStage::interview);
        application.lastEmailAt = now - std::chrono::hours(within(0, 1200));
        if (n % 2 == 0) application.deadline = now + std::chrono::hours(within(-48, 400));
        in.applications.push_back(application);

        in.fieldDates.push_back({idOf(2, within(0, rows - 1)), idOf(3, n), QStringLiteral("Start"),
                                 now + std::chrono::hours(within(-48, 400))});
    }
    return in;
}

void todaySummary(benchmark::State& state) {
    const Inputs in = inputs(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            TodaySummary::make({}, in.followed, in.applications, in.fieldDates, now, zone));
    state.SetItemsProcessed(state.iterations() * state.range(0) * 3);
}

// (key, row) pairs sorted stably, then the rows copied out once: the cheapest stable
// sort of rows that are expensive to move.
template <typename T, typename Key>
std::vector<T> keyedCopy(const std::vector<const T*>& rows, Key key) {
    std::vector<std::pair<decltype(key(*rows.front())), const T*>> keyed;
    keyed.reserve(rows.size());
    for (const T* row : rows) keyed.emplace_back(key(*row), row);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<T> out;
    out.reserve(keyed.size());
    for (const auto& pair : keyed) out.push_back(*pair.second);
    return out;
}

// The same sections with every bound fixed in advance and no calendar work.
void directPasses(benchmark::State& state) {
    const Inputs in = inputs(static_cast<int>(state.range(0)));
    const Clock::WallTime startOfToday = now - 9h;
    const Clock::WallTime startOfTomorrow = now + 15h;
    const Clock::WallTime limit = now + 168h;
    const QString key = QStringLiteral("2024-03-31");
    const auto active = [&](const ApplicationSummary& a) { return !a.archivedAt && !a.isDone(now, {}); };
    for (auto _ : state) {
        TodaySummary out;
        QSet<QUuid> shown;
        std::vector<const ThreadItem*> reminders, due, waiting;
        for (const ThreadItem& e : in.followed) {
            if (e.status == TrackerStatus::done || !e.remindAt) continue;
            shown.insert(e.id);
            if (*e.remindAt < startOfTomorrow) reminders.push_back(&e);
        }
        for (const ThreadItem& e : in.followed)
            if (e.status != TrackerStatus::done && !shown.contains(e.id) && e.dueOn && *e.dueOn <= key) {
                due.push_back(&e);
                shown.insert(e.id);
            }
        for (const ThreadItem& e : in.followed)
            if (e.status == TrackerStatus::waiting && !shown.contains(e.id) && e.statusSince &&
                now - *e.statusSince > 168h)
                waiting.push_back(&e);
        std::vector<const ApplicationSummary*> deadlines, quiet;
        QHash<QUuid, const ApplicationSummary*> index;
        for (const ApplicationSummary& a : in.applications) {
            if (!index.contains(a.id)) index.insert(a.id, &a);
            if (a.deadline && *a.deadline >= startOfToday && *a.deadline <= limit && active(a))
                deadlines.push_back(&a);
            if (a.quietDays(now, {}, 14)) quiet.push_back(&a);
        }
        std::vector<std::pair<Clock::WallTime, std::pair<const ItemFieldDate*, const ApplicationSummary*>>>
            dated;
        for (const ItemFieldDate& f : in.fieldDates) {
            const ApplicationSummary* a = index.value(f.item);
            if (a && active(*a) && f.date >= startOfToday && f.date <= limit)
                dated.push_back({f.date, {&f, a}});
        }
        std::stable_sort(dated.begin(), dated.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& row : dated) out.fieldDates.push_back({*row.second.first, *row.second.second});
        out.reminders = keyedCopy(reminders, [](const ThreadItem& e) { return *e.remindAt; });
        out.due = keyedCopy(due, [](const ThreadItem& e) { return *e.dueOn; });
        out.waitingLong = keyedCopy(waiting, [](const ThreadItem& e) { return *e.statusSince; });
        out.deadlines = keyedCopy(deadlines, [](const ApplicationSummary& a) { return *a.deadline; });
        out.quiet = keyedCopy(quiet, [](const ApplicationSummary& a) { return *a.lastEmailAt; });
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 3);
}

// The floor of any summary that hands back values: copying the three inputs once. Its
// per-row cost grows with the rows too (the inputs outgrow the caches), which is the
// growth the two above may show.
void copyInputs(const Inputs& in) {
    std::vector<ThreadItem> followed = in.followed;
    std::vector<ApplicationSummary> applications = in.applications;
    std::vector<ItemFieldDate> fieldDates = in.fieldDates;
    benchmark::DoNotOptimize(followed);
    benchmark::DoNotOptimize(applications);
    benchmark::DoNotOptimize(fieldDates);
}

void copyOnly(benchmark::State& state) {
    const Inputs in = inputs(static_cast<int>(state.range(0)));
    for (auto _ : state) copyInputs(in);
    state.SetItemsProcessed(state.iterations() * state.range(0) * 3);
}

// make() against copyOnly in one run; "over_floor" should stay put as the rows grow.
void todayPerRow(benchmark::State& state) {
    const Inputs in = inputs(static_cast<int>(state.range(0)));
    perRow(
        state, state.range(0) * 3,
        [&] {
            benchmark::DoNotOptimize(
                TodaySummary::make({}, in.followed, in.applications, in.fieldDates, now, zone));
        },
        [&] { copyInputs(in); });
}

BENCHMARK(todaySummary)->Arg(500)->Arg(5000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(directPasses)->Arg(500)->Arg(5000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(copyOnly)->Arg(500)->Arg(5000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(todayPerRow)->Arg(500)->Arg(5000)->Arg(50000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vantel

BENCHMARK_MAIN();
