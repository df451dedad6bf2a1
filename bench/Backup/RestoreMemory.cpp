// The heap a restore takes to open a sealed backup, as the backup window runs it: the file's
// header inspected (BackupReader::load), then the file read again a chunk at a time with the
// passphrase and decoded as it authenticates (BackupReader::open). Beside it, the same file
// opened whole, as the window once did: read whole and inspected, opened into the whole text
// (BackupEnvelope::open) and parsed (BackupReader::parse, wiping the text once decoded). The backup is made
// first from the store given, sealed as the automatic backups are (at the least iterations a reader takes:
// the rounds change the time, not the memory), once with the store's rows held whole as a
// backup was once made, then read in batches as the app makes it; each export's time and
// heap are printed.
//
//   bench_restore_memory STORE FOLDER
//
// Prints the file's size and, for each opening, the heap (RssAnon) before it, its peak during
// it (sampled every 10 ms) and the seconds it took. The floor is the decoded backup alone:
// what the restore must hold whatever the file's form.
#include "Backup/BackupDatabase.h"
#include "Backup/BackupEnvelope.h"
#include "Backup/BackupExporter.h"
#include "Backup/BackupReader.h"
#include "Backup/RestoreMode.h"
#include "Support/Allocator.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

using namespace vantel;

namespace {

double heapMB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("RssAnon:", 0) == 0) return std::stod(line.substr(8)) / 1024;
    return 0;
}

// The peak of the heap while `work` runs.
template <typename Work>
double peakDuring(Work&& work) {
    std::atomic<bool> done = false;
    double peak = heapMB();
    std::thread sampler([&] {
        while (!done) {
            peak = std::max(peak, heapMB());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    work();
    done = true;
    sampler.join();
    return std::max(peak, heapMB());
}

}  // namespace

int main(int argc, char** argv) {
    keepFreedMemoryForReuse();
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s STORE FOLDER\n", argv[0]);
        return 2;
    }
    const QString store = QString::fromLocal8Bit(argv[1]);
    const QString file = QString::fromLocal8Bit(argv[2]) + QStringLiteral("/restore-memory.tobrenzbackup");
    const SecretBytes passphrase(QStringLiteral("a passphrase for the measurement"));
    const BackupLimits limits;
    constexpr std::uint32_t rounds = BackupEnvelope::standardMinimumIterations;
    const BackupExporter::Encryption sealing{&passphrase, {rounds, 12}, rounds};
    // The export as the app runs it, and the same rows held whole as before it was batched.
    const auto exporting = [&](const char* how, const auto& work) {
        giveFreedMemoryBack();
        const double heap = heapMB();
        const auto start = std::chrono::steady_clock::now();
        const double top = peakDuring(work);
        std::printf("export %s: %.1f s, +%.1f MB heap\n", how,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                    top - heap);
    };
    const QDateTime now = QDateTime::currentDateTimeUtc();
    exporting("held whole", [&] {
        BackupExporter::exportSnapshot(BackupDatabase::snapshot(store), file, QStringLiteral("1.0"), now,
                                       limits, sealing);
    });
    exporting("read in batches", [&] {
        const auto result =
            BackupExporter::exportBackup(store, file, QStringLiteral("1.0"), now, limits, sealing);
        if (!result.batched) std::printf("(a record was left out: the rows were read whole)\n");
    });
    // Each opening from the same heap; the first names the file's size and notes.
    const auto opening = [&](const char* how, const auto& open) {
        giveFreedMemoryBack();
        const double before = heapMB();
        const auto started = std::chrono::steady_clock::now();
        std::size_t notes = 0;
        const double peak = peakDuring([&] { notes = open().notes.size(); });
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf(
            "file %.1f MB, %zu notes, opened %s: heap before %.1f MB, peak %.1f MB (+%.1f MB) in %.1f s\n",
            static_cast<double>(QFileInfo(file).size()) / 1048576.0, notes, how, before, peak, peak - before,
            seconds);
    };
    opening("whole (file, then text, then records)", [&] {
        QFile whole(file);
        if (!whole.open(QIODevice::ReadOnly)) std::abort();
        const BackupEnvelope::Sealed sealed = BackupEnvelope::inspect(whole.readAll(), limits, rounds);
        SecureBytes plain = BackupEnvelope::open(sealed, passphrase, rounds);
        return BackupReader::parse(plain, limits);
    });
    opening("as the backup window does (a chunk at a time)", [&] {
        const BackupReader::LoadedBackup loaded = BackupReader::load(file, limits);
        return BackupReader::open(*loaded.encrypted, passphrase, limits);
    });
    giveFreedMemoryBack();
    const double floorBefore = heapMB();
    ValidatedBackup backup =
        BackupReader::open(*BackupReader::load(file, limits).encrypted, passphrase, limits);
    giveFreedMemoryBack();
    // The checked backup alone, once the file and its text are gone.
    const double held = heapMB();
    std::printf("the checked backup alone +%.1f MB\n", held - floorBefore);
    // Its merge into a copy of the store, as the choice sheet's Restore runs it (the safety
    // copy beside it).
    const QString copy = QString::fromLocal8Bit(argv[2]) + QStringLiteral("/restore-memory.sqlite");
    QFile::remove(copy);
    if (!QFile::copy(store, copy)) std::abort();
    const auto merging = std::chrono::steady_clock::now();
    const double merged = peakDuring(
        [&] { BackupDatabase::restore(backup, RestoreMode::merge, copy, QString::fromLocal8Bit(argv[2])); });
    std::printf("merged into a copy of the store: heap peak +%.1f MB over the checked backup in %.1f s\n",
                merged - held,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - merging).count());
    QFile::remove(copy);
    for (const QString& name :
         QDir(QString::fromLocal8Bit(argv[2])).entryList({QStringLiteral("pre-restore-*")}))
        QFile::remove(QString::fromLocal8Bit(argv[2]) + QLatin1Char('/') + name);
    QFile::remove(file);
    return 0;
}
