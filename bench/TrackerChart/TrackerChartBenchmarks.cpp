// The flow chart's own work against the query it follows, on one database of 2,000 items
// holding 20,000 filed emails: the store's flow-path query (what the tracker model runs on
// every refresh), then from those paths the links and reached counts, the layout and its
// summary (what the model and the chart add), and one offscreen paint of the chart at
// 900 x 500. The chart's work should stay a small part of the query's.
#include "../Trackers/TrackerCorpus.h"

#include "Home/Views/Tracker/FlowChartView.h"
#include "Support/Allocator.h"
#include "Tracker/FlowChartLayout.h"
#include "Tracker/InternshipsModel.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

namespace vantel {
namespace {

const Clock::WallTime now = wallTimeFromMilliseconds(1'710'000'000'000);

const std::vector<FlowPath>& paths() {
    static const std::vector<FlowPath> computed = corpus().store().flowPaths(now, std::nullopt);
    return computed;
}

QString builtinName(const FlowNode& node) {
    if (!node.stage) return QStringLiteral("No reply");
    const ApplicationStage* stage = node.stage->builtinStage();
    return stage ? defaultStageName(*stage) : QStringLiteral("Stage");
}

void FlowPathsStore(benchmark::State& state) {
    auto& store = corpus().store();
    for (auto _ : state) benchmark::DoNotOptimize(store.flowPaths(now, std::nullopt));
}

// What follows the query: the model's links and reached counts, the layout and its summary.
void FlowChartFromPaths(benchmark::State& state) {
    const auto& given = paths();
    for (auto _ : state) {
        const auto links = ApplicationFlow::links(given);
        const auto reached = ApplicationFlow::reached(given);
        const FlowChartLayout layout(links, reached, builtinName, QSizeF(900 - 64, 500 - 32));
        benchmark::DoNotOptimize(layout.accessibilitySummary());
    }
}

// One paint of the chart as the tracker page shows it.
void FlowChartPaint(benchmark::State& state) {
    InternshipsModel model(nullptr);
    std::vector<StageInfo> stages;
    for (const ApplicationStage stage : allApplicationStages)
        stages.push_back({StageRef::builtin(stage), defaultStageName(stage), true, false});
    model.setStages(stages);
    model.setLinks(ApplicationFlow::links(paths()));
    model.setReached(ApplicationFlow::reached(paths()));
    FlowChartView view(model);
    view.resize(900, 500);
    QImage image(900, 500, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        view.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

BENCHMARK(FlowPathsStore)->Unit(benchmark::kMillisecond);
BENCHMARK(FlowChartFromPaths)->Unit(benchmark::kMillisecond);
BENCHMARK(FlowChartPaint)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantel

int main(int argc, char** argv) {
    vantel::keepFreedMemoryForReuse();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
