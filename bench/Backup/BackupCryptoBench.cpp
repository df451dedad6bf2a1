// Encrypted backups of a database of 100,000 notes, as the app makes and opens them,
// against the fastest way to do the same work: SQLite's own VACUUM INTO copy plus one
// AES-256-GCM pass over its bytes, and one GCM pass to decrypt them. Both sides derive
// their key at the same low count, so the comparison is of everything else; the key
// derivation itself is timed at the writers' 5,000,000 rounds against OpenSSL's own
// PKCS5_PBKDF2_HMAC. Goals: export and decrypt within 2x, the derivation within 1.1x.
// decryptEnvelopeOnly splits the envelope's share from the document's parse and checks.
#include "Backup/BackupCrypto.h"
#include "Backup/BackupEnvelope.h"
#include "Backup/BackupError.h"
#include "Backup/BackupExporter.h"
#include "Backup/BackupReader.h"
#include "Notes/Stores/NoteStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <sqlite3.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace vantel;

constexpr int noteCount = 100'000;
constexpr std::uint32_t lowCount = 1000;
const QString passphraseText = QStringLiteral("a long benchmark passphrase");

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}
QString file(const QString& name) { return QDir(folder().path()).filePath(name); }

// The schema through the note store, then 100,000 notes of a few hundred bytes in one
// transaction, in the rows the store itself writes.
const QString& database() {
    static const QString path = [] {
        const QString db = file(QStringLiteral("vantel.sqlite"));
        {
            NoteStore store(db);
            store.save(QStringLiteral("The first note"),
                       {MessageIdentity::rfc(QStringLiteral("ACCT-1"), QStringLiteral("first@example.com")), {}});
        }
        sqlite3* handle = nullptr;
        sqlite3_open(QFile::encodeName(db).constData(), &handle);
        // The account key in the form the store wrote it.
        QByteArray account;
        sqlite3_stmt* read = nullptr;
        sqlite3_prepare_v2(handle, "SELECT account_key FROM email_references", -1, &read, nullptr);
        if (sqlite3_step(read) == SQLITE_ROW) account = reinterpret_cast<const char*>(sqlite3_column_text(read, 0));
        sqlite3_finalize(read);
        sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* ref = nullptr;
        sqlite3_stmt* note = nullptr;
        sqlite3_prepare_v2(handle,
                           "INSERT INTO email_references (id, account_key, message_id, identity_method, created_at, "
                           "updated_at) VALUES (?1, ?5, ?2, 'rfc_message_id', ?3, ?4)",
                           -1, &ref, nullptr);
        sqlite3_prepare_v2(handle,
                           "INSERT INTO notes (id, email_reference_id, content, created_at, updated_at) VALUES (?, ?, ?, "
                           "?, ?)",
                           -1, &note, nullptr);
        for (int i = 0; i < noteCount; ++i) {
            const QByteArray refId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toUtf8();
            const QByteArray noteId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toUtf8();
            const QByteArray messageId = QByteArray("message-") + QByteArray::number(i) + "@example.com";
            const QByteArray content = QByteArray("# Call with the recruiter ") + QByteArray::number(i) +
                                       "\n\n- Asked about the role and the team\n- Send the portfolio by Friday\n"
                                       "- Follow up next week if there is no answer\n";
            const sqlite3_int64 at = 1'700'000'000'000LL + i;
            sqlite3_bind_text(ref, 1, refId.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(ref, 2, messageId.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(ref, 3, at);
            sqlite3_bind_int64(ref, 4, at);
            sqlite3_bind_text(ref, 5, account.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_step(ref);
            sqlite3_reset(ref);
            sqlite3_bind_text(note, 1, noteId.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(note, 2, refId.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(note, 3, content.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(note, 4, at);
            sqlite3_bind_int64(note, 5, at);
            sqlite3_step(note);
            sqlite3_reset(note);
        }
        sqlite3_finalize(ref);
        sqlite3_finalize(note);
        sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_exec(handle, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        sqlite3_close(handle);
        return db;
    }();
    return path;
}

BackupExporter::Encryption encryption(const SecretBytes& passphrase) {
    return BackupExporter::Encryption{&passphrase, {lowCount, BackupEnvelope::standardChunkSizeLog2}, lowCount};
}

const unsigned char* bytes(const QByteArray& a) { return reinterpret_cast<const unsigned char*>(a.constData()); }

QByteArray readAll(const QString& path) {
    QFile in(path);
    in.open(QIODevice::ReadOnly);
    return in.readAll();
}

void writeSynced(const QString& path, const QByteArray& data) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::write(fd, data.constData(), static_cast<size_t>(data.size()));
    ::fsync(fd);
    ::close(fd);
}

SecureBytes lowCountKey() {
    const QByteArray salt(32, 's');
    const QByteArray pass = passphraseText.toUtf8();
    return BackupCrypto::pbkdf2HmacSha256(bytes(pass), static_cast<std::size_t>(pass.size()), bytes(salt), 32,
                                          lowCount, 32);
}

// One AES-256-GCM pass over all of `in`, as the fastest possible sealing of those bytes.
QByteArray sealWhole(const SecureBytes& key, const QByteArray& in) {
    QByteArray out(in.size() + 16, Qt::Uninitialized);
    const unsigned char nonce[12] = {};
    BackupCrypto::Gcm gcm(key.data(), BackupCrypto::Gcm::Direction::seal);
    gcm.seal(nonce, nullptr, 0, bytes(in), static_cast<std::size_t>(in.size()),
             reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<unsigned char*>(out.data()) + in.size());
    return out;
}

void exportAndEncrypt(benchmark::State& state) {
    const QString& db = database();
    SecretBytes passphrase(passphraseText);
    const QString destination = file(QStringLiteral("export.tobrenzbackup"));
    for (auto _ : state) {
        const auto result = BackupExporter::exportBackup(db, destination, QStringLiteral("1.0"),
                                                         QDateTime::currentDateTimeUtc(), BackupLimits{},
                                                         encryption(passphrase));
        benchmark::DoNotOptimize(result.noteCount);
    }
    state.counters["bytes"] = static_cast<double>(QFileInfo(destination).size());
}

void baselineVacuumIntoAndSeal(benchmark::State& state) {
    const QString& db = database();
    const QString copy = file(QStringLiteral("vacuum.sqlite"));
    const QString sealed = file(QStringLiteral("vacuum.sealed"));
    for (auto _ : state) {
        QFile::remove(copy);
        sqlite3* handle = nullptr;
        sqlite3_open_v2(QFile::encodeName(db).constData(), &handle, SQLITE_OPEN_READONLY, nullptr);
        const QByteArray sql = "VACUUM INTO '" + QFile::encodeName(copy) + "'";
        sqlite3_exec(handle, sql.constData(), nullptr, nullptr, nullptr);
        sqlite3_close(handle);
        const SecureBytes key = lowCountKey();
        writeSynced(sealed, sealWhole(key, readAll(copy)));
    }
    state.counters["bytes"] = static_cast<double>(QFileInfo(sealed).size());
}

void decryptAndRead(benchmark::State& state) {
    SecretBytes passphrase(passphraseText);
    const QString path = file(QStringLiteral("read.tobrenzbackup"));
    BackupExporter::exportBackup(database(), path, QStringLiteral("1.0"), QDateTime::currentDateTimeUtc(),
                                 BackupLimits{}, encryption(passphrase));
    for (auto _ : state) {
        // What a restore does once the user gave the passphrase: read, check, open, parse.
        const auto sealed = BackupEnvelope::inspect(readAll(path), BackupLimits{}, lowCount);
        const SecureBytes plaintext = BackupEnvelope::open(sealed, passphrase, lowCount);
        const ValidatedBackup backup = BackupReader::parse(plaintext.view(), BackupLimits{});
        benchmark::DoNotOptimize(backup.notes.size());
    }
}

// The envelope alone (read, check, derive, open every chunk), without the document's
// parse: where the envelope's own cost shows against the raw pass.
void decryptEnvelopeOnly(benchmark::State& state) {
    SecretBytes passphrase(passphraseText);
    const QString path = file(QStringLiteral("read.tobrenzbackup"));
    for (auto _ : state) {
        const auto sealed = BackupEnvelope::inspect(readAll(path), BackupLimits{}, lowCount);
        const SecureBytes plaintext = BackupEnvelope::open(sealed, passphrase, lowCount);
        benchmark::DoNotOptimize(plaintext.size());
    }
}

void baselineRawDecryption(benchmark::State& state) {
    const QString copy = file(QStringLiteral("vacuum-read.sqlite"));
    const QString path = file(QStringLiteral("raw.sealed"));
    {
        sqlite3* handle = nullptr;
        sqlite3_open_v2(QFile::encodeName(database()).constData(), &handle, SQLITE_OPEN_READONLY, nullptr);
        const QByteArray sql = "VACUUM INTO '" + QFile::encodeName(copy) + "'";
        sqlite3_exec(handle, sql.constData(), nullptr, nullptr, nullptr);
        sqlite3_close(handle);
        writeSynced(path, sealWhole(lowCountKey(), readAll(copy)));
    }
    for (auto _ : state) {
        const QByteArray in = readAll(path);
        const SecureBytes key = lowCountKey();
        QByteArray out(in.size() - 16, Qt::Uninitialized);
        const unsigned char nonce[12] = {};
        BackupCrypto::Gcm gcm(key.data(), BackupCrypto::Gcm::Direction::open);
        const bool ok = gcm.open(nonce, nullptr, 0, bytes(in), static_cast<std::size_t>(out.size()),
                                 bytes(in) + out.size(), reinterpret_cast<unsigned char*>(out.data()));
        benchmark::DoNotOptimize(ok);
    }
}

void derivation(benchmark::State& state) {
    const QByteArray salt(32, 's');
    const QByteArray pass = passphraseText.toUtf8();
    for (auto _ : state)
        benchmark::DoNotOptimize(BackupCrypto::pbkdf2HmacSha256(bytes(pass), static_cast<std::size_t>(pass.size()),
                                                                bytes(salt), 32, 5'000'000, 32));
}

void baselineLibraryDerivation(benchmark::State& state) {
    const QByteArray salt(32, 's');
    const QByteArray pass = passphraseText.toUtf8();
    unsigned char out[32];
    for (auto _ : state) {
        PKCS5_PBKDF2_HMAC(pass.constData(), static_cast<int>(pass.size()), bytes(salt), 32, 5'000'000, EVP_sha256(),
                          32, out);
        benchmark::DoNotOptimize(out);
    }
}

BENCHMARK(exportAndEncrypt)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(baselineVacuumIntoAndSeal)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(decryptAndRead)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(decryptEnvelopeOnly)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(baselineRawDecryption)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(derivation)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(baselineLibraryDerivation)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const vantel::BackupError& error) {
        std::fprintf(stderr, "%s (%s)\n", qPrintable(error.message()), qPrintable(error.text()));
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
