// Encrypted backups of a database of 100,000 notes, as the app makes and opens them,
// against the fastest way to do the same work: SQLite's own VACUUM INTO copy plus one
// AES-256-GCM pass over its bytes, and one GCM pass to decrypt them. Both sides derive
// their key at the same low count, so the comparison is of everything else; the key
// derivation itself is timed at the writers' 5,000,000 rounds against the fastest known
// PBKDF2 (two SHA-256 compressions a round, checked against OpenSSL's PKCS5_PBKDF2_HMAC).
// Goals: export and decrypt within 2x, the derivation within 1.1x.
// decryptEnvelopeOnly splits the envelope's share from the document's parse and checks.
// Reading is also timed against the fastest full read of the same document: one GCM pass
// over its JSON text and nlohmann_json's parse of it from one contiguous buffer into a
// tree (the library's quickest input, and the least any reader of the values must do).
// The derivation's floor uses SHA-256's block function: deprecated for applications, still
// the quickest way in.
#define OPENSSL_SUPPRESS_DEPRECATED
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
#include <openssl/hmac.h>
#include <openssl/sha.h>
#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>

namespace {

using namespace vantel;

constexpr int noteCount = 100'000;
constexpr std::uint32_t lowCount = 1000;
const QString passphraseText = QStringLiteral("a long benchmark passphrase");

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}
QString file(const QString& name) {
    return QDir(folder().path()).filePath(name);
}

// The schema through the note store, then 100,000 notes of a few hundred bytes in one
// transaction, in the rows the store itself writes.
const QString& database() {
    static const QString path = [] {
        const QString db = file(QStringLiteral("vantel.sqlite"));
        {
            NoteStore store(db);
            store.save(
                QStringLiteral("The first note"),
                {MessageIdentity::rfc(QStringLiteral("ACCT-1"), QStringLiteral("first@example.com")), {}});
        }
        sqlite3* handle = nullptr;
        sqlite3_open(QFile::encodeName(db).constData(), &handle);
        // The account key in the form the store wrote it.
        QByteArray account;
        sqlite3_stmt* read = nullptr;
        sqlite3_prepare_v2(handle, "SELECT account_key FROM email_references", -1, &read, nullptr);
        if (sqlite3_step(read) == SQLITE_ROW)
            account = reinterpret_cast<const char*>(sqlite3_column_text(read, 0));
        sqlite3_finalize(read);
        sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* ref = nullptr;
        sqlite3_stmt* note = nullptr;
        sqlite3_prepare_v2(
            handle,
            "INSERT INTO email_references (id, account_key, message_id, identity_method, created_at, "
            "updated_at) VALUES (?1, ?5, ?2, 'rfc_message_id', ?3, ?4)",
            -1, &ref, nullptr);
        sqlite3_prepare_v2(
            handle,
            "INSERT INTO notes (id, email_reference_id, content, created_at, updated_at) VALUES (?, ?, ?, "
            "?, ?)",
            -1, &note, nullptr);
        for (int i = 0; i < noteCount; ++i) {
            const QByteArray refId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toUtf8();
            const QByteArray noteId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toUtf8();
            const QByteArray messageId = QByteArray("message-") + QByteArray::number(i) + "@example.com";
            const QByteArray content =
                QByteArray("# Call with the recruiter ") + QByteArray::number(i) +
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
    return BackupExporter::Encryption{
        &passphrase, {lowCount, BackupEnvelope::standardChunkSizeLog2}, lowCount};
}

const unsigned char* bytes(const QByteArray& a) {
    return reinterpret_cast<const unsigned char*>(a.constData());
}

QByteArray readAll(const QString& path) {
    QFile in(path);
    in.open(QIODevice::ReadOnly);
    return in.readAll();
}

void writeSynced(const QString& path, const QByteArray& data) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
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
             reinterpret_cast<unsigned char*>(out.data()),
             reinterpret_cast<unsigned char*>(out.data()) + in.size());
    return out;
}

// The other side: the key at the low count, then one AES-256-GCM pass opening all of `in`.
QByteArray openWhole(const QByteArray& in, bool& ok) {
    const SecureBytes key = lowCountKey();
    QByteArray out(in.size() - 16, Qt::Uninitialized);
    const unsigned char nonce[12] = {};
    BackupCrypto::Gcm gcm(key.data(), BackupCrypto::Gcm::Direction::open);
    ok = gcm.open(nonce, nullptr, 0, bytes(in), static_cast<std::size_t>(out.size()), bytes(in) + out.size(),
                  reinterpret_cast<unsigned char*>(out.data()));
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
        bool ok = false;
        benchmark::DoNotOptimize(openWhole(readAll(path), ok));
        benchmark::DoNotOptimize(ok);
    }
}

// One GCM pass over the document's own JSON, then nlohmann_json's parse of the plaintext.
void baselineRawDecryptionAndParse(benchmark::State& state) {
    SecretBytes passphrase(passphraseText);
    const QString exported = file(QStringLiteral("parse.tobrenzbackup"));
    const QString path = file(QStringLiteral("document.sealed"));
    BackupExporter::exportBackup(database(), exported, QStringLiteral("1.0"), QDateTime::currentDateTimeUtc(),
                                 BackupLimits{}, encryption(passphrase));
    {
        const auto sealed = BackupEnvelope::inspect(readAll(exported), BackupLimits{}, lowCount);
        const SecureBytes document = BackupEnvelope::open(sealed, passphrase, lowCount);
        writeSynced(path, sealWhole(lowCountKey(), document.view()));
    }
    for (auto _ : state) {
        bool ok = false;
        const QByteArray out = openWhole(readAll(path), ok);
        const auto json = nlohmann::json::parse(out.constData(), out.constData() + out.size());
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(json.size());
    }
}

void derivation(benchmark::State& state) {
    const QByteArray salt(32, 's');
    const QByteArray pass = passphraseText.toUtf8();
    for (auto _ : state)
        benchmark::DoNotOptimize(BackupCrypto::pbkdf2HmacSha256(
            bytes(pass), static_cast<std::size_t>(pass.size()), bytes(salt), 32, 5'000'000, 32));
}

// PBKDF2-HMAC-SHA256 as the fastest implementations run it: the inner and outer states
// after the key's pads hashed once, then each round two SHA-256 compressions on
// ready-padded blocks, with no context copied or set up per round.
struct Sha256State {
    SHA256_CTX context;
    void block(const unsigned char* data) { SHA256_Transform(&context, data); }
    void digestInto(unsigned char* out) const {
        for (int i = 0; i < 8; ++i)
            for (int b = 0; b < 4; ++b)
                out[4 * i + b] = static_cast<unsigned char>(context.h[i] >> (24 - 8 * b));
    }
};

void padded(unsigned char* block, const unsigned char* digest) {
    std::memcpy(block, digest, 32);
    block[32] = 0x80;
    std::memset(block + 33, 0, 29);
    // 64 bytes of pad already hashed plus these 32: 768 bits.
    block[62] = 0x03;
    block[63] = 0x00;
}

void fastestDerivation(const QByteArray& pass, const QByteArray& salt, std::uint32_t rounds,
                       unsigned char* out) {
    unsigned char key[64] = {};
    if (pass.size() > 64)
        SHA256(bytes(pass), static_cast<std::size_t>(pass.size()), key);
    else
        std::memcpy(key, pass.constData(), static_cast<std::size_t>(pass.size()));
    unsigned char pad[64];
    Sha256State inner, outer;
    SHA256_Init(&inner.context);
    SHA256_Init(&outer.context);
    for (int i = 0; i < 64; ++i) pad[i] = key[i] ^ 0x36;
    inner.block(pad);
    for (int i = 0; i < 64; ++i) pad[i] = key[i] ^ 0x5c;
    outer.block(pad);
    // The first round: HMAC(salt || 1) through the ordinary calls.
    unsigned char u[32];
    unsigned int length = 32;
    const unsigned char one[4] = {0, 0, 0, 1};
    QByteArray first = salt;
    first.append(reinterpret_cast<const char*>(one), 4);
    HMAC(EVP_sha256(), pass.constData(), static_cast<int>(pass.size()), bytes(first),
         static_cast<std::size_t>(first.size()), u, &length);
    std::memcpy(out, u, 32);
    unsigned char block[64];
    for (std::uint32_t round = 1; round < rounds; ++round) {
        Sha256State i = inner, o = outer;
        padded(block, u);
        i.block(block);
        i.digestInto(u);
        padded(block, u);
        o.block(block);
        o.digestInto(u);
        for (int k = 0; k < 32; ++k) out[k] ^= u[k];
    }
}

void baselineLibraryDerivation(benchmark::State& state) {
    const QByteArray salt(32, 's');
    const QByteArray pass = passphraseText.toUtf8();
    unsigned char library[32], out[32];
    PKCS5_PBKDF2_HMAC(pass.constData(), static_cast<int>(pass.size()), bytes(salt), 32, 1000, EVP_sha256(),
                      32, library);
    fastestDerivation(pass, salt, 1000, out);
    if (std::memcmp(library, out, 32) != 0) state.SkipWithError("the fastest derivation derives another key");
    for (auto _ : state) {
        fastestDerivation(pass, salt, 5'000'000, out);
        benchmark::DoNotOptimize(out);
    }
}

BENCHMARK(exportAndEncrypt)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(baselineVacuumIntoAndSeal)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(decryptAndRead)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(decryptEnvelopeOnly)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(baselineRawDecryption)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(baselineRawDecryptionAndParse)->Iterations(1)->Unit(benchmark::kMillisecond);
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
