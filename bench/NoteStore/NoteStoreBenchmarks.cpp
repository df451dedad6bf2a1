// Loading and saving one note through NoteStore at 1k, 100k and 1M stored notes, each beside
// the same statements issued directly through sqlite3 on a connection opened the same way
// (WAL, synchronous FULL, the same pragmas and cache), so the figures compare the store's
// own overhead. The first note is timed as the application's launch reads it: a store opened
// with its checks of the file left for later, hosted on its own thread, then one note; the
// 1k store's figure is the floor the larger ones are held to. The checks the launch leaves
// for later (the file's quick check and the Message-ID repair, on a connection of their own)
// are timed with the heap they grow at their peak, at the first launch of a version and at a
// later one (which finds them done by the store's marks), beside the floor of the same reads: the
// quick check with the same small cache, then the scan for Message-IDs outside printable
// ASCII stepped through without keeping a row. The direct load is the least a load can do: one prepared
// statement joining the reference and its note; a direct save is one immediate transaction that also records
// a version when the store would and ends with a truncating checkpoint.
//
// Synchronous FULL timing means something only on a real disk, so the databases go into
// --folder=DIR, else $TMPDIR, else /var/tmp (never the RAM-backed runtime folder); a folder
// on tmpfs is reported before the run.
#include "../AwaitTask.h"
#include "../BenchFolder.h"
#include "Notes/Stores/NoteStore.h"
#include "Notes/Stores/NoteStoreActor.h"
#include "Support/Allocator.h"
#include "Support/Uuid.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>

#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <variant>

using namespace vantel;

namespace {

const QString account = QStringLiteral("bench");

QString messageID(std::int64_t number) {
    return QStringLiteral("id-%1@bench.example").arg(number);
}

QString noteText(std::int64_t number) {
    return QStringLiteral(
               "# Call with company %1\n- [ ] send the portfolio\n- [x] book the room\nFollow up on Friday.")
        .arg(number);
}

void check(int code, sqlite3* db) {
    if (code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(db));
}

void exec(sqlite3* db, const char* sql) {
    check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db);
}

// A database of `count` notes, made once per size and removed at exit.
struct Fixture {
    QString folder;
    QString path;
    std::int64_t count = 0;

    explicit Fixture(std::int64_t notes) : count(notes) {
        folder = benchFolder() + QStringLiteral("/bench-note-store-") + QString::number(notes);
        QDir(folder).removeRecursively();
        path = folder + QStringLiteral("/Notes/vantel.sqlite");
        NoteStore(path).deleteEverything();  // creates and migrates the file
        sqlite3* db = nullptr;
        check(sqlite3_open(QFile::encodeName(path).constData(), &db), db);
        exec(db, "PRAGMA synchronous = OFF; BEGIN");
        sqlite3_stmt* reference = nullptr;
        sqlite3_stmt* note = nullptr;
        check(
            sqlite3_prepare_v2(db,
                               "INSERT INTO email_references (id, account_key, message_id, identity_method, "
                               "created_at, updated_at) VALUES (?, ?, ?, 'rfc_message_id', 0, 0)",
                               -1, &reference, nullptr),
            db);
        check(
            sqlite3_prepare_v2(db,
                               "INSERT INTO notes (id, email_reference_id, content, created_at, updated_at) "
                               "VALUES (?, ?, ?, 0, 0)",
                               -1, &note, nullptr),
            db);
        const QByteArray accountBytes = account.toUtf8();
        for (std::int64_t i = 0; i < notes; ++i) {
            const QByteArray referenceID = newUUIDString().toUtf8();
            const QByteArray noteID = newUUIDString().toUtf8();
            const QByteArray message = messageID(i).toUtf8();
            const QByteArray text = noteText(i).toUtf8();
            sqlite3_bind_text(reference, 1, referenceID.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(reference, 2, accountBytes.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(reference, 3, message.constData(), -1, SQLITE_TRANSIENT);
            check(sqlite3_step(reference), db);
            sqlite3_reset(reference);
            sqlite3_bind_text(note, 1, noteID.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(note, 2, referenceID.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(note, 3, text.constData(), -1, SQLITE_TRANSIENT);
            check(sqlite3_step(note), db);
            sqlite3_reset(note);
        }
        sqlite3_finalize(reference);
        sqlite3_finalize(note);
        exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE)");
        sqlite3_close(db);
    }
    ~Fixture() { QDir(folder).removeRecursively(); }

    static Fixture& of(std::int64_t notes) {
        static std::map<std::int64_t, std::unique_ptr<Fixture>> made;
        auto& slot = made[notes];
        if (!slot) {
            made.clear();  // one size on disk at a time
            made[notes] = std::make_unique<Fixture>(notes);
        }
        return *made[notes];
    }
};

// A direct connection opened as SQLiteDatabase opens its connections.
struct Direct {
    struct Loaded {
        QString id, content;
        std::int64_t created = 0, updated = 0;
    };

    sqlite3* db = nullptr;
    sqlite3_stmt* load_ = nullptr;
    explicit Direct(const QString& path) {
        check(sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr),
              db);
        sqlite3_busy_timeout(db, 2000);
        exec(db,
             "PRAGMA foreign_keys = ON; PRAGMA trusted_schema = OFF; PRAGMA secure_delete = ON; "
             "PRAGMA synchronous = FULL; PRAGMA cache_size = -32768; PRAGMA journal_mode = WAL");
    }
    ~Direct() {
        sqlite3_finalize(load_);
        sqlite3_close_v2(db);
    }

    // The least a load can do: one statement, prepared once, finding the reference by its
    // index and joining its note; a single statement reads one consistent state by itself.
    Loaded loadByMessage(const QByteArray& accountBytes, const QByteArray& message) {
        if (!load_)
            check(sqlite3_prepare_v3(
                      db,
                      "SELECT n.id, n.content, n.created_at, n.updated_at FROM email_references r "
                      "JOIN notes n ON n.email_reference_id = r.id WHERE COALESCE(r.account_key, '') "
                      "= ?1 AND +r.account_key = ?1 AND r.message_id = ?2",
                      -1, SQLITE_PREPARE_PERSISTENT, &load_, nullptr),
                  db);
        sqlite3_bind_text(load_, 1, accountBytes.constData(), int(accountBytes.size()), SQLITE_STATIC);
        sqlite3_bind_text(load_, 2, message.constData(), int(message.size()), SQLITE_STATIC);
        Loaded note;
        int code;
        while ((code = sqlite3_step(load_)) == SQLITE_ROW) {
            note.id = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(load_, 0)),
                                        sqlite3_column_bytes(load_, 0));
            note.content = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(load_, 1)),
                                             sqlite3_column_bytes(load_, 1));
            note.created = sqlite3_column_int64(load_, 2);
            note.updated = sqlite3_column_int64(load_, 3);
        }
        sqlite3_reset(load_);
        check(code, db);
        return note;
    }

    // Prepares, binds texts and integers, steps every row through `row`, finalizes.
    template <typename Row>
    void run(const char* sql, std::initializer_list<std::variant<QByteArray, std::int64_t>> values,
             Row&& row) {
        sqlite3_stmt* statement = nullptr;
        check(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), db);
        int index = 1;
        for (const auto& value : values) {
            if (const auto* text = std::get_if<QByteArray>(&value))
                sqlite3_bind_text(statement, index++, text->constData(), static_cast<int>(text->size()),
                                  SQLITE_TRANSIENT);
            else
                sqlite3_bind_int64(statement, index++, std::get<std::int64_t>(value));
        }
        int code;
        while ((code = sqlite3_step(statement)) == SQLITE_ROW) row(statement);
        sqlite3_finalize(statement);
        check(code, db);
    }
    void run(const char* sql, std::initializer_list<std::variant<QByteArray, std::int64_t>> values = {}) {
        run(sql, values, [](sqlite3_stmt*) {});
    }

    QByteArray findReference(const QByteArray& accountBytes, const QByteArray& message) {
        QByteArray id;
        run("SELECT id, identity_method FROM email_references WHERE COALESCE(account_key, '') = ? AND "
            "+account_key = ? "
            "AND message_id = ?",
            {accountBytes, accountBytes, message}, [&](sqlite3_stmt* s) {
                id = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                                sqlite3_column_bytes(s, 0));
            });
        return id;
    }
    Loaded loadNote(const QByteArray& reference) {
        Loaded note;
        run("SELECT n.id, n.content, n.created_at, n.updated_at, r.account_key, r.message_id, "
            "r.fallback_fingerprint "
            "FROM notes n JOIN email_references r ON r.id = n.email_reference_id WHERE n.email_reference_id "
            "= ?",
            {reference}, [&](sqlite3_stmt* s) {
                note.id = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                                            sqlite3_column_bytes(s, 0));
                note.content = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)),
                                                 sqlite3_column_bytes(s, 1));
                note.created = sqlite3_column_int64(s, 2);
                note.updated = sqlite3_column_int64(s, 3);
            });
        return note;
    }
};

std::int64_t nowMilliseconds() {
    return Clock::system().nowMilliseconds();
}

void BM_NoteStoreLoad(benchmark::State& state) {
    Fixture& fixture = Fixture::of(state.range(0));
    NoteStore store(fixture.path);
    std::mt19937_64 random(1);
    for (auto _ : state) {
        const auto note =
            store.note({MessageIdentity::rfc(account, messageID(random() % fixture.count)), std::nullopt});
        benchmark::DoNotOptimize(note);
    }
}

void BM_DirectLoad(benchmark::State& state) {
    Fixture& fixture = Fixture::of(state.range(0));
    Direct direct(fixture.path);
    const QByteArray accountBytes = account.toUtf8();
    std::mt19937_64 random(1);
    for (auto _ : state) {
        const QByteArray message = messageID(random() % fixture.count).toUtf8();
        const auto note = direct.loadByMessage(accountBytes, message);
        benchmark::DoNotOptimize(note);
    }
}

// From the open to the first note shown, as the launch opens the store.
void BM_FirstNote(benchmark::State& state) {
    Fixture& fixture = Fixture::of(state.range(0));
    std::int64_t number = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        NoteStore::Options options;
        options.verifyLater = true;
        NoteStoreActor actor(std::make_unique<NoteStore>(fixture.path, std::move(options)));
        std::optional<Note> note;
        await([&]() -> QCoro::Task<void> {
            note = co_await actor.note(
                {MessageIdentity::rfc(account, messageID(number++ * 7919 % fixture.count)), std::nullopt});
        }());
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!note) state.SkipWithError("the note was not found");
    }
}

void BM_NoteStoreSave(benchmark::State& state) {
    Fixture& fixture = Fixture::of(state.range(0));
    NoteStore store(fixture.path);
    std::mt19937_64 random(2);
    std::int64_t edit = 0;
    for (auto _ : state) {
        const std::int64_t number = random() % fixture.count;
        const Note saved = store.save(noteText(number) + QStringLiteral(" edit %1").arg(++edit),
                                      {MessageIdentity::rfc(account, messageID(number)), std::nullopt});
        benchmark::DoNotOptimize(saved);
    }
}

void BM_DirectSave(benchmark::State& state) {
    Fixture& fixture = Fixture::of(state.range(0));
    Direct direct(fixture.path);
    const QByteArray accountBytes = account.toUtf8();
    std::mt19937_64 random(3);
    std::int64_t edit = 0;
    for (auto _ : state) {
        const std::int64_t number = random() % fixture.count;
        const QByteArray message = messageID(number).toUtf8();
        const QByteArray text = (noteText(number) + QStringLiteral(" edit %1").arg(++edit)).toUtf8();
        direct.run("BEGIN IMMEDIATE");
        const std::int64_t now = nowMilliseconds();
        const QByteArray reference = direct.findReference(accountBytes, message);
        const auto existing = direct.loadNote(reference);
        std::optional<std::int64_t> newest;
        direct.run("SELECT MAX(updated_at) FROM note_versions WHERE email_reference_id = ?", {reference},
                   [&](sqlite3_stmt* s) {
                       if (sqlite3_column_type(s, 0) != SQLITE_NULL) newest = sqlite3_column_int64(s, 0);
                   });
        if (!newest || now - *newest >= NoteStore::versionInterval) {
            direct.run(
                "INSERT INTO note_versions (id, email_reference_id, content, created_at, updated_at) VALUES "
                "(?, ?, ?, ?, ?)",
                {newUUIDString().toUtf8(), reference, existing.content.toUtf8(),
                 std::min(now, existing.updated), now});
            direct.run(
                "DELETE FROM note_versions WHERE email_reference_id = ? AND id NOT IN (SELECT id FROM "
                "note_versions WHERE email_reference_id = ? ORDER BY updated_at DESC, created_at DESC, id "
                "DESC LIMIT ?)",
                {reference, reference, std::int64_t{50}});
        }
        direct.run("UPDATE notes SET content = ?, updated_at = ? WHERE id = ?",
                   {text, now, existing.id.toUtf8()});
        direct.run("UPDATE email_references SET updated_at = ? WHERE id = ?", {now, reference});
        const auto saved = direct.loadNote(reference);
        direct.run("COMMIT");
        direct.run("PRAGMA wal_checkpoint(TRUNCATE)");
        benchmark::DoNotOptimize(saved);
    }
}

// The most heap in use above what it was at the start, while `work` runs: sampled every
// millisecond on a thread of its own.
template <typename Work>
double heapPeakMegabytes(Work&& work) {
    const auto inUse = [] {
        const struct mallinfo2 info = mallinfo2();
        return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
    };
    const std::int64_t start = inUse();
    std::atomic<std::int64_t> peak = start;
    std::atomic<bool> done = false;
    std::thread sampler([&] {
        while (!done) {
            const std::int64_t now = inUse();
            if (now > peak) peak = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    work();
    done = true;
    sampler.join();
    return static_cast<double>(std::max<std::int64_t>(0, peak - start)) / (1024.0 * 1024.0);
}

// Argument 1: 0 the first launch at this version (the store's marks of the checks taken away
// before each), 1 a later launch, which finds them done.
void BM_LaterChecks(benchmark::State& state) {
    Fixture& fixture = Fixture::of(state.range(0));
    const bool first = state.range(1) == 0;
    double peak = 0;
    bool ran = false;
    for (auto _ : state) {
        state.PauseTiming();
        if (first) {
            Direct direct(fixture.path);
            direct.run("DELETE FROM store_checks");
        }
        NoteStore::Options options;
        options.verifyLater = true;
        NoteStore store(fixture.path, std::move(options));
        auto checks = store.takeLaterChecks();
        state.ResumeTiming();
        peak = std::max(peak, heapPeakMegabytes([&] {
                            ran = checks != nullptr;
                            if (checks && !checks->run()) state.SkipWithError("the checks were stopped");
                        }));
    }
    if (first && !ran) state.SkipWithError("the checks did not run");
    state.counters["heap_peak_MB"] = peak;
    state.counters["checked"] = ran ? 1 : 0;
}

void BM_LaterChecksFloor(benchmark::State& state) {
    Fixture& fixture = Fixture::of(state.range(0));
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Direct direct(fixture.path);
        direct.run("PRAGMA cache_size = -1024");
        state.ResumeTiming();
        peak = std::max(peak, heapPeakMegabytes([&] {
                            direct.run("PRAGMA quick_check");
                            std::int64_t rows = 0;
                            direct.run(
                                "SELECT id, account_key, message_id FROM email_references WHERE message_id "
                                "IS NOT NULL AND message_id GLOB '*[^ -~]*' ORDER BY updated_at DESC, id",
                                {}, [&](sqlite3_stmt*) { ++rows; });
                            benchmark::DoNotOptimize(rows);
                        }));
    }
    state.counters["heap_peak_MB"] = peak;
}

}  // namespace

// Each size runs its benchmarks together, so the pairs share one fixture and one run.
BENCHMARK(BM_NoteStoreLoad)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectLoad)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstNote)->Arg(1000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoteStoreSave)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectSave)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LaterChecks)->Args({1000, 0})->Args({1000, 1})->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaterChecksFloor)->Arg(1000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoteStoreLoad)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectLoad)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstNote)->Arg(100000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoteStoreSave)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectSave)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LaterChecks)->Args({100000, 0})->Args({100000, 1})->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaterChecksFloor)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoteStoreLoad)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectLoad)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstNote)->Arg(1000000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoteStoreSave)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectSave)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LaterChecks)
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaterChecksFloor)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    keepFreedMemoryForReuse();
    bool onTmpfs = false;
    if (!chooseBenchFolder(argc, argv, &onTmpfs)) return 1;
    benchmark::AddCustomContext("database_on_tmpfs", onTmpfs ? "yes" : "no");
    QCoreApplication app(argc, argv);  // the first note is awaited on an event loop
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
