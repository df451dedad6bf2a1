// Restoring a backup as the backup window runs it: BackupDatabase::restore with its
// safety copy, one transaction, the checks and the checkpoint.
//
// ReplaceAll/100k: a 100k-note backup replacing a freshly migrated database, beside the
// same references and notes inserted into the same fresh file through two prepared
// statements in one transaction, each table's rows in the order of their keys, on a
// connection opened like the stores' with their cache (the fastest way to write those
// rows). Target: the restore within 2x of that.
// MergeIntoItself/N: a backup merged into the database it was taken of, so every row
// matches and nothing changes; the time per note should stay flat from 10k to 100k.
//
// Synchronous FULL timing means something only on a real disk, so the databases go into
// --folder=DIR, else $TMPDIR, else /var/tmp.
#include "../BenchFolder.h"
#include "Backup/BackupDatabase.h"
#include "Backup/BackupReader.h"
#include "Notes/Stores/NoteStore.h"
#include "Support/Allocator.h"
#include "Support/Uuid.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <vector>

using namespace vantel;

namespace {

void check(int code, sqlite3* db) {
    if (code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// A connection opened as SQLiteDatabase opens one.
struct Direct {
    sqlite3* db = nullptr;
    explicit Direct(const QString& path) {
        check(sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr),
              db);
        sqlite3_busy_timeout(db, 2000);
        exec(
            "PRAGMA foreign_keys = ON; PRAGMA trusted_schema = OFF; PRAGMA secure_delete = ON; "
            "PRAGMA synchronous = FULL; PRAGMA cache_size = -32768; PRAGMA journal_mode = WAL");
    }
    ~Direct() { sqlite3_close_v2(db); }
    void exec(const char* sql) { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db); }

    // The backup's references and notes through two statements prepared once.
    void insert(const ValidatedBackup& backup) {
        sqlite3_stmt* reference = nullptr;
        sqlite3_stmt* note = nullptr;
        check(sqlite3_prepare_v2(
                  db,
                  "INSERT INTO email_references (id, account_key, message_id, fallback_fingerprint, "
                  "identity_method, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
                  -1, &reference, nullptr),
              db);
        check(sqlite3_prepare_v2(
                  db,
                  "INSERT INTO notes (id, email_reference_id, content, created_at, updated_at) VALUES "
                  "(?, ?, ?, ?, ?)",
                  -1, &note, nullptr),
              db);
        const auto text = [](sqlite3_stmt* s, int at, const std::string& value) {
            sqlite3_bind_text64(s, at, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        };
        // In the order of their keys, so that each table's own tree grows at its end.
        const auto byID = [](const auto& rows) {
            std::vector<const std::decay_t<decltype(rows.front())>*> ordered;
            ordered.reserve(rows.size());
            for (const auto& row : rows) ordered.push_back(&row);
            std::sort(ordered.begin(), ordered.end(),
                      [](const auto* a, const auto* b) { return a->id < b->id; });
            return ordered;
        };
        exec("BEGIN IMMEDIATE");
        for (const auto* row : byID(backup.references)) {
            const auto& r = *row;
            text(reference, 1, r.id);
            text(reference, 2, *r.accountKey);
            text(reference, 3, *r.messageId);
            sqlite3_bind_null(reference, 4);
            text(reference, 5, r.identityMethod);
            sqlite3_bind_int64(reference, 6, r.createdAt);
            sqlite3_bind_int64(reference, 7, r.updatedAt);
            check(sqlite3_step(reference), db);
            sqlite3_reset(reference);
        }
        for (const auto* row : byID(backup.notes)) {
            const auto& r = *row;
            text(note, 1, r.id);
            text(note, 2, r.emailReferenceId);
            text(note, 3, r.content);
            sqlite3_bind_int64(note, 4, r.createdAt);
            sqlite3_bind_int64(note, 5, r.updatedAt);
            check(sqlite3_step(note), db);
            sqlite3_reset(note);
        }
        exec("COMMIT; PRAGMA wal_checkpoint(TRUNCATE)");
        sqlite3_finalize(reference);
        sqlite3_finalize(note);
    }
};

// A database of `count` notes, its checked backup and a freshly migrated empty file.
struct Fixture {
    QString folder, path, empty;
    ValidatedBackup backup;

    explicit Fixture(std::int64_t count) {
        folder = benchFolder() + QStringLiteral("/bench-backup-restore-") + QString::number(count);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        empty = folder + QStringLiteral("/empty.sqlite");
        NoteStore(empty).deleteEverything();
        path = folder + QStringLiteral("/vantel.sqlite");
        QFile::copy(empty, path);
        ValidatedBackup rows;
        for (std::int64_t i = 0; i < count; ++i) {
            const std::string reference = newUUIDString().toStdString();
            rows.references.push_back({reference, "bench", "id-" + std::to_string(i) + "@bench.example",
                                       std::nullopt, "rfc_message_id", 1'700'000'000'000 + i,
                                       1'700'000'000'000 + i});
            rows.notes.push_back({newUUIDString().toStdString(), reference,
                                  "# Call with company " + std::to_string(i) +
                                      "\n- [ ] send the portfolio\n- [x] book the room\nFollow up on Friday.",
                                  1'700'000'000'000 + i, 1'700'000'000'000 + i});
        }
        Direct(path).insert(rows);
        const auto document = BackupDocument::make(BackupDatabase::snapshot(path),
                                                   QDateTime::currentDateTimeUtc(), QStringLiteral("bench"));
        backup = BackupReader::parse(document.encoded(), {});
    }
    ~Fixture() { QDir(folder).removeRecursively(); }

    // A fresh target at `target`, without old safety copies.
    void freshCopy(const QString& target) const {
        QDir(folder + QStringLiteral("/target")).removeRecursively();
        QDir().mkpath(folder + QStringLiteral("/target"));
        QFile::copy(empty, target);
    }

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

void ReplaceAll(benchmark::State& state) {
    Fixture& fixture = Fixture::of(state.range(0));
    const QString target = fixture.folder + QStringLiteral("/target/vantel.sqlite");
    for (auto _ : state) {
        state.PauseTiming();
        fixture.freshCopy(target);
        state.ResumeTiming();
        const RestoreResult result = BackupDatabase::restore(fixture.backup, RestoreMode::replaceAll, target);
        benchmark::DoNotOptimize(result);
    }
    state.counters["notes"] = static_cast<double>(state.range(0));
}

void ReplaceAllBaseline(benchmark::State& state) {
    Fixture& fixture = Fixture::of(state.range(0));
    const QString target = fixture.folder + QStringLiteral("/target/vantel.sqlite");
    for (auto _ : state) {
        state.PauseTiming();
        fixture.freshCopy(target);
        state.ResumeTiming();
        Direct(target).insert(fixture.backup);
    }
    state.counters["notes"] = static_cast<double>(state.range(0));
}

void MergeIntoItself(benchmark::State& state) {
    Fixture& fixture = Fixture::of(state.range(0));
    const QString copies = fixture.folder + QStringLiteral("/Backups");
    for (auto _ : state) {
        const RestoreResult result =
            BackupDatabase::restore(fixture.backup, RestoreMode::merge, fixture.path);
        if (result.keptExisting != state.range(0)) state.SkipWithError("the merge changed notes");
        state.PauseTiming();
        QDir(copies).removeRecursively();
        state.ResumeTiming();
    }
    state.counters["per_note"] =
        benchmark::Counter(static_cast<double>(state.range(0)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(ReplaceAllBaseline)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReplaceAll)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MergeIntoItself)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    keepFreedMemoryForReuse();
    if (!chooseBenchFolder(argc, argv)) return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
