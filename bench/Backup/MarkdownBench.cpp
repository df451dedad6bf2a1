// The Markdown export and import as the app runs them.
//
// ExportNotes/N: MarkdownNoteExport::exportNotes of a database with N notes (snapshot,
// staging folder, one flushed file per note, the move). Target: the time per note at
// 20,000 within 1.3x of that at 2,000. ExportFloor/N writes the same bytes into the same
// number of new files with plain open/write/fsync, the least any export can do.
//
// ImportFiles/N: MarkdownImport::run over a folder of N files of 4 KiB, each naming a
// known email, through the organizer store's and the note store's actors as the app
// hosts them; the notes are removed between runs so every run writes N notes. Target:
// the time per file at 2,000 within 1.3x of that at 200.
//
// Files and databases go into --folder=DIR, else $TMPDIR, else /var/tmp.
#include "../AwaitTask.h"
#include "../BenchFolder.h"
#include "Backup/MarkdownImport.h"
#include "Backup/MarkdownNoteExport.h"
#include "Notes/Database/SQLiteDatabase.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Notes/Stores/NoteStore.h"
#include "Notes/Stores/NoteStoreActor.h"
#include "Support/Actor.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QUuid>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>

using namespace vantel;

namespace {

QString fresh(const QString& name) {
    const QString path = benchFolder() + QStringLiteral("/markdown-bench-") + name;
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

// A database of `emails` known emails, each with a note of about 1 KiB when `withNotes`.
QString database(const QString& folder, std::int64_t emails, bool withNotes) {
    const QString path = folder + QStringLiteral("/vantel.sqlite");
    {
        NoteStore create(path);
    }
    SQLiteDatabase db(path);
    db.exec(QStringLiteral("BEGIN"));
    const QString body = QString(1000, QLatin1Char('x'));
    for (std::int64_t i = 0; i < emails; ++i) {
        const QString reference = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        db.run(
            QStringLiteral("INSERT INTO email_references (id, account_key, message_id, fallback_fingerprint, "
                           "identity_method, created_at, updated_at) VALUES (?, 'acct', ?, NULL, "
                           "'rfc_message_id', 1, 1)"),
            {reference, QStringLiteral("m%1@example.com").arg(i)});
        if (withNotes)
            db.run(
                QStringLiteral("INSERT INTO notes (id, email_reference_id, content, created_at, updated_at) "
                               "VALUES (?, ?, ?, ?, ?)"),
                {QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), reference,
                 body + QString::number(i), 1'714'555'800'000 + i, 1'714'555'800'000 + i});
    }
    db.exec(QStringLiteral("COMMIT"));
    return path;
}

void perItem(benchmark::State& state) {
    state.counters["per_item"] =
        benchmark::Counter(static_cast<double>(state.range(0)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void ExportNotes(benchmark::State& state) {
    const QString folder = fresh(QStringLiteral("export-%1").arg(state.range(0)));
    const QString path = database(folder, state.range(0), true);
    const QString out = folder + QStringLiteral("/out");
    for (auto _ : state) {
        state.PauseTiming();
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        state.ResumeTiming();
        const auto result = MarkdownNoteExport::exportNotes(path, out, QDateTime::currentDateTimeUtc());
        if (result.noteCount != state.range(0)) state.SkipWithError("wrong note count");
    }
    perItem(state);
    QDir(folder).removeRecursively();
}

void ExportFloor(benchmark::State& state) {
    const QString folder = fresh(QStringLiteral("floor-%1").arg(state.range(0)));
    const QByteArray text = QByteArray(1150, 'x');
    const QString out = folder + QStringLiteral("/out");
    for (auto _ : state) {
        state.PauseTiming();
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        state.ResumeTiming();
        // Each file made beside its folder's descriptor under a short name (no path walked),
        // written and flushed; then the folder flushed once, for the names.
        const int directory = ::open(QFile::encodeName(out).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (std::int64_t i = 0; i < state.range(0) && directory >= 0; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "note-%lld.md", static_cast<long long>(i));
            const int fd = ::openat(directory, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0 || ::write(fd, text.constData(), static_cast<size_t>(text.size())) != text.size() ||
                ::fsync(fd) != 0)
                state.SkipWithError("cannot write");
            if (fd >= 0) ::close(fd);
        }
        if (directory < 0 || ::fsync(directory) != 0) state.SkipWithError("cannot write");
        if (directory >= 0) ::close(directory);
    }
    perItem(state);
    QDir(folder).removeRecursively();
}

void ImportFiles(benchmark::State& state) {
    const QString folder = fresh(QStringLiteral("import-%1").arg(state.range(0)));
    const QString path = database(folder, state.range(0), false);
    const QString files = folder + QStringLiteral("/files");
    QDir().mkpath(files);
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        QFile file(files + QStringLiteral("/note-%1.md").arg(i, 5, 10, QLatin1Char('0')));
        file.open(QIODevice::WriteOnly);
        const QByteArray head = QStringLiteral("---\nmessage_id: <m%1@example.com>\n---\n\n").arg(i).toUtf8();
        file.write(head + QByteArray(4096 - head.size() - 1, 'y') + "\n");
    }
    NoteStoreActor notes(std::make_unique<NoteStore>(path));
    Actor<OrganizerStore> organiser([path] { return std::make_unique<OrganizerStore>(path); });
    const MarkdownImport::Lookup lookup =
        [&organiser](MarkdownImport::EmailName name) -> QCoro::Task<std::optional<ResolvedIdentity>> {
        QFuture<std::optional<ResolvedIdentity>> asking = organiser.call(
            [name](OrganizerStore& store) { return store.knownIdentity(name.messageID, name.account); });
        co_return co_await asking;
    };
    for (auto _ : state) {
        state.PauseTiming();
        SQLiteDatabase(path).run(QStringLiteral("DELETE FROM notes"));
        state.ResumeTiming();
        int imported = 0;
        await([&]() -> QCoro::Task<void> {
            auto importing = MarkdownImport::run(QStringList{files}, notes, lookup);
            imported = (co_await std::move(importing)).imported;
        }());
        if (imported != state.range(0)) state.SkipWithError("not every file was imported");
    }
    perItem(state);
}

BENCHMARK(ExportFloor)->Arg(2'000)->Arg(20'000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(ExportNotes)->Arg(2'000)->Arg(20'000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(ImportFiles)->Arg(200)->Arg(2'000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (!chooseBenchFolder(argc, argv)) return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
