// The quick-open palette as the Home window runs it, at 1,000, 5,000 and 20,000 records
// (companies, with a tenth as many tags and lists).
//
// Keystroke/N: each keystroke of a typed company name over the entries the palette holds
// while it is open: the one match its rows and overflow count share. The floor scans titles
// lowercased beforehand, the first keystroke all of them and each later one only the titles
// the keystroke before matched, the least any matching by substring can do. Target: within
// 2x of it, and flat per entry as the records grow.
// OpenAndType/N: the same with the palette's opening (the entries built from the loaded Home
// model and their titles lowered) counted in, beside the same floor: what one opening and a
// typed name cost together.
#include "../AwaitTask.h"
#include "../PerRow.h"
#include "Appearance/Announcements/Announcer.h"
#include "Doubles/InMemoryDefaults.h"
#include "Home/Model/HomeModel.h"
#include "Home/Sidebar/HomeViewSettings.h"
#include "Home/Views/HomePaletteItems.h"
#include "Notes/Database/MigrationRunner.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Support/Actor.h"
#include "Support/Uuid.h"
#include "Tracker/InternshipsModel.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QStringMatcher>
#include <QTemporaryDir>

#include <map>
#include <numeric>
#include <vector>

namespace vantel {
namespace {

const QString typed = QStringLiteral("company 1234");

class Corpus {
public:
    explicit Corpus(int records) {
        path_ = dir_.filePath(QStringLiteral("vantel.sqlite"));
        SQLiteDatabase db(path_);
        MigrationRunner().migrate(db);
        db.exec(QStringLiteral("BEGIN"));
        for (int t = 0; t < records; ++t)
            db.run(
                QStringLiteral("INSERT INTO threads (id, name, company_key, domain, created_at, updated_at) "
                               "VALUES (?, ?, ?, ?, 0, 0)"),
                {newUUIDString(), QStringLiteral("Company %1").arg(t), QStringLiteral("company%1.com").arg(t),
                 QStringLiteral("company%1.com").arg(t)});
        db.exec(QStringLiteral("COMMIT"));
        OrganizerStore store(path_);
        for (int i = 0; i < records / 10; ++i) {
            store.createTag(QStringLiteral("Tag %1").arg(i), std::nullopt);
            store.createChain(QStringLiteral("List %1").arg(i), std::nullopt);
        }
    }
    const QString& path() const { return path_; }

private:
    QTemporaryDir dir_;
    QString path_;
};

Corpus& corpus(int records) {
    static std::map<int, std::unique_ptr<Corpus>> made;
    auto& slot = made[records];
    if (!slot) slot = std::make_unique<Corpus>(records);
    return *slot;
}

struct Opened {
    explicit Opened(int records)
        : actor([path = corpus(records).path()] { return std::make_unique<OrganizerStore>(path); }),
          home(HomeCaller::over(actor), Announcer::silent()),
          settings(defaults),
          trackers(nullptr),
          // A search and a close, as the window gives the palette: every place then ends a search first.
          context{home,  trackers, settings, nullptr, nullptr, {}, {}, nullptr, [](const QString&) {},
                  [] {}, nullptr,  nullptr} {
        await(home.refresh());
        for (const PaletteItem& item : HomePaletteItems::build(context)) titles << item.title.toLower();
    }

    // A scan a keystroke over the lowered titles, each keystroke's over the previous one's
    // matches alone: a title that holds the longer text holds the shorter one.
    void floor() const {
        std::vector<qsizetype> matching(std::size_t(titles.size()));
        std::iota(matching.begin(), matching.end(), qsizetype(0));
        std::vector<qsizetype> narrowed;
        for (qsizetype end = 1; end <= typed.size(); ++end) {
            const QStringMatcher matcher(typed.left(end));
            narrowed.clear();
            for (const qsizetype at : matching)
                if (matcher.indexIn(titles[at]) >= 0) narrowed.push_back(at);
            matching.swap(narrowed);
            benchmark::DoNotOptimize(matching.size());
        }
    }

    static void type(const std::vector<PaletteItem>& items, const PaletteMatch::Prepared& prepared) {
        for (qsizetype end = 1; end <= typed.size(); ++end)
            benchmark::DoNotOptimize(
                PaletteMatch::search(items, prepared, typed.left(end), 8, PaletteRecents::ids()));
    }

    Actor<OrganizerStore> actor;
    HomeModel home;
    InMemoryDefaults defaults;
    HomeViewSettings settings;
    InternshipsModel trackers;
    HomePageContext context;
    QStringList titles;
};

void Keystroke(benchmark::State& state) {
    Opened opened(int(state.range(0)));
    // The palette lowers the titles when it gets its entries.
    const std::vector<PaletteItem> items = HomePaletteItems::build(opened.context);
    const PaletteMatch::Prepared prepared(items);
    perRow(
        state, std::int64_t(items.size()), [&] { Opened::type(items, prepared); }, [&] { opened.floor(); });
    state.counters["entries"] = double(items.size());
}

void OpenAndType(benchmark::State& state) {
    Opened opened(int(state.range(0)));
    const auto work = [&] {
        const std::vector<PaletteItem> items = HomePaletteItems::build(opened.context);
        const PaletteMatch::Prepared prepared(items);
        Opened::type(items, prepared);
    };
    perRow(state, std::int64_t(opened.titles.size()), work, [&] { opened.floor(); });
    state.counters["entries"] = double(opened.titles.size());
}

BENCHMARK(Keystroke)->Arg(1'000)->Arg(5'000)->Arg(20'000)->ArgName("records")->UseManualTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(OpenAndType)
    ->Arg(1'000)
    ->Arg(5'000)
    ->Arg(20'000)
    ->ArgName("records")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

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
