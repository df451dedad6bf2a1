// The quick-open palette as the Home window runs it, at 1,000, 5,000 and 20,000 records
// (companies, with a tenth as many tags and lists): the entries built from the loaded
// Home model and their titles lowered, then for each keystroke of a typed company name the
// one match the palette's rows and overflow count share. The floor is one scan per keystroke over
// titles lowercased beforehand, the least any matching by substring can do. The per-entry
// cost should stay flat as the records grow.
#include "../AwaitTask.h"
#include "../PerRow.h"
#include "Appearance/Announcements/Announcer.h"
#include "Home/Model/HomeModel.h"
#include "Home/Sidebar/HomeViewSettings.h"
#include "Home/Views/HomePaletteItems.h"
#include "Notes/Chains/OrganizerStore.h"
#include "Notes/Database/MigrationRunner.h"
#include "Doubles/InMemoryDefaults.h"
#include "Support/Actor.h"
#include "Support/Uuid.h"
#include "Tracker/InternshipsModel.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QStringMatcher>
#include <QTemporaryDir>

#include <map>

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
            db.run(QStringLiteral("INSERT INTO threads (id, name, company_key, domain, created_at, updated_at) "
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

void BuildAndMatchPerKeystroke(benchmark::State& state) {
    const int records = int(state.range(0));
    const QString path = corpus(records).path();
    Actor<OrganizerStore> actor([path] { return std::make_unique<OrganizerStore>(path); });
    HomeModel home(HomeCaller::over(actor), Announcer::silent());
    await(home.refresh());
    InMemoryDefaults defaults;
    HomeViewSettings settings(defaults);
    InternshipsModel trackers(nullptr);
    HomePageContext context{home, trackers, settings, nullptr, nullptr, {}, {}, nullptr, {}, {}, nullptr, nullptr};
    const std::vector<PaletteItem> built = HomePaletteItems::build(context);

    // The floor: titles lowercased once, then one substring scan per keystroke.
    QStringList titles;
    for (const PaletteItem& item : built) titles << item.title.toLower();
    const auto work = [&] {
        const std::vector<PaletteItem> items = HomePaletteItems::build(context);
        // The palette lowers the titles when it gets its entries; its rows and overflow count
        // share one match a keystroke.
        const PaletteMatch::Prepared prepared(items);
        for (qsizetype end = 1; end <= typed.size(); ++end)
            benchmark::DoNotOptimize(PaletteMatch::search(items, prepared, typed.left(end), 8, PaletteRecents::ids()));
    };
    const auto floor = [&] {
        for (qsizetype end = 1; end <= typed.size(); ++end) {
            const QStringMatcher matcher(typed.left(end));
            int found = 0;
            for (const QString& title : titles) found += matcher.indexIn(title) >= 0;
            benchmark::DoNotOptimize(found);
        }
    };
    perRow(state, std::int64_t(built.size()), work, floor);
    state.counters["entries"] = double(built.size());
}

BENCHMARK(BuildAndMatchPerKeystroke)->Arg(1'000)->Arg(5'000)->Arg(20'000)->ArgName("records")->UseManualTime()->Unit(benchmark::kMillisecond);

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
