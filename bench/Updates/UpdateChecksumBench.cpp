// The checksum of a downloaded release file, as the update model computes it (1 MiB reads),
// against the baseline of one SHA-256 over the whole file mapped into memory.
#include "Updates/UpdateDownload.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Times two ways of hashing the same 64 MiB file and reports bytes per second for each. The first
// call to releaseFile writes the file, and later calls return the same path. Both benchmarks make
// that call before their timed loop, so writing the file is never measured.
constexpr qint64 fileSize = 64LL * 1024 * 1024;

const QString& releaseFile() {
    // Declared before path because the initializer below needs the folder to exist; the folder and
    // its file are removed at exit.
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = QDir(folder.path()).filePath(QStringLiteral("Vantel-1.5.0.tar.gz"));
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, '\0');
        // The cast keeps the low byte, giving 7, 38, 69 and so on, repeating every 256 bytes.
        for (int i = 0; i < block.size(); ++i) block[i] = char(i * 31 + 7);
        // Writes 64 whole blocks; a fileSize that is no multiple of 1 MiB would be overshot,
        // skewing the reported throughput.
        for (qint64 written = 0; written < fileSize; written += block.size()) out.write(block);
        return file;
    }();
    return path;
}

void checksumInChunks(benchmark::State& state) {
    const QString& path = releaseFile();
    for (auto _ : state) benchmark::DoNotOptimize(vantel::UpdateDownload::sha256Hex(path));
    state.SetBytesProcessed(state.iterations() * fileSize);
}

void baselineMappedDigest(benchmark::State& state) {
    const QByteArray path = QFile::encodeName(releaseFile());
    // Opening, mapping and unmapping are timed along with the digest.
    for (auto _ : state) {
        const int fd = ::open(path.constData(), O_RDONLY);
        struct stat info{};
        ::fstat(fd, &info);
        void* data = ::mmap(nullptr, std::size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_Digest(data, std::size_t(info.st_size), digest, &length, EVP_sha256(), nullptr);
        benchmark::DoNotOptimize(digest);
        ::munmap(data, std::size_t(info.st_size));
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * fileSize);
}

}  // namespace

BENCHMARK(checksumInChunks)->Unit(benchmark::kMillisecond);
BENCHMARK(baselineMappedDigest)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
