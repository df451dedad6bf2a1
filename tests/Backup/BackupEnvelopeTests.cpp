/*
 * Seals generated payloads into encrypted backup files, opens them again, and checks that damage
 * and bad arguments give the right kind of error. The helpers carry most of the path: seal makes a
 * file, open takes it through inspect and then decryption, and failureOf turns a thrown
 * BackupError into a value to compare. Damage is done by patching bytes at fixed offsets, so a
 * change to the header layout means changing those numbers too.
 */
#include "Backup/BackupCrypto.h"
#include "Backup/BackupEnvelope.h"
#include "Backup/BackupError.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>

namespace vantel {
namespace {

// Used both as the round count in the files and as the least count accepted. A reader refuses a
// header below its minimum, so the two have to move together.
constexpr std::uint32_t lowCount = 1000;
const QString passphraseText = QStringLiteral("correct horse battery");

// Counting bytes from 1: the salt is 1..32, the nonce prefix 33..36.
BackupEnvelope::RandomSource countingRandom() {
    // The counter is shared because a std::function may be copied, and the copies must go on from
    // one count. Each call of countingRandom starts again at 1, so two sources give the same
    // bytes.
    auto next = std::make_shared<unsigned char>(1);
    return [next](std::size_t count) {
        QByteArray out;
        for (std::size_t i = 0; i < count; ++i) out.append(static_cast<char>((*next)++));
        return out;
    };
}

// 251 doesn't divide the chunk size, so neighbouring chunks differ: with 4096-byte chunks the
// second begins at 4096 % 251 = 80, the third at 160.
QByteArray payloadOf(qsizetype size) {
    QByteArray out(size, '\0');
    for (qsizetype i = 0; i < size; ++i) out[i] = static_cast<char>(i % 251);
    return out;
}

QByteArray seal(const QByteArray& payload, std::uint8_t log2 = 12, std::uint32_t iterations = lowCount,
                const BackupEnvelope::RandomSource& random = BackupEnvelope::systemRandomBytes) {
    SecretBytes passphrase(passphraseText);
    return BackupEnvelope::seal(payload, passphrase, 14, {iterations, log2}, lowCount, random);
}

QByteArray open(const QByteArray& file, const QString& pass = passphraseText) {
    SecretBytes passphrase(pass);
    // inspect gets no passphrase, so it can refuse a file only for its header, lengths or limits.
    // Wrong passphrases and altered chunks come to light in the second call.
    const auto sealed = BackupEnvelope::inspect(file, BackupLimits{}, lowCount);
    const SecureBytes plaintext = BackupEnvelope::open(sealed, passphrase, lowCount);
    // A deep copy: the buffer clears its storage, shared copies included, when it goes.
    return QByteArray(plaintext.view().constData(), plaintext.size());
}

// Gives the kind of BackupError that work throws. If nothing is thrown the test is marked as
// failed and invalid is only a filler; exceptions of other types pass through.
BackupError::Case failureOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const BackupError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no error";
    return BackupError::Case::invalid;
}

TEST(BackupEnvelope, GoldenFileIsPinnedByteForByte) {
    // Injected random bytes, 4 KiB chunks, 1,000 rounds: every byte of the format is fixed.
    // Checked once against an independent implementation of the same steps.
    QFile file(test::fixture(QStringLiteral("Backup/envelope-golden.tobrenzbackup")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray golden = file.readAll();
    const QByteArray payload = payloadOf(5000);
    // 5000 bytes make chunks of 4096 and 904, each with a 16-byte tag, after a 91-byte header: 91
    // + 4112 + 920 = 5123. A round trip alone would miss a matching change to sealing and opening
    // that leaves existing files unreadable.
    EXPECT_EQ(seal(payload, 12, lowCount, countingRandom()), golden);
    EXPECT_EQ(open(golden), payload);
    const auto sealed = BackupEnvelope::inspect(golden, BackupLimits{}, lowCount);
    EXPECT_EQ(sealed.chunkCount, 2);
    EXPECT_EQ(sealed.payloadLength, 5000);
    EXPECT_EQ(sealed.header.iterations, lowCount);
    EXPECT_EQ(sealed.header.salt, countingRandom()(32));
    EXPECT_EQ(BackupEnvelope::contentLabel().size(), 33);
    EXPECT_EQ(BackupEnvelope::keyCheckLabel().size(), 34);
}

TEST(BackupEnvelope, SizesAndChunkBoundaries) {
    const QByteArray empty = seal({});
    // 91 header bytes and one 16-byte tag: an empty payload is sealed as one chunk of no bytes,
    // not as a bare header.
    EXPECT_EQ(empty.size(), 107);
    const auto sealed = BackupEnvelope::inspect(empty, BackupLimits{}, lowCount);
    EXPECT_EQ(sealed.chunkCount, 1);
    EXPECT_EQ(sealed.payloadLength, 0);
    EXPECT_TRUE(open(empty).isEmpty());

    const QByteArray mebibyte = payloadOf(1'048'576);
    const QByteArray one = seal(mebibyte, 20);
    // A payload of exactly one chunk gets no empty chunk after it. One byte more starts a second
    // chunk of 1 + 16 = 17 bytes.
    EXPECT_EQ(one.size(), 91 + 1'048'592);
    EXPECT_EQ(open(one), mebibyte);
    const QByteArray more = seal(mebibyte + "x", 20);
    EXPECT_EQ(more.size(), 91 + 1'048'592 + 17);
    EXPECT_EQ(BackupEnvelope::inspect(more, BackupLimits{}, lowCount).chunkCount, 2);
    EXPECT_EQ(open(more), mebibyte + "x");

    BackupLimits small;
    small.maxFileBytes = 4999;
    EXPECT_EQ(failureOf([&] { BackupEnvelope::inspect(seal(payloadOf(5000)), small, lowCount); }),
              BackupError::Case::tooLarge);
}

// One sealed file of three chunks (4096, 4096, 808 bytes), changed one way per row.
// Sealed piece by piece, a payload is today's sealed file byte for byte; opened piece by
// piece, any file gives what open gives, or its error.
TEST(BackupEnvelope, StreamedSealingAndOpeningAgreeWithTheWholeFile) {
    SecretBytes passphrase(passphraseText);
    const auto streamedOpen = [&](const QByteArray& file, std::size_t readSize, BackupLimits limits = {}) {
        QByteArray out;
        qsizetype at = 0;
        // The source may give less than it is asked for, and gives 0 at the end, so openStream
        // must not take a short read for the end of the file. With reads of 333 bytes, a full
        // chunk of 4112 needs at least 13.
        BackupEnvelope::openStream(
            [&](char* into, std::size_t most) {
                const auto n = std::min<qsizetype>(
                    {static_cast<qsizetype>(most), static_cast<qsizetype>(readSize), file.size() - at});
                std::memcpy(into, file.constData() + at, static_cast<std::size_t>(n));
                at += n;
                return static_cast<std::size_t>(n);
            },
            passphrase, limits, lowCount,
            [&](const char* data, std::size_t size) { out.append(data, static_cast<qsizetype>(size)); });
        return out;
    };
    for (const qsizetype size : {0, 1, 4096, 4097, 3 * 4096 + 5}) {
        const QByteArray payload = payloadOf(size);
        QByteArray streamed;
        {
            BackupEnvelope::Sealer sealer(
                passphrase, 14, {lowCount, 12}, lowCount,
                [&](const char* data, std::size_t n) { streamed.append(data, static_cast<qsizetype>(n)); },
                countingRandom());
            // Pieces of 1000 don't line up with 4096: the fifth, bytes 4000 to 4999, crosses the
            // first chunk's end and has to be split. For size 0 write isn't called, so the
            // constructor and finish must produce the empty chunk alone.
            for (qsizetype at = 0; at < size; at += 1000)
                sealer.write(payload.constData() + at,
                             static_cast<std::size_t>(std::min<qsizetype>(1000, size - at)));
            // After exactly 4096 bytes the sealer can't yet know whether that chunk is the last
            // one; finish settles it.
            sealer.finish();
        }
        EXPECT_EQ(streamed, seal(payload, 12, lowCount, countingRandom())) << size;
        EXPECT_EQ(open(streamed), payload) << size;
        for (const std::size_t readSize : {std::size_t{1} << 20, std::size_t{333}})
            EXPECT_EQ(streamedOpen(streamed, readSize), payload) << size << " read by " << readSize;
    }

    const QByteArray file = seal(payloadOf(3 * 4096 + 5));
    QByteArray flipped = file;
    flipped[91 + 4112 + 10] = static_cast<char>(flipped[91 + 4112 + 10] ^ 1);
    // Drops the fourth chunk, 5 + 16 = 21 bytes. The three left are intact, so only the missing
    // end can give the cut away.
    const QByteArray lastDropped = file.left(91 + 3 * 4112);
    // 30 bytes are the 21 of the fourth chunk and 9 of the third one's tag. The 4103 bytes left of
    // the third could pass for a shorter last chunk by length alone.
    const QByteArray tornTag = file.left(file.size() - 30);
    BackupLimits small;
    small.maxFileBytes = 3 * 4096;
    const struct {
        const char* name;
        QByteArray file;
        BackupLimits limits;
    } damaged[] = {{"a flipped bit", flipped, {}},
                   {"the last chunk gone", lastDropped, {}},
                   {"a torn last chunk", tornTag, {}},
                   {"past the limit", file, small},
                   {"no header", file.left(50), {}},
                   {"a wrong passphrase", seal(payloadOf(10)).replace(19, 1, "\xff"), {}}};
    for (const auto& row : damaged) {
        // The whole-file path supplies the expected kind, so the rows name none. inspect and open
        // share one try because either may refuse the file.
        BackupError::Case whole = BackupError::Case::invalid;
        try {
            const auto sealed = BackupEnvelope::inspect(row.file, row.limits, lowCount);
            BackupEnvelope::open(sealed, passphrase, lowCount);
            ADD_FAILURE() << row.name << " opened whole";
        } catch (const BackupError& error) {
            whole = error.kind();
        }
        EXPECT_EQ(failureOf([&] { streamedOpen(row.file, 1000, row.limits); }), whole) << row.name;
    }
}

// The offsets follow the header: magic at 0, container version 8, header length 10, reserved 12,
// key derivation 14, rounds 15, salt 19, cipher 51, chunk log2 52, nonce prefix 53, schema 57, key
// check 59, body 91. Numbers are stored high byte first, so 1001 rounds are 00 00 03 E9.
TEST(BackupEnvelope, DamagedAndForeignFilesAreToldApart) {
    const QByteArray payload = payloadOf(9000);
    const QByteArray file = seal(payload);
    const qsizetype stride = 4096 + 16;
    auto flip = [&](qsizetype at) {
        QByteArray f = file;
        f[at] = static_cast<char>(f[at] ^ 0x01);
        return f;
    };
    auto put32 = [&](QByteArray f, qsizetype at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) f[at + i] = static_cast<char>(v >> (24 - 8 * i));
        return f;
    };
    auto put16 = [&](QByteArray f, qsizetype at, std::uint16_t v) {
        f[at] = static_cast<char>(v >> 8);
        f[at + 1] = static_cast<char>(v);
        return f;
    };
    QByteArray swapped = file;
    // Both pieces come from the untouched file, so the second replace doesn't copy back what the
    // first wrote. Each chunk keeps its own tag; only its place is wrong.
    swapped.replace(91, stride, file.mid(91 + stride, stride));
    swapped.replace(91 + stride, stride, file.mid(91, stride));

    using C = BackupError::Case;
    // A remainder under 16 bytes can't hold a tag and is refused by length, while a cut after a
    // whole chunk has a possible length and fails only at decryption. A changed salt, nonce prefix
    // or round count passes the header checks but fails the key check, so it looks like a wrong
    // passphrase. From byte 91 on the key check still fits, and the file counts as damaged.
    const struct {
        const char* name;
        QByteArray bytes;
        C expected;
    } rows[] = {
        {"header only, 106 bytes", file.left(106), C::notABackup},
        {"last chunk of 15 bytes", file.left(91 + 2 * stride + 15), C::notABackup},
        {"last chunk of 1 byte", file.left(91 + 2 * stride + 1), C::notABackup},
        {"no magic", QByteArray("TBRZSENX") + file.mid(8), C::notABackup},
        {"container version 0", put16(file, 8, 0), C::notABackup},
        {"container version 2", put16(file, 8, 2), C::unsupportedEncryption},
        {"header length 90", put16(file, 10, 90), C::notABackup},
        {"reserved byte", put16(file, 12, 1), C::unsupportedEncryption},
        {"key derivation 2",
         [&] {
             QByteArray f = file;
             f[14] = 2;
             return f;
         }(),
         C::unsupportedEncryption},
        {"cipher 2",
         [&] {
             QByteArray f = file;
             f[51] = 2;
             return f;
         }(),
         C::unsupportedEncryption},
        {"chunk log2 11",
         [&] {
             QByteArray f = file;
             f[52] = 11;
             return f;
         }(),
         C::unsupportedEncryption},
        {"chunk log2 25",
         [&] {
             QByteArray f = file;
             f[52] = 25;
             return f;
         }(),
         C::unsupportedEncryption},
        {"schema 0", put16(file, 57, 0), C::notABackup},
        {"100,000,001 rounds", put32(file, 15, 100'000'001), C::unsupportedEncryption},
        {"a salt byte", flip(19), C::wrongPassphrase},
        {"a nonce-prefix byte", flip(55), C::wrongPassphrase},
        {"another round count", put32(file, 15, lowCount + 1), C::wrongPassphrase},
        {"a key-check byte", flip(90), C::wrongPassphrase},
        {"first body byte", flip(91), C::encryptedFileDamaged},
        {"a tag byte", flip(91 + stride - 1), C::encryptedFileDamaged},
        {"last byte", flip(file.size() - 1), C::encryptedFileDamaged},
        {"cut after a whole chunk", file.left(91 + 2 * stride), C::encryptedFileDamaged},
        {"two chunks swapped", swapped, C::encryptedFileDamaged},
    };
    for (const auto& row : rows) EXPECT_EQ(failureOf([&] { open(row.bytes); }), row.expected) << row.name;
    EXPECT_EQ(failureOf([&] { open(file, QStringLiteral("wrong horse battery")); }), C::wrongPassphrase);
    EXPECT_EQ(open(file), payload);
}

TEST(BackupEnvelope, ReadersBoundsOnRoundsAndVersions) {
    QByteArray file = seal(payloadOf(10));
    auto withRounds = [&](std::uint32_t v) {
        QByteArray f = file;
        for (int i = 0; i < 4; ++i) f[15 + i] = static_cast<char>(v >> (24 - 8 * i));
        return f;
    };
    // Both bounds are inclusive. The caller sets the lower one, while 100,000,000 stays the upper
    // one even with a minimum of 1.
    EXPECT_EQ(failureOf([&] { BackupEnvelope::parseHeader(withRounds(599'999), 600'000); }),
              BackupError::Case::unsupportedEncryption);
    EXPECT_EQ(BackupEnvelope::parseHeader(withRounds(600'000), 600'000).iterations, 600'000u);
    EXPECT_EQ(BackupEnvelope::parseHeader(withRounds(100'000'000), 1).iterations, 100'000'000u);
    EXPECT_EQ(failureOf([&] { BackupEnvelope::parseHeader(withRounds(100'000'001), 1); }),
              BackupError::Case::unsupportedEncryption);
    QByteArray future = file;
    // Makes the schema 15, one above the 14 used for sealing. The whole error is compared, not
    // just its kind, because it carries the version.
    future[57] = 0;
    future[58] = 15;
    try {
        BackupEnvelope::parseHeader(future, lowCount);
        ADD_FAILURE();
    } catch (const BackupError& error) {
        EXPECT_EQ(error, BackupError::unsupportedFutureVersion(15));
    }
}

TEST(BackupEnvelope, SealingRefusesBadInputs) {
    SecretBytes empty(QString{});
    SecretBytes pass(passphraseText);
    using C = BackupError::Case;
    // Each call has one bad argument and the rest good, so no other check can explain the error.
    // The last random source gives 5 bytes whatever it is asked for.
    EXPECT_EQ(failureOf([&] { BackupEnvelope::seal("x", empty, 14, {lowCount, 12}, lowCount); }),
              C::encryptionFailed);
    EXPECT_EQ(failureOf([&] { BackupEnvelope::seal("x", pass, 14, {lowCount - 1, 12}, lowCount); }),
              C::encryptionFailed);
    EXPECT_EQ(failureOf([&] { BackupEnvelope::seal("x", pass, 14, {lowCount, 25}, lowCount); }),
              C::encryptionFailed);
    EXPECT_EQ(failureOf([&] { BackupEnvelope::seal("x", pass, 0, {lowCount, 12}, lowCount); }),
              C::encryptionFailed);
    EXPECT_EQ(failureOf([&] {
                  BackupEnvelope::seal("x", pass, 14, {lowCount, 12}, lowCount,
                                       [](std::size_t) { return QByteArray("short"); });
              }),
              C::encryptionFailed);
}

TEST(BackupEnvelope, SealsDifferAndNormalisedPassphrasesMatch) {
    const QByteArray a = seal("same payload"), b = seal("same payload");
    EXPECT_NE(a.mid(19, 32), b.mid(19, 32));
    EXPECT_NE(a.mid(53, 4), b.mid(53, 4));
    EXPECT_NE(a.mid(59), b.mid(59));
    EXPECT_EQ(open(a), open(b));

    // Canonical normalisation would match the two accents but leave the ligature ﬁ apart from
    // plain f and i. Only a compatibility form joins both, so changing the form would lock users
    // out of existing files.
    SecretBytes composed(QStringLiteral("caf\u00e9 ﬁle"));
    const QByteArray file = BackupEnvelope::seal("notes", composed, 14, {lowCount, 12}, lowCount);
    EXPECT_EQ(open(file, QStringLiteral("cafe\u0301 file")), QByteArray("notes"));
}

TEST(BackupEnvelope, ACancelledDerivationReturnsAtOnce) {
    std::atomic<bool> cancel{true};
    SecretBytes pass(passphraseText);
    EXPECT_THROW(BackupEnvelope::seal("x", pass, 14, {100'000'000, 12}, lowCount,
                                      BackupEnvelope::systemRandomBytes, &cancel),
                 BackupCancelled);
    QByteArray hostile = seal("x");
    // The highest count inspect accepts, so the header passes and the long derivation is left to
    // open, where the flag must stop it.
    for (int i = 0; i < 4; ++i) hostile[15 + i] = static_cast<char>(100'000'000u >> (24 - 8 * i));
    const auto sealed = BackupEnvelope::inspect(hostile, BackupLimits{}, lowCount);
    EXPECT_THROW(BackupEnvelope::open(sealed, pass, lowCount, &cancel), BackupCancelled);
    // Both stopped at a check; a finished derivation would have failed the key check instead.
}

}  // namespace
}  // namespace vantel
