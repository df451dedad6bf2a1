// The Home email list with its painting delegate at 1k, 10k and 50k rows, as the Waiting
// page runs it (section mode, quick actions, every row setting on), each measured against
// the least work that gives the same result:
//
// - layout: new emails handed to the list, until its batched layout has measured every
//   row (a reload that changes a few emails measures only those); floor: measuring each row's frame once,
//   directly (the delegate's own layout, without the view).
// - scroll: one page down from the middle and the viewport painted; floor: the delegate
//   painting the same rows into an image. Its cost per visible row must not grow with
//   the rows.
// - relayout: a width change and the list's layout at the new width; floor: each row's
//   frame at that width, directly.
//
// Each counter is per row (for scrolling, per visible row); at 50k rows ns_per_row should
// stay within 1.5 times the 1k figure.
#include "../PerRow.h"
#include "Appearance/Announcements/Announcer.h"
#include "Doubles/InMemoryDefaults.h"
#include "Home/Model/HomeModel.h"
#include "Home/Sidebar/HomeViewSettings.h"
#include "Home/Views/Emails/HomeEmailList.h"
#include "Home/Views/Emails/HomeEmailListDelegate.h"
#include "Home/Views/Emails/HomeEmailListModel.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

namespace vantel {
namespace {

constexpr int width = 640;
constexpr int height = 600;

QUuid idOf(int kind, int n) {
    return QUuid(static_cast<uint>(n), static_cast<ushort>(kind), 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

std::vector<TagRecord> tags() {
    std::vector<TagRecord> all;
    for (const char* name : {"Applications", "Follow up", "Important", "Personal", "Referral"}) {
        TagRecord tag;
        tag.id = idOf(9, int(all.size()));
        tag.name = QString::fromLatin1(name);
        all.push_back(tag);
    }
    return all;
}

std::vector<ThreadItem> emails(int rows, int salt) {
    std::vector<ThreadItem> items;
    items.reserve(size_t(rows));
    const auto shared = tags();
    for (int n = 0; n < rows; ++n) {
        ThreadItem item;
        item.id = idOf(1 + salt, n);
        item.title = QStringLiteral("Interview schedule for next week, round %1").arg(n);
        item.notePreview = QStringLiteral("Bring the portfolio and the references, number %1").arg(n);
        item.status = n % 3 == 0 ? TrackerStatus::waiting : TrackerStatus::open;
        if (n % 2 == 0) item.dueOn = QStringLiteral("2026-03-%1").arg(1 + n % 28, 2, 10, QLatin1Char('0'));
        if (n % 4 == 0) item.remindAt = Clock::WallTime(std::chrono::seconds(1'770'000'000 + n * 60));
        item.openTasks = n % 5;
        item.pinned = n % 7 == 0;
        for (int t = 0; t < n % 4; ++t) item.tagIDs.append(shared[size_t((n + t) % 5)].id);
        items.push_back(std::move(item));
    }
    return items;
}

// A Home model with no store: the list reads its tags and zone, nothing loads.
struct Host {
    Host() : home(nullptr, Announcer::silent()), settings(defaults) {
        services.home = &home;
        services.settings = &settings;
        HomeEmailList::Options options;
        options.title = QStringLiteral("Waiting");
        list = std::make_unique<HomeEmailList>(services, options);
        list->rows().setTags(tags());
        list->resize(width, height);
        list->show();
        QCoreApplication::processEvents();
    }
    // Lets the batched layout run until every row was measured since `before`.
    void finishLayout(quint64 before, int rows) {
        while (list->rowPainter().measured() - before < quint64(rows)) QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    HomeModel home;
    InMemoryDefaults defaults;
    HomeViewSettings settings;
    EmailListServices services;
    std::unique_ptr<HomeEmailList> list;
};

void measureDirectly(const HomeEmailListDelegate& delegate, int rows, int at) {
    int total = 0;
    for (int row = 0; row < rows; ++row) total += delegate.frame(row, at).height;
    benchmark::DoNotOptimize(total);
}

void layoutPerRow(benchmark::State& state) {
    const int rows = int(state.range(0));
    Host host;
    // Two sets in turn: every row holds another email each time.
    const std::array<std::vector<ThreadItem>, 2> sets{emails(rows, 0), emails(rows, 1)};
    size_t turn = 0;
    perRow(
        state, rows,
        [&] {
            const quint64 before = host.list->rowPainter().measured();
            host.list->setItems(sets[turn++ % sets.size()]);
            host.finishLayout(before, rows);
        },
        [&] { measureDirectly(host.list->rowPainter(), rows, host.list->viewport()->width()); });
}

void scrollOnePage(benchmark::State& state) {
    const int rows = int(state.range(0));
    Host host;
    host.list->setItems(emails(rows, 0));
    host.finishLayout(0, rows);
    QScrollBar* bar = host.list->verticalScrollBar();
    const int middle = bar->maximum() / 2;
    QImage image(host.list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    // The rows one page shows, for the per-row figure and the floor.
    const QModelIndex first = host.list->indexAt(QPoint(10, 1));
    int visible = 0;
    for (int row = first.row(); row < rows; ++row, ++visible)
        if (host.list->visualRect(host.list->rows().index(row)).top() > height) break;
    int step = 0;
    perRow(
        state, visible,
        [&] {
            bar->setValue(middle + (step ^= 1) * bar->pageStep());
            host.list->viewport()->repaint();
        },
        [&] {
            QPainter painter(&image);
            QStyleOptionViewItem option;
            option.widget = host.list.get();
            int y = 0;
            for (int row = middle / 80; y < height && row < rows; ++row) {
                const int rowHeight = host.list->rowPainter().rowHeight(row);
                option.rect = QRect(0, y, width, rowHeight);
                host.list->rowPainter().paint(&painter, option, host.list->rows().index(row));
                y += rowHeight;
            }
        });
    state.counters["visible_rows"] = visible;
}

void relayoutAfterWidthChange(benchmark::State& state) {
    const int rows = int(state.range(0));
    Host host;
    host.list->setItems(emails(rows, 0));
    host.finishLayout(0, rows);
    int turn = 0;
    perRow(
        state, rows,
        [&] {
            const quint64 before = host.list->rowPainter().measured();
            host.list->resize(width + 40 * (turn ^= 1), height);
            host.finishLayout(before, rows);
        },
        [&] { measureDirectly(host.list->rowPainter(), rows, host.list->viewport()->width() + 1); });
}

BENCHMARK(layoutPerRow)->Arg(1'000)->Arg(10'000)->Arg(50'000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(scrollOnePage)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(50'000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(relayoutAfterWidthChange)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(50'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantel

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
