// A company's timeline as the page shows it, at 1,000, 10,000 and 50,000 emails: the rows
// handed to the list and laid out (every row is measured once; its cost per row should stay
// flat), and one page scrolled and painted in the middle of the timeline (only the rows in
// sight are painted: its cost should not grow with the emails, 50k within 1.5x of 1k).
// The baseline is Qt's fast path for the same list: uniform row sizes, so Qt measures one
// row and paints the plain text, with no per-row measuring at all.
#include "Home/Views/Timelines/TimelineRow.h"

#include "../PerRow.h"
#include "Support/Allocator.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>
#include <QScrollBar>
#include <QStringListModel>

namespace vantel {
namespace {

std::vector<TimelineRow> rowsOf(int count) {
    std::vector<TimelineRow> rows;
    rows.reserve(std::size_t(count));
    const Clock::WallTime start(std::chrono::seconds(1'700'000'000));
    const TagRecord hot{QUuid::createUuid(), QStringLiteral("Important"), std::nullopt, start, start, 0, 0};
    for (int i = 0; i < count; ++i) {
        TimelineRow row;
        row.id = QUuid::createUuid();
        row.date = start + std::chrono::hours(i);
        row.title = QStringLiteral("Re: your application, message %1").arg(i);
        if (i % 3 == 0)
            row.note = QStringLiteral("Sent the portfolio and asked about the timeline for the next round.");
        if (i % 4 == 0) row.tags = {hot};
        rows.push_back(std::move(row));
    }
    return rows;
}

// The list measures its rows in batches from the event loop, as in the app: runs the loop
// until the last row has its place.
void laidOut(QListView& list) {
    list.show();
    list.doItemsLayout();
    const QModelIndex last = list.model()->index(list.model()->rowCount() - 1, 0);
    while (list.visualRect(last).isEmpty()) QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

TimelineList::Host host() {
    TimelineList::Host h;
    h.open = [](const TimelineRow&) {};
    h.editTags = [](const TimelineRow&) {};
    return h;
}

void RowsSetAndLaidOut(benchmark::State& state) {
    const int count = int(state.range(0));
    const std::vector<TimelineRow> rows = rowsOf(count);
    QStringList titles;
    for (const TimelineRow& row : rows) titles << TimelineRow::subject(row);
    perRow(
        state, count,
        [&] {
            TimelineList list(host());
            list.resize(800, 600);
            list.setRows(rows);
            laidOut(list);
            benchmark::DoNotOptimize(list.verticalScrollBar()->maximum());
        },
        [&] {
            QListView list;
            list.setUniformItemSizes(true);
            QStringListModel model(titles);
            list.setModel(&model);
            list.resize(800, 600);
            laidOut(list);
            benchmark::DoNotOptimize(list.verticalScrollBar()->maximum());
        });
    state.SetLabel("per row: whole list");
}

void PageScrolledAndPainted(benchmark::State& state) {
    const int count = int(state.range(0));
    TimelineList list(host());
    list.resize(800, 600);
    list.setRows(rowsOf(count));
    laidOut(list);
    QStringList titles;
    for (const TimelineRow& row : list.rows()->rows()) titles << TimelineRow::subject(row);
    QListView plain;
    plain.setUniformItemSizes(true);
    QStringListModel model(titles);
    plain.setModel(&model);
    plain.resize(800, 600);
    laidOut(plain);
    int step = 0;
    perRow(
        state, 1,
        [&] {
            QScrollBar* bar = list.verticalScrollBar();
            bar->setValue(bar->maximum() / 2 + (++step % 2) * 600);
            benchmark::DoNotOptimize(list.viewport()->grab().cacheKey());
        },
        [&] {
            QScrollBar* bar = plain.verticalScrollBar();
            bar->setValue(bar->maximum() / 2 + (step % 2) * 20);
            benchmark::DoNotOptimize(plain.viewport()->grab().cacheKey());
        });
    state.counters["scroll_range"] = double(list.verticalScrollBar()->maximum());
    state.counters["row_height"] = double(list.sizeHintForRow(0));
    state.SetLabel("per page");
}

BENCHMARK(RowsSetAndLaidOut)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->ArgName("emails")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(PageScrolledAndPainted)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->ArgName("emails")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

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
