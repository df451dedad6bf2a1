// vantel_backup_fuzz [--seed N] [--seconds S] [--executions N] [--artifacts FOLDER]
//
// Mutates valid backups (every level, every record type) with byte edits, splices and
// tokens of the format, and reads each result as a restore does: the header, parse, and
// the record checks of whatever decodes, checksum or not. Every accepted backup is
// written again and must read back equal. The seed decides every input; the input in
// hand when a check fails or the process dies is written to the artifacts folder.
#include "Backup/BackupDecoding.h"
#include "Backup/BackupFixture.h"
#include "Backup/BackupReader.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

// The undefined-behaviour sanitizer calls this hook for its default options. Aborting on a report
// raises SIGABRT, so such a finding passes through onFatalSignal and its input is saved.
extern "C" const char* __ubsan_default_options() {
    return "abort_on_error=1";
}

namespace {

using namespace vantel;

// Borrowed, not owned: main points it at each input before the run so that the crash paths can
// find the bytes.
const QByteArray* current = nullptr;
// Filled once before the handlers are installed, because building a path inside a signal handler
// would need allocation.
char crashPath[4096] = {};

// Reached from signal handlers, so it keeps to open, write and close on data prepared beforehand.
// An existing file at the path is replaced.
void writeCurrentInput() {
    if (!current || crashPath[0] == '\0') return;
    const int fd = ::open(crashPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    (void)!::write(fd, current->constData(), static_cast<size_t>(current->size()));
    ::close(fd);
}

void onFatalSignal(int signal) {
    writeCurrentInput();
    // With the default action restored, raising the signal again ends the process with the
    // original signal, so whoever started it still sees a crash.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

QList<QByteArray> seeds() {
    namespace fx = backupfixture;
    QList<QByteArray> out;
    out << fx::document().encoded();
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1'714'555'800, Qt::UTC);
    out << BackupDocument::make({}, at, QStringLiteral("dev")).encoded();
    // Builds one document for each listed level with the sections the conditions below allow:
    // level 1 has a reference and a note, level 2 adds chains and tags, and level 8 has those plus
    // threads, applications, versions and person cards.
    for (const std::int64_t level : {1, 2, 5, 8, 11}) {
        BackupDocument d = fx::document();
        d.schemaVersion = level;
        BackupDocument::Payload p;
        p.emailReferences = {d.data.emailReferences[0]};
        p.notes = {d.data.notes[0]};
        if (level >= 2) p.chains = d.data.chains, p.chainItems = d.data.chainItems, p.tags = d.data.tags;
        if (level >= 5) p.threads = d.data.threads, p.applications = d.data.applications;
        // From level 5 the first application gets a plain stage in place of its trackerId.
        if (level >= 5) p.applications->front().trackerId.reset(), p.applications->front().stage = "applied";
        if (level >= 5) p.applicationEmails = d.data.applicationEmails;
        if (level >= 8) p.noteVersions = d.data.noteVersions, p.personCards = d.data.personCards;
        if (level >= 11) p.itemEvents = d.data.itemEvents;
        d.data = p;
        out << d.encoded();
    }
    return out;
}

// Words the mutator inserts whole, since random byte edits would seldom form them. The numbers
// include the largest signed 64-bit value, one above it, and one below the smallest.
QList<QByteArray> dictionary() {
    QList<QByteArray> out = {"{",
                             "}",
                             "[",
                             "]",
                             ",",
                             ":",
                             "\"",
                             "null",
                             "true",
                             "false",
                             "0",
                             "-1",
                             "1.0",
                             "1e3",
                             "9223372036854775807",
                             "9223372036854775808",
                             "-9223372036854775809",
                             "253402300799000",
                             "\"\"",
                             "\"\\u0000\"",
                             "\"\xC3\xA9\"",
                             "\"e\xCC\x81\"",
                             "\"@\"",
                             "\"custom:\"",
                             "\"rfc_message_id\"",
                             "\"composite_fingerprint\"",
                             "\"11111111-1111-4111-8111-111111111111\"",
                             "\"aaaaaaaa-0000-4000-8000-000000000001\"",
                             "\"com.tobrenz.backup\"",
                             "\"dataSha256\"",
                             "\"schemaVersion\"",
                             "\"reminders\"",
                             "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[",
                             "\"trackerId\"",
                             "\"archivedAt\"",
                             "\"ends\""};
// Each optional section's name is turned into a quoted JSON key, so a section added to the shared
// list enters the dictionary without an edit here.
#define VANTEL_X(key, Type, level) out << "\"" #key "\"";
    VANTEL_BACKUP_OPTIONAL_SECTIONS(VANTEL_X)
#undef VANTEL_X
    return out;
}

// All choices draw from one generator, so a seed replays the same inputs only while the seeds, the
// words and the sequence of draws stay the same. Adding a word or an edit kind changes what an old
// seed produces.
class Mutator {
public:
    Mutator(std::uint64_t seed, QList<QByteArray> seeds, QList<QByteArray> words)
        : random_(seed), seeds_(std::move(seeds)), words_(std::move(words)) {}

    // One to four edits are stacked on a copy, so the seeds themselves stay intact.
    QByteArray next() {
        QByteArray data = pick(seeds_);
        const int edits = 1 + static_cast<int>(below(4));
        for (int i = 0; i < edits; ++i) edit(data);
        return data;
    }

private:
    // The zero case avoids a modulo by zero.
    std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : random_() % n; }
    const QByteArray& pick(const QList<QByteArray>& list) {
        return list[static_cast<qsizetype>(below(list.size()))];
    }
    // The end counts as a position: 10 bytes give 0 to 10, so inserts can append.
    qsizetype position(const QByteArray& data) { return static_cast<qsizetype>(below(data.size() + 1)); }

    void edit(QByteArray& data) {
        switch (below(7)) {
            case 0:
                // A position equal to the size would be out of range for a byte write, so the
                // modulo wraps it: in 10 bytes, 10 becomes 0. Empty data is skipped, as the modulo
                // would divide by zero.
                if (!data.isEmpty()) data[position(data) % data.size()] = static_cast<char>(below(256));
                break;
            case 1:
                data.insert(position(data), pick(words_));
                break;
            case 2: {
                const qsizetype at = position(data);
                // Removes up to 31 bytes; a run that reaches past the end is cut off there.
                data.remove(at, static_cast<qsizetype>(below(32)));
                break;
            }
            case 3: {  // replace a token-sized run with a word of the format
                const qsizetype at = position(data);
                data.replace(at, static_cast<qsizetype>(below(12)), pick(words_));
                break;
            }
            case 4: {  // duplicate a run
                const qsizetype at = position(data);
                data.insert(position(data), data.mid(at, static_cast<qsizetype>(below(200))));
                break;
            }
            case 5: {  // splice in part of another seed
                const QByteArray& other = pick(seeds_);
                data.insert(position(data), other.mid(position(other), static_cast<qsizetype>(below(400))));
                break;
            }
            default:
                // Cuts the text anywhere, from nothing left to nothing removed.
                data.truncate(position(data));
        }
    }

    std::mt19937_64 random_;
    QList<QByteArray> seeds_;
    QList<QByteArray> words_;
};

// Copies the sections alone, leaving out the export time and app version, so equality of two
// snapshots is about records. The shared section list keeps the copy complete as optional sections
// are added.
BackupSnapshot snapshotOf(const ValidatedBackup& b) {
    BackupSnapshot s;
    s.references = b.references;
    s.notes = b.notes;
#define VANTEL_X(key, Type, level) s.key = b.key;
    VANTEL_BACKUP_OPTIONAL_SECTIONS(VANTEL_X)
#undef VANTEL_X
    return s;
}

// An accepted backup, written again, reads back to the same sections.
bool readsBackEqual(const ValidatedBackup& accepted) {
    const BackupSnapshot s = snapshotOf(accepted);
    const QByteArray again =
        BackupDocument::make(s, accepted.exportedAt, QString::fromStdString(accepted.appVersion)).encoded();
    // A refusal of text this program has just encoded is a failed check, not a normal rejection,
    // so it is printed and returns false.
    try {
        const ValidatedBackup second = BackupReader::parse(again, {});
        return snapshotOf(second) == s;
    } catch (const BackupError& error) {
        std::fprintf(stderr, "re-encoded backup refused: %s\n", error.message().toUtf8().constData());
        return false;
    }
}

// The backup a read gives, or the error it refuses the text with.
template <typename Read>
std::pair<std::optional<ValidatedBackup>, std::optional<BackupError::Case>> outcomeOf(const Read& read) {
    // Other exception types are not caught here or in run, so they end the process through abort
    // and the input is saved by the signal handler.
    try {
        return {read(), std::nullopt};
    } catch (const BackupError& error) {
        return {std::nullopt, error.kind()};
    }
}

// The text handed to the decoder in pieces, as a sealed file's chunks are, reads as the whole.
bool samePieceByPiece(
    const QByteArray& input, const BackupLimits& limits,
    const std::pair<std::optional<ValidatedBackup>, std::optional<BackupError::Case>>& whole) {
    // The piece size is derived from the input, which keeps a replay exact. For 100 bytes it is 1
    // + 39 = 40, giving pieces of 40, 40 and 20; the next call finds nothing left and returns
    // false.
    const auto size = static_cast<qsizetype>(1 + input.size() % 61);
    qsizetype at = 0;
    const auto pieces = outcomeOf([&] {
        return BackupReader::parsePieces(
            [&](const char*& data, std::size_t& length) {
                const qsizetype n = std::min(size, input.size() - at);
                data = input.constData() + at;
                length = static_cast<std::size_t>(n);
                at += n;
                return n > 0;
            },
            limits);
    });
    // Refusals are compared by kind as well, so both ways of reading must reject a text for the
    // same reason.
    if (pieces == whole) return true;
    std::fprintf(stderr, "read in pieces of %lld, the text gives another result\n",
                 static_cast<long long>(size));
    return false;
}

// One input; false on a failed check.
bool run(const QByteArray& input, std::uint64_t& accepted) {
    BackupLimits limits;
    limits.maxFileBytes = 1 << 20;
    (void)decodeBackupHeader(input);
    const auto whole = outcomeOf([&] { return BackupReader::parse(input, limits); });
    if (whole.first) {
        ++accepted;
        if (!readsBackEqual(*whole.first)) return false;
    }
    if (!samePieceByPiece(input, limits, whole)) return false;
    // Past the checksum too: the record checks of whatever decodes.
    if (const auto document = decodeBackupDocument(input)) {
        try {
            const ValidatedBackup backup = BackupReader::validate(*document, limits);
            ++accepted;
            if (!readsBackEqual(backup)) return false;
        } catch (const BackupError&) {
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Without --seed the run picks one at random; the closing summary prints it, and the
    // artifact's name carries it, so the run can be repeated.
    std::uint64_t seed = std::random_device()();
    double seconds = 60;
    // Zero means no limit on the count, leaving time as the limit.
    std::uint64_t executions = 0;
    QString artifacts = QStringLiteral(".");
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--seed")
            seed = std::stoull(argv[i + 1]);
        else if (flag == "--seconds")
            seconds = std::stod(argv[i + 1]);
        else if (flag == "--executions")
            executions = std::stoull(argv[i + 1]);
        else if (flag == "--artifacts")
            artifacts = QString::fromLocal8Bit(argv[i + 1]);
        else {
            std::fprintf(
                stderr,
                "usage: vantel_backup_fuzz [--seed N] [--seconds S] [--executions N] [--artifacts FOLDER]\n");
            return 2;
        }
    }
    QDir().mkpath(artifacts);
    const QByteArray crashFile = QFile::encodeName(artifacts + QStringLiteral("/crash-%1.json").arg(seed));
    // Copies at most one byte less than the buffer, whose zeroed last byte then ends the string.
    std::strncpy(crashPath, crashFile.constData(), sizeof crashPath - 1);
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer can end the process without one of the signals handled below, so it
    // gets its own callback.
    __sanitizer_set_death_callback(writeCurrentInput);
#endif
    for (const int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) std::signal(signal, onFatalSignal);

    const QList<QByteArray> corpus = seeds();
    Mutator mutator(seed, corpus, dictionary());
    std::uint64_t count = 0, accepted = 0, failures = 0;
    // The unedited seeds run first. A failure among them is counted and the run goes on, while a
    // failing mutated input stops it.
    for (const QByteArray& s : corpus) {
        current = &s;
        if (!run(s, accepted)) ++failures;
    }
    // The clock starts after the seeds, so their time is not taken from the limit.
    const auto start = std::chrono::steady_clock::now();
    while ((executions == 0 || count < executions) &&
           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
        const QByteArray input = mutator.next();
        current = &input;
        if (!run(input, accepted)) {
            ++failures;
            // A failed check returns normally and raises no signal, so the input has to be saved
            // here.
            writeCurrentInput();
            break;
        }
        ++count;
    }
    // The last mutated input no longer exists, so the pointer must not be left for a late crash to
    // read.
    current = nullptr;
    std::printf("backup fuzz: seed %llu, %llu executions, %llu accepted, %llu failures\n",
                static_cast<unsigned long long>(seed), static_cast<unsigned long long>(count),
                static_cast<unsigned long long>(accepted), static_cast<unsigned long long>(failures));
    // The exit code tells a failed check (1) from a usage error (2).
    return failures == 0 ? 0 : 1;
}
