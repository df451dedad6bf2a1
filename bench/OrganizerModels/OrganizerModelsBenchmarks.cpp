// The lists model's refresh at 200 lists over 20,000 and 100,000 emails (beside the best SQL
// for the same answer, alone and in turns with the refresh) and the status board's at
// 5,000 noted emails, each as the application runs it (the organizer store on its own
// worker thread, previews through the note store's actor) beside the same store calls
// made directly in one run on one thread.
#include "../AwaitTask.h"
#include "../PerRow.h"
#include "Notes/Database/MigrationRunner.h"
#include "Notes/Database/SQLiteDatabase.h"
#include "Notes/Models/ChainsListModel.h"
#include "Notes/Models/TrackerModel.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Notes/Previews/NotePreviewLoader.h"
#include "Notes/Stores/NoteSearchEngine.h"
#include "Notes/Stores/NoteStore.h"
#include "Notes/Stores/NoteStoreActor.h"
#include "Support/Uuid.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QTemporaryDir>
#include <QVarLengthArray>

#include <map>
#include <memory>

namespace vantel {
namespace {

constexpr int listCount = 200;
constexpr int emailCount = 20'000;  // the board's store; the lists' is also five times larger
constexpr int notedCount = 5'000;
constexpr int untitledCount = 250;  // noted emails without a label: the board previews 200 of them
constexpr int tagCount = 20;

const char* const statuses[] = {"open", "waiting", "done"};

// One database: every email in one list (every tenth in a second one), the first
// 5,000 emails noted with a status, tags on every other note. Built once per size.
class Corpus {
public:
    explicit Corpus(int emails) {
        path_ = dir_.filePath(QStringLiteral("vantel.sqlite"));
        SQLiteDatabase db(path_);
        MigrationRunner().migrate(db);
        fill(db, emails);
    }
    const QString& path() const { return path_; }

private:
    static void fill(SQLiteDatabase& db, int emails) {
        db.exec(QStringLiteral("BEGIN"));
        QStringList lists, tags;
        for (int i = 0; i < listCount; ++i) {
            lists << newUUIDString();
            db.run(QStringLiteral("INSERT INTO chains (id, name, name_key, created_at, updated_at) "
                                  "VALUES (?, ?, ?, 0, ?)"),
                   {lists.back(), QStringLiteral("List %1").arg(i), QStringLiteral("list %1").arg(i),
                    std::int64_t(i)});
        }
        for (int i = 0; i < tagCount; ++i) {
            tags << newUUIDString();
            db.run(QStringLiteral("INSERT INTO tags (id, name, name_key, created_at, updated_at) "
                                  "VALUES (?, ?, ?, 0, 0)"),
                   {tags.back(), QStringLiteral("Tag %1").arg(i), QStringLiteral("tag %1").arg(i)});
        }
        for (int e = 0; e < emails; ++e) {
            const QString id = newUUIDString();
            db.run(
                QStringLiteral("INSERT INTO email_references (id, account_key, message_id, identity_method, "
                               "created_at, updated_at) VALUES (?, 'acct', ?, 'rfc_message_id', 0, 0)"),
                {id, QStringLiteral("mail-%1@example.com").arg(e)});
            if (e >= untitledCount)
                db.run(
                    QStringLiteral("INSERT INTO email_labels (email_reference_id, title, mail_date, "
                                   "updated_at) VALUES (?, ?, ?, 0)"),
                    {id, QStringLiteral("About the offer #%1").arg(e), std::int64_t(1'700'000'000'000) + e});
            db.run(
                QStringLiteral("INSERT INTO chain_items (chain_id, email_reference_id, added_at, sort_key) "
                               "VALUES (?, ?, 0, ?)"),
                {lists[e % listCount], id, std::int64_t(e)});
            if (e % 10 == 0)
                db.run(QStringLiteral("INSERT INTO chain_items (chain_id, email_reference_id, added_at, "
                                      "sort_key) VALUES (?, ?, 0, ?)"),
                       {lists[(e + 1) % listCount], id, std::int64_t(e)});
            if (e >= notedCount) continue;
            const QString note = newUUIDString();
            db.run(
                QStringLiteral("INSERT INTO notes (id, email_reference_id, content, created_at, updated_at) "
                               "VALUES (?, ?, ?, 0, ?)"),
                {note, id,
                 QStringLiteral("# Call back %1\n- [ ] send the portfolio\nFollow up on Friday.").arg(e),
                 std::int64_t(e)});
            db.run(QStringLiteral(
                       "INSERT INTO note_status (note_id, status, due_on, updated_at) VALUES (?, ?, ?, ?)"),
                   {note, QString::fromUtf8(statuses[e % 3]),
                    e % 4 == 0 ? SQLValue(QStringLiteral("2027-%1-%2")
                                              .arg(1 + e % 12, 2, 10, QChar('0'))
                                              .arg(1 + e % 28, 2, 10, QChar('0')))
                               : SQLValue(),
                    std::int64_t(e)});
            if (e % 2 == 0)
                db.run(QStringLiteral("INSERT INTO note_tags (note_id, tag_id) VALUES (?, ?)"),
                       {note, tags[e % tagCount]});
        }
        db.exec(QStringLiteral("COMMIT"));
    }

    QTemporaryDir dir_;
    QString path_;
};

Corpus& corpus(int emails = emailCount) {
    static std::map<int, std::unique_ptr<Corpus>> made;
    auto& corpus = made[emails];
    if (!corpus) corpus = std::make_unique<Corpus>(emails);
    return *corpus;
}

void ListsRefreshThroughTheModel(benchmark::State& state) {
    const QString path = corpus(int(state.range(0))).path();
    Actor<OrganizerStore> actor([path] { return std::make_unique<OrganizerStore>(path); });
    ChainsListModel model(organizerCaller(actor));
    for (auto _ : state) await(model.refresh());
    state.counters["lists"] = double(model.chains().size());
    state.counters["emails"] = double(model.membership().size());
}

// The lists with their counts, stepped on one raw connection on the caller's thread.
std::int64_t readLists(SQLiteDatabase& db) {
    std::int64_t read = 0;
    db.query(QStringLiteral("SELECT c.id, c.name, c.color, c.created_at, c.updated_at, (SELECT COUNT(*) "
                            "FROM chain_items ci WHERE ci.chain_id = c.id) FROM chains c ORDER BY "
                            "c.updated_at DESC, c.name_key"),
             {}, [&](const SQLiteDatabase::Row& row) {
                 read += row.text(1).has_value() + row.int64(5).value_or(0);
                 return 0;
             });
    return read;
}

// The floor: the lists, then one walk of the list items into a hash by each email's id and
// one walk of the emails, taking the Message-ID of each listed one. Where most emails are
// listed this is the quickest way to the answer: the join below looks each item's email up.
class ListsFloor {
public:
    explicit ListsFloor(int emails) : db_(corpus(emails).path()) {
        db_.exec(QStringLiteral("PRAGMA cache_size = -65536"));
    }
    std::int64_t run() {
        std::int64_t read = readLists(db_);
        QHash<QUuid, QVarLengthArray<QUuid, 2>> lists;
        db_.query(QStringLiteral("SELECT email_reference_id, chain_id FROM chain_items"), {},
                  [&](const SQLiteDatabase::Row& row) {
                      lists[*parseUUIDUtf8(row.bytes(0))].append(*parseUUIDUtf8(row.bytes(1)));
                      return 0;
                  });
        db_.query(QStringLiteral("SELECT id, account_key, message_id FROM email_references"), {},
                  [&](const SQLiteDatabase::Row& row) {
                      const auto found = lists.constFind(*parseUUIDUtf8(row.bytes(0)));
                      if (found != lists.cend())
                          read += row.bytes(1).size() + row.text(2).has_value() + found->size();
                      return 0;
                  });
        return read;
    }

private:
    SQLiteDatabase db_;
};

void ListsBestSQL(benchmark::State& state) {
    ListsFloor floor(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(floor.run());
}

// The same answer by the join, which looks each item's email up by its id: what a store
// where few emails are listed is read by, slower than the walks here.
void ListsJoinSQL(benchmark::State& state) {
    SQLiteDatabase db(corpus(int(state.range(0))).path());
    db.exec(QStringLiteral("PRAGMA cache_size = -65536"));
    for (auto _ : state) {
        std::int64_t read = readLists(db);
        db.query(QStringLiteral("SELECT i.chain_id, r.account_key, r.message_id FROM chain_items i JOIN "
                                "email_references r ON r.id = i.email_reference_id"),
                 {}, [&](const SQLiteDatabase::Row& row) {
                     read += row.text(0).has_value() + row.text(2).has_value();
                     return 0;
                 });
        benchmark::DoNotOptimize(read);
    }
}

// The refresh and the floor in turns, so a busy machine slows both alike.
void ListsRefreshOverBestSQL(benchmark::State& state) {
    const int emails = int(state.range(0));
    const QString path = corpus(emails).path();
    Actor<OrganizerStore> actor([path] { return std::make_unique<OrganizerStore>(path); });
    ChainsListModel model(organizerCaller(actor));
    ListsFloor floor(emails);
    perRow(state, emails, [&] { await(model.refresh()); }, [&] { benchmark::DoNotOptimize(floor.run()); });
    state.counters["emails"] = double(model.membership().size());
}

void BoardRefreshThroughTheModel(benchmark::State& state) {
    const QString path = corpus().path();
    Actor<OrganizerStore> actor([path] { return std::make_unique<OrganizerStore>(path); });
    NoteStoreActor notes(std::make_unique<NoteStore>(path));
    TrackerModel model(organizerCaller(actor), &notes);
    for (auto _ : state) await(model.refresh());
    std::size_t rows = 0;
    for (const TrackerSection& section : model.sections()) rows += section.rows.size();
    state.counters["rows"] = double(rows);
}

// The baseline: tags, lists, the board and the notes of the first 200 untitled entries
// with their previews, in a row on the caller's thread.
void BoardSameStoreCallsDirectly(benchmark::State& state) {
    OrganizerStore store(corpus().path());
    NoteStore notes(corpus().path());
    const TrackerFilter filter{
        std::nullopt, std::nullopt, {TrackerStatus::open, TrackerStatus::waiting, TrackerStatus::done}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.tags());
        benchmark::DoNotOptimize(store.chains());
        const std::vector<TrackerGroup> groups = store.tracker(filter);
        int read = 0;
        for (const TrackerGroup& group : groups)
            for (const TrackerEntry& entry : group.entries)
                if (!entry.title && read < NotePreviewLoader::maximumNotes) {
                    ++read;
                    if (auto record = notes.noteRecord(entry.noteID))
                        benchmark::DoNotOptimize(
                            NoteSearchEngine::preview(record->content, NotePreviewLoader::previewLimit));
                }
    }
}

// Timed by the clock: the window's thread only waits while the store's thread works.
BENCHMARK(ListsRefreshThroughTheModel)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Arg(emailCount)
    ->Arg(5 * emailCount);
BENCHMARK(ListsBestSQL)->Unit(benchmark::kMillisecond)->Arg(emailCount)->Arg(5 * emailCount);
BENCHMARK(ListsJoinSQL)->Unit(benchmark::kMillisecond)->Arg(emailCount)->Arg(5 * emailCount);
BENCHMARK(ListsRefreshOverBestSQL)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Arg(emailCount)
    ->Arg(5 * emailCount);
BENCHMARK(BoardRefreshThroughTheModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BoardSameStoreCallsDirectly)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantel

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);  // the models' awaits need an event loop
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
