// vantel_bridge_fuzz [--seed N] [--seconds S] [--executions N] [--artifacts FOLDER]
//
// Mutates the seed requests of every bridge route and reads each result as the
// listener does, whole and in random pieces. Stops at the time or the number of
// executions, whichever comes first, and prints how many ran. The seed decides every
// input, so a failure is reproduced by running the same seed again; the input that
// failed, or that was running when the process died, is written to the artifacts
// folder. Exits 1 on a failed check.
#include "BridgeFuzzCorpus.h"
#include "BridgeFuzzMutator.h"
#include "BridgeFuzzTarget.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

// An undefined-behaviour report ends the run by abort(), so the handler below can still
// write the input; the environment's UBSAN_OPTIONS may say otherwise.
extern "C" const char* __ubsan_default_options() {
    return "abort_on_error=1";
}

namespace {

// What the death handler writes: the input in hand and where it goes.
const QByteArray* current = nullptr;
char crashPath[4096] = {};

void writeCurrentInput() {
    if (!current || crashPath[0] == '\0') return;
    const int fd = ::open(crashPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    qsizetype written = 0;
    while (written < current->size()) {
        const ssize_t n =
            ::write(fd, current->constData() + written, static_cast<size_t>(current->size() - written));
        if (n <= 0) break;
        written += n;
    }
    ::close(fd);
    static const char note[] = "bridge fuzz: the input in hand was written to ";
    (void)!::write(STDERR_FILENO, note, sizeof note - 1);
    (void)!::write(STDERR_FILENO, crashPath, std::strlen(crashPath));
    (void)!::write(STDERR_FILENO, "\n", 1);
}

void onFatalSignal(int signal) {
    writeCurrentInput();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

struct Options {
    std::uint64_t seed = 0;
    double seconds = 60;
    std::uint64_t executions = 0;  // 0: no limit
    QString artifacts = QStringLiteral(".");
};

bool parse(int argc, char** argv, Options& options) {
    std::random_device device;
    options.seed = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (i + 1 >= argc) return false;
        const char* value = argv[++i];
        try {
            if (flag == "--seed")
                options.seed = std::stoull(value);
            else if (flag == "--seconds")
                options.seconds = std::stod(value);
            else if (flag == "--executions")
                options.executions = std::stoull(value);
            else if (flag == "--artifacts")
                options.artifacts = QString::fromLocal8Bit(value);
            else
                return false;
        } catch (const std::exception&) {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vantel::fuzz;
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(
            stderr,
            "usage: vantel_bridge_fuzz [--seed N] [--seconds S] [--executions N] [--artifacts FOLDER]\n");
        return 2;
    }
    QDir().mkpath(options.artifacts);
    const QByteArray crashFile =
        QFile::encodeName(options.artifacts + QStringLiteral("/crash-%1.bin").arg(options.seed));
    std::strncpy(crashPath, crashFile.constData(), sizeof crashPath - 1);
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(writeCurrentInput);
#endif
    for (const int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) std::signal(signal, onFatalSignal);

    const QList<QByteArray> seeds = corpus();
    Mutator mutator(options.seed, seeds, dictionary());
    Target target;
    std::printf("bridge fuzz: seed %llu, %lld seed requests, up to %.0f s\n",
                static_cast<unsigned long long>(options.seed), static_cast<long long>(seeds.size()),
                options.seconds);
    std::fflush(stdout);

    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::duration<double>(options.seconds);
    std::uint64_t executions = 0;
    int failures = 0;
    QByteArray input;
    current = &input;
    for (;;) {
        if (options.executions && executions >= options.executions) break;
        // The seeds themselves first, unchanged, then their mutations.
        input = executions < static_cast<std::uint64_t>(seeds.size())
                    ? seeds[static_cast<qsizetype>(executions)]
                    : mutator.next();
        const QList<qsizetype> cuts = mutator.splits(input.size());
        const std::optional<std::string> failure = target.run(input, cuts);
        ++executions;
        if (failure) {
            ++failures;
            const QString path =
                options.artifacts + QStringLiteral("/failure-%1-%2.bin").arg(options.seed).arg(executions);
            QFile file(path);
            if (file.open(QIODevice::WriteOnly)) file.write(input);
            std::fprintf(stderr, "bridge fuzz: execution %llu failed: %s\n  input written to %s\n",
                         static_cast<unsigned long long>(executions), failure->c_str(), qPrintable(path));
            break;
        }
        if ((executions & 255) == 0 && std::chrono::steady_clock::now() >= deadline) break;
    }
    current = nullptr;

    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string answers;
    for (const auto& [status, count] : target.statuses())
        answers += " " + std::to_string(status) + ": " + std::to_string(count) + ";";
    std::printf("bridge fuzz: seed %llu: %llu executions in %.1f s (%.0f a second); answers%s %d failures\n",
                static_cast<unsigned long long>(options.seed), static_cast<unsigned long long>(executions),
                elapsed, elapsed > 0 ? executions / elapsed : 0.0, answers.c_str(), failures);
    return failures == 0 ? 0 : 1;
}
