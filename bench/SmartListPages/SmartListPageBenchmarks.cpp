// A saved view's page, the Weekly Review page and the Waiting page loading as the Home window
// loads them:
// the model already holds the page's emails (its refresh is bench/Home's), the page is
// built from the model, shown and its first screen painted. Home loads at most 5,000 emails
// for a saved view or a built-in list, so both run at 1,000 and at that limit; the Waiting page
// lists every waiting email, so it runs at 1,000 and at 33,000.
//
// The baseline is Qt's fast path for the same first screen: the emails' subjects in a
// QStringListModel under a QListView with uniform row sizes, built, shown and painted.
// over_floor is the page's load against it; the batched layout keeps the rows measured
// before the first paint to one batch, so the load grows well below the emails' count.
#include "../AwaitTask.h"
#include "../PerRow.h"
#include "Appearance/Announcements/Announcer.h"
#include "Doubles/InMemoryDefaults.h"
#include "Doubles/InMemoryOrganizer.h"
#include "Home/Model/HomeCaller.h"
#include "Home/Model/HomeModel.h"
#include "Home/Sidebar/HomeViewSettings.h"
#include "Home/Views/Emails/HomeEmailListView.h"
#include "Home/Views/Emails/SmartListPages.h"
#include "Support/Actor.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QStringListModel>

#include <map>

namespace vantel {
namespace {

constexpr int width = 800;
constexpr int height = 600;

// An organiser of `count` emails in 100 companies, each tagged, all mailed weeks ago, with
// one saved view that holds every email.
std::unique_ptr<InMemoryOrganizer> filled(int count, bool waiting = false) {
    auto organizer = std::make_unique<InMemoryOrganizer>();
    const QUuid tag = organizer->createTag(QStringLiteral("Important"), std::nullopt).id;
    const Clock::WallTime start(std::chrono::seconds(1'600'000'000));
    for (int i = 0; i < count; ++i) {
        const QString company = QStringLiteral("Company %1").arg(i % 100);
        const ResolvedIdentity identity{
            MessageIdentity::rfc(QStringLiteral("acct"), QStringLiteral("m%1@example.com").arg(i)),
            std::nullopt};
        organizer->record(identity,
                          MessageLabel{QStringLiteral("Interview schedule for next week, round %1").arg(i),
                                       std::nullopt, start + std::chrono::minutes(i)},
                          CompanyIdentity{company.toLower(), company, std::nullopt}, {});
    }
    for (const ThreadItem& email : organizer->allEmails(count)) {
        organizer->setEmailTag(tag, email.id, true);
        if (waiting) organizer->setEmailStatus(TrackerStatus::waiting, std::nullopt, email.id);
    }
    organizer->createSavedView(QStringLiteral("Everything"), SavedViewDefinition{});
    return organizer;
}

struct Loaded {
    explicit Loaded(int count, bool waiting = false)
        : actor([count, waiting] { return filled(count, waiting); }),
          home(HomeCaller::over(actor), Announcer::silent()),
          settings(defaults) {
        home.zone = QTimeZone("UTC");
        await(home.refresh());
        services.home = &home;
        services.settings = &settings;
    }
    Actor<InMemoryOrganizer> actor;
    HomeModel home;
    InMemoryDefaults defaults;
    HomeViewSettings settings;
    EmailListServices services;
};

template <typename Page>
void firstScreen(Page& page) {
    page.resize(width, height);
    page.show();
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(page.grab().cacheKey());
}

void plainFirstScreen(const QStringList& titles) {
    QListView list;
    list.setUniformItemSizes(true);
    QStringListModel model(titles);
    list.setModel(&model);
    firstScreen(list);
}

QStringList titlesOf(const std::vector<ThreadItem>& items) {
    QStringList titles;
    for (const ThreadItem& item : items) titles << item.title.value_or(QString());
    return titles;
}

void savedViewPageLoads(benchmark::State& state) {
    Loaded loaded(int(state.range(0)));
    await(loaded.home.showView(loaded.home.savedViews().front().id));
    const auto& items = loaded.home.viewItems();
    if (items.size() != std::size_t(state.range(0))) state.SkipWithError("the view holds the wrong emails");
    const QStringList titles = titlesOf(items);
    perRow(
        state, std::int64_t(items.size()),
        [&] {
            SavedViewEmailsView page(loaded.services);
            firstScreen(page);
        },
        [&] { plainFirstScreen(titles); });
    state.counters["emails"] = double(items.size());
    state.SetLabel("per page load");
}

void weeklyReviewPageLoads(benchmark::State& state) {
    Loaded loaded(int(state.range(0)));
    await(loaded.home.showSmart({SmartFilter::Case::weeklyReview}));
    const auto& items = loaded.home.smartItems();
    if (items.empty()) state.SkipWithError("Weekly Review holds no emails");
    const QStringList titles = titlesOf(items);
    perRow(
        state, std::int64_t(items.size()),
        [&] {
            SmartFilterEmailsView page(loaded.services);
            firstScreen(page);
        },
        [&] { plainFirstScreen(titles); });
    state.counters["emails"] = double(items.size());
    state.SetLabel("per page load");
}

// As the Waiting tile opens it: a page that follows the model takes its items from there.
void waitingPageLoads(benchmark::State& state) {
    Loaded loaded(int(state.range(0)), true);
    HomeModel* home = &loaded.home;
    const auto items = home->waitingItems();
    if (items.size() != std::size_t(state.range(0))) state.SkipWithError("the wrong emails are waiting");
    const QStringList titles = titlesOf(items);
    perRow(
        state, std::int64_t(items.size()),
        [&] {
            HomeEmailListView page(loaded.services, std::nullopt, {}, true, nullptr);
            page.follow([home] { return home->waitingItems(); }, {&HomeModel::followedChanged});
            firstScreen(page);
        },
        [&] { plainFirstScreen(titles); });
    state.counters["emails"] = double(items.size());
    state.SetLabel("per page load");
}

BENCHMARK(waitingPageLoads)
    ->Arg(1'000)
    ->Arg(33'000)
    ->ArgName("emails")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(savedViewPageLoads)
    ->Arg(1'000)
    ->Arg(HomeModel::savedViewEmails)
    ->ArgName("emails")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(weeklyReviewPageLoads)
    ->Arg(1'000)
    ->Arg(HomeModel::smartListEmails)
    ->ArgName("emails")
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
