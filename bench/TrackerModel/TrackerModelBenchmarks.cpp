// The tracker model's refresh as the application runs it (the organizer store on its own
// worker thread, an item selected) beside the same store calls made directly in one run
// on one thread: after a write to an item, which reads the tracker whole, and after no
// write, which reads the trackers and the selected item; and the stage-flow links and
// reached counts per node from 1,000 to 100,000 paths.
#include "../AwaitTask.h"
#include "../Trackers/TrackerCorpus.h"

#include "Tracker/InternshipsModel.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>

namespace vantel {
namespace {

// The item with the most emails, so the selected item's four loads do real work.
QUuid busiestItem(OrganizerStore& store) {
    const auto items = store.applications(TrackerInfo::internshipsID(), false);
    QUuid best;
    int most = -1;
    for (const ApplicationSummary& item : items)
        if (item.emailCount > most) {
            most = item.emailCount;
            best = item.id;
        }
    return best;
}

// A write to one item, as another connection makes it: the next refresh reads the tracker.
void touchItem(OrganizerStore& store, const QUuid& item) {
    store.database().run(QStringLiteral("UPDATE applications SET updated_at = updated_at + 1 WHERE id = ?"),
                         {uuidString(item)});
}

void refreshThroughTheModel(benchmark::State& state, bool written) {
    const QString path = corpus().path();
    Actor<OrganizerStore> actor([path] { return std::make_unique<OrganizerStore>(path); });
    InternshipsModel model(StoreCaller::over(actor));
    await(model.refresh());
    const QUuid item = busiestItem(corpus().store());
    await(model.select(item));
    for (auto _ : state) {
        if (written) touchItem(corpus().store(), item);
        await(model.refresh());
    }
    state.counters["groups"] = double(model.groups().size());
    state.counters["emails"] = double(model.emails().size());
}

void RefreshThroughTheModel(benchmark::State& state) {
    refreshThroughTheModel(state, true);
}

void RefreshAfterNoWrite(benchmark::State& state) {
    refreshThroughTheModel(state, false);
}

// The baseline: the same write and the loads of one refresh, called in a row on the
// caller's thread.
void SameStoreCallsDirectly(benchmark::State& state) {
    OrganizerStore& store = corpus().store();
    const QUuid shown = TrackerInfo::internshipsID();
    const QUuid item = busiestItem(store);
    const Clock::WallTime now = Clock::system().now();
    for (auto _ : state) {
        touchItem(store, item);
        benchmark::DoNotOptimize(store.trackers());
        benchmark::DoNotOptimize(store.applications(shown, false));
        benchmark::DoNotOptimize(store.stages(shown));
        benchmark::DoNotOptimize(store.fields(shown));
        benchmark::DoNotOptimize(store.fieldValues(shown));
        benchmark::DoNotOptimize(store.flowPaths(now, std::nullopt));
        benchmark::DoNotOptimize(store.emails(item));
        benchmark::DoNotOptimize(store.checklist(item));
        benchmark::DoNotOptimize(store.history(item));
        benchmark::DoNotOptimize(store.people(item));
    }
}

// The baseline after no write: the change log's end (the least that tells nothing was
// written), the trackers and the selected item.
void TrackersAndTheItemDirectly(benchmark::State& state) {
    OrganizerStore& store = corpus().store();
    const QUuid item = busiestItem(store);
    const std::int64_t end = store.changesAfter(std::nullopt).value().end;
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.changesAfter(end));
        benchmark::DoNotOptimize(store.trackers());
        benchmark::DoNotOptimize(store.emails(item));
        benchmark::DoNotOptimize(store.checklist(item));
        benchmark::DoNotOptimize(store.history(item));
        benchmark::DoNotOptimize(store.people(item));
    }
}

// Paths as the store builds them: applied, then forward stages, some custom stages and
// the no-reply node, no node twice.
std::vector<FlowPath> paths(int count) {
    std::mt19937 random(7);
    std::vector<FlowNode> customs;
    for (int i = 0; i < 8; ++i) customs.push_back(FlowNode::of(StageRef::custom(QUuid::createUuid())));
    std::vector<FlowPath> result;
    result.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        FlowPath path{FlowNode::of(ApplicationStage::applied)};
        for (int stage = 2; stage <= 5; ++stage)
            if (random() % 2) path.push_back(FlowNode::of(static_cast<ApplicationStage>(stage)));
        if (random() % 3 == 0) path.push_back(customs[random() % customs.size()]);
        if (random() % 4 == 0) path.push_back(FlowNode::noReply());
        result.push_back(std::move(path));
    }
    return result;
}

void FlowLinks(benchmark::State& state) {
    const auto input = paths(int(state.range(0)));
    std::int64_t nodes = 0;
    for (const FlowPath& path : input) nodes += std::int64_t(path.size());
    for (auto _ : state) benchmark::DoNotOptimize(ApplicationFlow::links(input));
    state.SetItemsProcessed(state.iterations() * nodes);  // items/s: flat means linear
}

void FlowReached(benchmark::State& state) {
    const auto input = paths(int(state.range(0)));
    std::int64_t nodes = 0;
    for (const FlowPath& path : input) nodes += std::int64_t(path.size());
    for (auto _ : state) benchmark::DoNotOptimize(ApplicationFlow::reached(input));
    state.SetItemsProcessed(state.iterations() * nodes);
}

BENCHMARK(RefreshThroughTheModel)->Unit(benchmark::kMillisecond);
BENCHMARK(SameStoreCallsDirectly)->Unit(benchmark::kMillisecond);
BENCHMARK(RefreshAfterNoWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(TrackersAndTheItemDirectly)->Unit(benchmark::kMillisecond);
BENCHMARK(FlowLinks)->RangeMultiplier(10)->Range(1'000, 100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(FlowReached)->RangeMultiplier(10)->Range(1'000, 100'000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vantel

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);  // the model's awaits need an event loop
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
