// Saved views as Home uses them. The filter over 1,000 to 100,000 email snapshots, beside
// one hand-written pass over the same snapshots with the same tests and one stable sort:
// the cost per snapshot should stay flat (within 1.3x) across the sizes. The store's
// listing of 500 views, beside the same SELECT stepped directly on the same connection:
// decoding and the tag check should keep it within 2x of the bare statement.
#include "Notes/Database/MigrationRunner.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Notes/SavedViews/Filter/SavedViewFilter.h"
#include "Notes/Stores/NoteSearchEngine.h"
#include "Support/Uuid.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <random>

namespace vantel {
namespace {

using Def = SavedViewDefinition;

// Fixed instead of read from the clock, so the due dates, the mail dates and the 365-day window
// fall the same way on whatever day the benchmark runs.
const QDateTime now = QDateTime::fromString(QStringLiteral("2026-06-10T12:00:00+02:00"), Qt::ISODate);
const QTimeZone zone("Europe/Berlin");
const char* const words[] = {"interview", "offer", "invoice", "meeting", "r\u00e9sum\u00e9", "update"};

struct Corpus {
    std::vector<NoteFilterSnapshot> snapshots;
    QSet<QUuid> tags;
};

// The fixed seed repeats the draws in each call, but the ids are fresh UUIDs. The two filter
// benchmarks therefore keep a similar number of snapshots, not the very same ones.
Corpus corpus(int count) {
    std::mt19937 random(19);
    Corpus corpus;
    std::vector<QUuid> tags;
    for (int t = 0; t < 20; ++t) tags.push_back(QUuid::createUuid());
    corpus.tags = QSet<QUuid>(tags.begin(), tags.end());
    for (int i = 0; i < count; ++i) {
        NoteFilterSnapshot s;
        s.noteID = QUuid::createUuid();
        s.text = QStringLiteral("Re: %1 for the %2 role\nA note about the %3")
                     .arg(QString::fromUtf8(words[random() % 6]), QString::fromUtf8(words[random() % 6]),
                          QString::fromUtf8(words[random() % 6]));
        s.tagIDs = {tags[random() % 20], tags[random() % 20]};
        if (random() % 3 != 0) s.status = allTrackerStatuses[random() % 3];
        if (random() % 2 == 0) s.dueOn = now.date().addDays(int(random() % 20) - 10).toString(Qt::ISODate);
        // Mail dates fall in the 400 days up to `now`, so the 365-day window of definition() drops
        // roughly 35 in 400, about 9%.
        s.mailDate = Clock::WallTime(std::chrono::milliseconds(now.toMSecsSinceEpoch())) -
                     std::chrono::seconds(random() % (400 * 86400));
        s.updatedAt = *s.mailDate;
        corpus.snapshots.push_back(std::move(s));
    }
    return corpus;
}

Def definition(const Corpus& corpus) {
    Def d;
    d.text = QStringLiteral("offer");
    d.statuses = {Def::StatusFilter::open, Def::StatusFilter::waiting, Def::StatusFilter::noStatus};
    // Whichever of the 20 tags comes first will do, as they are drawn about equally often. A
    // snapshot has two draws, so it carries this one with a chance of 1 - (19/20)^2, a little
    // under 10%.
    d.tagIDs = {*corpus.tags.begin()};
    d.withinDays = 365;
    return d;
}

void FilterApply(benchmark::State& state) {
    const Corpus input = corpus(int(state.range(0)));
    const Def d = definition(input);
    for (auto _ : state)
        benchmark::DoNotOptimize(SavedViewFilter::apply(d, input.snapshots, input.tags, now, zone));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same conditions written out in one loop, then one stable sort by date.
void FilterOnePass(benchmark::State& state) {
    const Corpus input = corpus(int(state.range(0)));
    const Def d = definition(input);
    const QUuid tag = d.tagIDs.first();
    const Clock::WallTime since = Clock::WallTime(std::chrono::milliseconds(now.toMSecsSinceEpoch())) -
                                  std::chrono::seconds(365 * 86400);
    for (auto _ : state) {
        std::vector<const NoteFilterSnapshot*> kept;
        for (const NoteFilterSnapshot& s : input.snapshots) {
            if (!s.mailDate || *s.mailDate < since) continue;
            // An empty status isn't equal to `done`, so snapshots without one stay, as `noStatus`
            // in the definition asks.
            if (s.status == TrackerStatus::done) continue;
            if (!s.tagIDs.contains(tag)) continue;
            // The text search comes last, behind the tests that only compare values: date and tag
            // alone let through about 0.91 x 0.0975, so fewer than 9 snapshots in 100 reach it.
            if (!NoteSearchEngine::firstMatch(d.text, s.text)) continue;
            // Only pointers are kept, so sorting moves no snapshots; they stay valid because
            // `input` is const and outlives `kept`.
            kept.push_back(&s);
        }
        std::stable_sort(kept.begin(), kept.end(),
                         [](const auto* a, const auto* b) { return a->updatedAt > b->updatedAt; });
        benchmark::DoNotOptimize(kept);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

class Views {
public:
    explicit Views(int count) {
        path_ = dir_.filePath(QStringLiteral("vantel.sqlite"));
        {
            // The inner scope closes this connection once the schema is in place, before the store
            // opens the same file.
            SQLiteDatabase db(path_);
            MigrationRunner().migrate(db);
        }
        store_ = std::make_unique<OrganizerStore>(path_);
        std::vector<TagRecord> tags;
        for (int t = 0; t < 20; ++t)
            tags.push_back(store_->createTag(QStringLiteral("Tag %1").arg(t), std::nullopt));
        for (int v = 0; v < count; ++v) {
            Def d;
            d.text = QStringLiteral("words %1").arg(v);
            // The first id goes round the 20 tags: view 23 takes tag 3. The second is a fresh UUID
            // that belongs to no tag in the store, so a check of the view's tags meets one known
            // and one unknown id.
            d.tagIDs = {tags[std::size_t(v % 20)].id, QUuid::createUuid()};
            d.statuses = {Def::StatusFilter::open};
            d.due = Def::DueFilter::next7Days;
            if (v % 2 == 0) d.withinDays = 30;
            store_->createSavedView(QStringLiteral("View %1").arg(v), d);
        }
    }
    OrganizerStore& store() { return *store_; }

private:
    // Declared before the store, so destroyed after it: the store lets go of the file before the
    // folder is deleted.
    QTemporaryDir dir_;
    QString path_;
    std::unique_ptr<OrganizerStore> store_;
};

void SavedViewsStore(benchmark::State& state) {
    Views views(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(views.store().savedViews());
}

// The listing's statement stepped with SQLite's own calls, each column read once.
void SavedViewsSelect(benchmark::State& state) {
    Views views(int(state.range(0)));
    sqlite3* handle = views.store().database().handle();
    const char* sql =
        "SELECT id, name, definition, sort_key, created_at, updated_at FROM saved_views "
        "ORDER BY sort_key, name_key, id";
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        // Prepared anew in each pass, so parsing and planning count toward the time. A failure
        // ends the program rather than timing a loop without rows.
        if (sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr) != SQLITE_OK) std::abort();
        std::int64_t touched = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            // Text columns are touched by length and integer ones by value; the sum goes to
            // DoNotOptimize so the reads can't be dropped as unused.
            for (int column : {0, 1, 2}) touched += sqlite3_column_bytes(statement, column);
            for (int column : {3, 4, 5}) touched += sqlite3_column_int64(statement, column);
        }
        sqlite3_finalize(statement);
        benchmark::DoNotOptimize(touched);
    }
}

BENCHMARK(FilterApply)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(FilterOnePass)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(SavedViewsStore)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(SavedViewsSelect)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantel

// Expands to main, so it must stand outside the namespaces.
BENCHMARK_MAIN();
