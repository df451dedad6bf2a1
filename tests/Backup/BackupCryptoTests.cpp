// The primitives against their published vectors: FIPS 180-4 (SHA-256), RFC 4231
// (HMAC-SHA256), RFC 5869 (HKDF), RFC 7914 section 11 (PBKDF2-HMAC-SHA256) and the GCM
// paper's published AES-256 cases with 96-bit nonces.
#include "Backup/BackupCrypto.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <atomic>

namespace vantel {
namespace {

// Also called with a QByteArray, which converts to const char*: QByteArray(64, '0') is 64 digit
// characters and so gives 32 zero bytes. The text ends at its first zero byte, so the argument
// must be hex digits and not raw data.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}
// Borrows the array's own buffer, so the array must outlive the call that gets the pointer and
// must not be changed in between.
const unsigned char* u(const QByteArray& a) {
    return reinterpret_cast<const unsigned char*>(a.constData());
}
std::size_t n(const QByteArray& a) {
    return static_cast<std::size_t>(a.size());
}
// The end is left out: range(1, 26) holds 0x01 to 0x19, 25 bytes. Counting in int lets the end be
// 0x100, so that 0xff can be the last byte.
QByteArray range(int from, int to) {
    QByteArray out;
    for (int i = from; i < to; ++i) out.append(static_cast<char>(i));
    return out;
}

// The 56-byte message leaves no room for the padding and the 8-byte length in its 64-byte block,
// so it runs into a second one; the empty message is padding alone. toHex writes lower case, so
// the digests in the rows must too.
TEST(BackupCrypto, Sha256MatchesFips180) {
    const struct {
        QByteArray message;
        const char* digest;
    } rows[] = {
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(BackupCrypto::sha256(u(row.message), n(row.message)).toHex(), QByteArray(row.digest));
}

// The 131-byte key is longer than the 64-byte block of SHA-256 and has to be hashed before use. It
// is tried with data shorter than a block and with data longer than one.
TEST(BackupCrypto, HmacMatchesRfc4231) {
    const QByteArray big(131, '\xaa');
    const struct {
        QByteArray key, data;
        const char* mac;  // case 5 is published truncated to 128 bits
    } rows[] = {
        {QByteArray(20, '\x0b'), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {QByteArray(20, '\xaa'), QByteArray(50, '\xdd'),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {range(1, 26), QByteArray(50, '\xcd'),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {QByteArray(20, '\x0c'), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b"},
        {big, "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {big,
         "This is a test using a larger than block-size key and a larger than block-size data. The key needs "
         "to be "
         "hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    int number = 1;
    for (const auto& row : rows) {
        const SecureBytes mac = BackupCrypto::hmacSha256(u(row.key), n(row.key), u(row.data), n(row.data));
        // Matching a prefix lets the truncated case share the loop: its 32 digits check the first
        // 16 bytes of the MAC, where the other rows give all 32.
        EXPECT_TRUE(mac.view().toHex().startsWith(row.mac)) << "case " << number;
        ++number;
    }
}

// The outputs are 42, 82 and 42 bytes long. 82 bytes take three 32-byte blocks with the last cut
// to 18, which tests both the chaining from block to block and the cut. The last row has neither
// salt nor info.
TEST(BackupCrypto, HkdfMatchesRfc5869) {
    const struct {
        QByteArray ikm, salt, info;
        const char* okm;
    } rows[] = {
        {QByteArray(22, '\x0b'), range(0, 13), range(0xf0, 0xfa),
         "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
        {range(0, 0x50), range(0x60, 0xb0), range(0xb0, 0x100),
         "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e590e09da3"
         "275600c2f"
         "09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
        {QByteArray(22, '\x0b'),
         {},
         {},
         "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
    };
    for (const auto& row : rows) {
        // The length of the published output is also the length asked for, so a row needs no count
        // of its own.
        const QByteArray expected = hex(row.okm);
        const SecureBytes okm = BackupCrypto::hkdfSha256(u(row.ikm), n(row.ikm), u(row.salt), n(row.salt),
                                                         u(row.info), n(row.info), n(expected));
        EXPECT_EQ(okm.view().toHex(), expected.toHex());
    }
}

// The published keys are 64 bytes, two SHA-256 blocks, so the block number mixed into the second
// one is tested as well as the rounds.
TEST(BackupCrypto, Pbkdf2MatchesRfc7914AndTheLibrary) {
    const struct {
        QByteArray password, salt;
        std::uint32_t rounds;
        const char* key;
    } rows[] = {
        {"passwd", "salt", 1,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef317c7"
         "1b845b1e30bd"
         "509112041d3a19783"},
        {"Password", "NaCl", 80'000,
         "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56a1d425a1225833549adb841b51c9b3176a2"
         "72bdebba1d07"
         "8478f62b397f33c8d"},
    };
    for (const auto& row : rows) {
        const SecureBytes key = BackupCrypto::pbkdf2HmacSha256(u(row.password), n(row.password), u(row.salt),
                                                               n(row.salt), row.rounds, 64);
        EXPECT_EQ(key.view().toHex(), QByteArray(row.key));
    }
    // Round counts around the cancel checks, and an empty password, against OpenSSL's own.
    for (const std::uint32_t rounds : {65'535u, 65'536u, 65'537u, 131'073u}) {
        for (const QByteArray& password : {QByteArray(""), QByteArray("pässword")}) {
            const QByteArray salt = range(0, 32);
            QByteArray expected(32, '\0');
            // OpenSSL returns 1 on success. Without the ASSERT a failed call would leave 32 zero
            // bytes standing as the expected key.
            ASSERT_EQ(PKCS5_PBKDF2_HMAC(password.constData(), static_cast<int>(password.size()), u(salt), 32,
                                        static_cast<int>(rounds), EVP_sha256(), 32,
                                        reinterpret_cast<unsigned char*>(expected.data())),
                      1);
            // The flag stays false, but passing its address gives the derivation something to look
            // at. The looks must not disturb the result at 65,536 rounds or one to either side.
            const std::atomic<bool> never{false};
            EXPECT_EQ(
                BackupCrypto::pbkdf2HmacSha256(u(password), n(password), u(salt), 32, rounds, 32, &never)
                    .view(),
                expected)
                << rounds;
        }
    }
}

// The flag is set before the call, so the test needs no second thread and no timing. A derivation
// that ignored it would keep the test busy for a long time instead of failing at once. The
// password is simply the first four bytes of the salt, as its value plays no part.
TEST(BackupCrypto, ACancelledDerivationStopsAtItsFirstCheck) {
    std::atomic<bool> cancel{true};
    const QByteArray salt(32, 's');
    // 100,000,000 rounds would take most of a minute; the first check ends it.
    EXPECT_THROW(BackupCrypto::pbkdf2HmacSha256(u(salt), 4, u(salt), 32, 100'000'000, 32, &cancel),
                 BackupCancelled);
}

// The full plaintext is 64 bytes, four whole AES blocks. The last row cuts it to 60, so its final
// block has 12 bytes, and adds 20 bytes of authenticated data. The first row has no plaintext, so
// the tag is the whole result.
TEST(BackupCrypto, GcmMatchesTheSpecificationsAes256Cases) {
    const char* key = "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308";
    const char* plain =
        "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16a"
        "edf5aa0de6"
        "57ba637b391aafd255";
    const char* cipher =
        "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f6"
        "1e6393ba7a"
        "0abcc9f662898015ad";
    const struct {
        QByteArray key, nonce, plaintext, aad, ciphertext, tag;
    } rows[] = {
        {hex(QByteArray(64, '0')),
         hex(QByteArray(24, '0')),
         {},
         {},
         {},
         hex("530f8afbc74536b9a963b4f1c4cb738b")},
        {hex(QByteArray(64, '0')),
         hex(QByteArray(24, '0')),
         hex(QByteArray(32, '0')),
         {},
         hex("cea7403d4d606b6e074ec5d3baf39d18"),
         hex("d0d1c8a799996bf0265b98b5d48ab919")},
        {hex(key),
         hex("cafebabefacedbaddecaf888"),
         hex(plain),
         {},
         hex(cipher),
         hex("b094dac5d93471bdec1a502270e3cc6c")},
        {hex(key), hex("cafebabefacedbaddecaf888"), hex(plain).left(60),
         hex("feedfacedeadbeeffeedfacedeadbeefabaddad2"), hex(cipher).left(60),
         hex("76fc6ece0f4e1768cddf8853bb2d551b")},
    };
    for (const auto& row : rows) {
        // GCM ciphertext is as long as its plaintext and the tag here is 16 bytes, so both buffers
        // get their size before their raw pointers are handed over.
        QByteArray out(row.plaintext.size(), '\0'), tag(16, '\0');
        BackupCrypto::Gcm sealer(u(row.key), BackupCrypto::Gcm::Direction::seal);
        sealer.seal(u(row.nonce), u(row.aad), n(row.aad), u(row.plaintext), n(row.plaintext),
                    reinterpret_cast<unsigned char*>(out.data()),
                    reinterpret_cast<unsigned char*>(tag.data()));
        EXPECT_EQ(out.toHex(), row.ciphertext.toHex());
        EXPECT_EQ(tag.toHex(), row.tag.toHex());

        // The direction is chosen when a Gcm is built, so opening takes a second object with the
        // same key. It is used twice below, a refusal right after a success.
        BackupCrypto::Gcm opener(u(row.key), BackupCrypto::Gcm::Direction::open);
        QByteArray back(row.plaintext.size(), '\0');
        EXPECT_TRUE(opener.open(u(row.nonce), u(row.aad), n(row.aad), u(row.ciphertext), n(row.ciphertext),
                                u(row.tag), reinterpret_cast<unsigned char*>(back.data())));
        EXPECT_EQ(back, row.plaintext);
        // Changing the copy leaves the row as it is. One flipped bit, 0x53 to 0x52 in the first
        // row, must be enough for a refusal.
        QByteArray badTag = row.tag;
        badTag[0] = static_cast<char>(badTag[0] ^ 1);
        // back still holds the plaintext of the good open, so where there is a plaintext the zeros
        // expected next can come only from this call.
        EXPECT_FALSE(opener.open(u(row.nonce), u(row.aad), n(row.aad), u(row.ciphertext), n(row.ciphertext),
                                 u(badTag), reinterpret_cast<unsigned char*>(back.data())));
        EXPECT_EQ(back, QByteArray(row.plaintext.size(), '\0')) << "refused plaintext is cleared";
    }
}

// Wiping has to write zeros into the shared buffer itself. An ordinary write to a shared
// QByteArray makes a private copy first, which would leave the secret readable through reader.
TEST(SecureBytes, WipingClearsSharedCopiesInPlace) {
    SecureBytes secret(QByteArray("recovery key bytes"));
    const QByteArray reader = secret.view();  // an implicitly shared copy, as a parser keeps
    secret.wipe();
    EXPECT_TRUE(secret.isEmpty());
    // The text is 18 bytes long; reader keeps that length and just its contents turn to zero.
    EXPECT_EQ(reader, QByteArray(18, '\0'));
    SecureBytes moved(QByteArray("abc"));
    // The move has to leave the source empty, so that one object is left holding the secret.
    SecureBytes target = std::move(moved);
    EXPECT_TRUE(moved.isEmpty());  // NOLINT: the moved-from value is empty by contract
    EXPECT_EQ(target.view(), QByteArray("abc"));
}

}  // namespace
}  // namespace vantel
