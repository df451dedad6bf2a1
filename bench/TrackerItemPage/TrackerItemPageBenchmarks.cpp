// The tracker item page built and painted as the application shows it, for an item
// whose timeline holds 50, 500 or 5,000 rows (half emails, half events). The timeline's
// rows are painted only as they come into sight, so the page for 5,000 rows should cost
// at most twice the page for 50: compare the "rows" arguments of PageBuiltAndPainted.
// TimelineRowsOnly is the part no page can skip: the model making the rows once.
#include "Home/Views/Tracker/ApplicationDetailView.h"

#include "Appearance/Announcements/Announcer.h"
#include "Appearance/Views/Confirming.h"
#include "Appearance/Views/NamePrompting.h"
#include "Support/Allocator.h"
#include "Tracker/InternshipsModel.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>

namespace vantel {
namespace {

// The model as a refresh leaves it for one selected item with `rows` timeline rows.
std::unique_ptr<InternshipsModel> modelWith(int rows) {
    auto model = std::make_unique<InternshipsModel>(nullptr);
    ApplicationSummary item;
    item.id = QUuid::createUuid();
    item.companyName = QStringLiteral("Acme");
    item.role = QStringLiteral("Platform Engineer");
    item.asks = {QStringLiteral("Transcript"), QStringLiteral("Portfolio")};
    model->setUnfiltered({item});
    std::vector<ApplicationEmail> emails;
    std::vector<ItemEvent> events;
    const Clock::WallTime start(std::chrono::seconds(1'700'000'000));
    for (int i = 0; i < rows / 2; ++i) {
        ApplicationEmail email;
        email.id = QUuid::createUuid();
        email.title = QStringLiteral("Re: your application, message %1").arg(i);
        email.mailDate = start + std::chrono::hours(i);
        email.stage = ApplicationStage::interview;
        emails.push_back(email);
        ItemEvent event;
        event.id = QUuid::createUuid();
        event.kind = ItemEvent::Kind::deadline;
        event.at = start + std::chrono::hours(i) + std::chrono::minutes(30);
        events.push_back(event);
    }
    model->setEmails(std::move(emails));
    model->setHistory(std::move(events));
    model->setSelected(item.id);
    return model;
}

void PageBuiltAndPainted(benchmark::State& state) {
    const auto model = modelWith(int(state.range(0)));
    for (auto _ : state) {
        ApplicationDetailView page(*model, Announcer::silent(), NamePrompting::dialogs(),
                                   Confirming::messageBoxes());
        page.resize(900, 700);
        const QPixmap painted = page.grab();
        benchmark::DoNotOptimize(painted.cacheKey());
    }
    state.counters["timeline_rows"] = double(model->timeline().size());
}

// What the page cannot avoid: the model's timeline rows, made once per build.
void TimelineRowsOnly(benchmark::State& state) {
    const auto model = modelWith(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(model->timeline().size());
}

BENCHMARK(PageBuiltAndPainted)->Arg(50)->Arg(500)->Arg(5000)->ArgName("rows")->Unit(benchmark::kMillisecond);
BENCHMARK(TimelineRowsOnly)->Arg(50)->Arg(500)->Arg(5000)->ArgName("rows")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantel

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    vantel::keepFreedMemoryForReuse();
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
