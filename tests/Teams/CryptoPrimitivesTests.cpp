// The primitives against their published test vectors.
#include "Teams/CryptoPrimitives.h"
#include "Teams/Hpke.h"

#include <gtest/gtest.h>

namespace vantel {
namespace {

using namespace crypto;

// Feeds fixed inputs to each primitive and compares the result with known bytes, mostly as hex so
// that a failure prints readably. The tests climb in layers: the MAC, the key derivation built on
// it, the two ciphers, the curve, and last the HPKE scheme that joins derivation, cipher and
// curve. Small helpers build the byte strings. Several tests then damage or shorten an input and
// expect a refusal, since a primitive that accepts too much would still match the good vectors.
QByteArray hex(const char* text) {
    // fromHex skips characters that are not hex digits, so a mistyped vector shows up as a wrong
    // or shorter value and not as an error.
    return QByteArray::fromHex(text);
}
SecretBuffer secretHex(const char* text) {
    return SecretBuffer::fromBytes(hex(text));
}
QByteArray repeated(char byte, int count) {
    return QByteArray(count, byte);
}
// Both ends are included: counting(0x00, 0x0c) gives 13 bytes. The counter is an int because a
// byte-sized one could never pass 0xff, and counting(0xb0, 0xff) would not end.
QByteArray counting(int from, int to) {
    QByteArray out;
    for (int i = from; i <= to; ++i) out.append(static_cast<char>(i));
    return out;
}

TEST(CryptoVectors, HmacSha256Rfc4231) {
    // 131 bytes is more than the 64-byte block of SHA-256, so HMAC must hash this key before using
    // it.
    const QByteArray longKey = repeated('\xaa', 131);
    const struct {
        QByteArray key, data;
        const char* tag;
    } cases[] = {
        {repeated('\x0b', 20), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {repeated('\xaa', 20), repeated('\xdd', 50),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {counting(1, 25), repeated('\xcd', 50),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {repeated('\x0c', 20), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b"},
        {longKey, "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {longKey,
         "This is a test using a larger than block-size key and a larger than block-size data. The key needs "
         "to "
         "be hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    // Printed with a failure. The checks do not stop the loop, so several cases can fail in one
    // run and the number tells them apart.
    int number = 1;
    for (const auto& c : cases) {
        const QByteArray expected = hex(c.tag);
        // The result is cut to the length of the expected tag. The fifth case lists only 16 bytes,
        // so 16 are compared there; the others compare all 32.
        EXPECT_EQ(hmacSha256(c.key, c.data).left(expected.size()).toHex(), expected.toHex())
            << "case " << number;
        ++number;
    }
    EXPECT_TRUE(hmacSha256Matches(cases[0].key, cases[0].data, hex(cases[0].tag)));
    // Differs from the real message in one letter, a small t for a capital one.
    EXPECT_FALSE(hmacSha256Matches(cases[0].key, "Hi there", hex(cases[0].tag)));
    // The first 16 bytes are correct, yet a shortened tag must not count as a match.
    EXPECT_FALSE(hmacSha256Matches(cases[0].key, cases[0].data, hex(cases[0].tag).left(16)));
}

// Extract and expand are checked one after the other, so a failure shows which of the two steps is
// wrong.
TEST(CryptoVectors, HkdfRfc5869) {
    // The output lengths are 42, 82 and 42 bytes. With 32 bytes to a hash block, 42 needs two
    // blocks and 82 needs three, so both the chaining and the cut of the last block are covered.
    // The last case has neither salt nor info.
    const struct {
        QByteArray ikm, salt, info;
        const char* prk;
        const char* okm;
    } cases[] = {
        {repeated('\x0b', 22), counting(0x00, 0x0c), counting(0xf0, 0xf9),
         "077709362c2e32df0ddc3f0dc47bba6390b6c73bb50f9c3122ec844ad7c2b3e5",
         "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
        {counting(0x00, 0x4f), counting(0x60, 0xaf), counting(0xb0, 0xff),
         "06a6b88c5853361a06104c9ceb35b45cef760014904671014a193f40c15fc244",
         "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e590e09da3"
         "275600c"
         "2f09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
        {repeated('\x0b', 22),
         {},
         {},
         "19ef24a32c717b167f33a91d6f648bdf96596776afdb6377ac434c1c293ccb04",
         "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
    };
    for (const auto& c : cases) {
        // The salt goes first here, while the table lists the input key material first. Both are
        // plain byte arrays, so a swap would compile.
        const SecretBuffer prk = hkdfExtract(c.salt, c.ikm);
        EXPECT_EQ(prk.exposedCopy().toHex(), QByteArray(c.prk));
        // The expected output also sets how many bytes are asked for.
        const QByteArray okm = hex(c.okm);
        EXPECT_EQ(hkdfExpand(prk, c.info, static_cast<std::size_t>(okm.size())).exposedCopy().toHex(),
                  okm.toHex());
    }
}

// Test cases 13 to 18 of the published GCM test vectors: the AES-256 ones.
TEST(CryptoVectors, Aes256GcmSpecificationCases) {
    const char* key15 = "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308";
    const char* plain15 =
        "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16a"
        "edf5a"
        "a0de657ba637b391aafd255";
    // The text of plain15 without its last 4 bytes. That leaves 60 bytes, three full 16-byte
    // blocks and 12 more, so the final block is a partial one.
    const char* plain16 =
        "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16a"
        "edf5a"
        "a0de657ba637b39";
    // 20 bytes, also not a multiple of 16, so the authenticated data needs padding as well.
    const char* aad16 = "feedfacedeadbeeffeedfacedeadbeefabaddad2";
    const struct {
        const char* key;
        // Three lengths occur: 12, 8 and 60 bytes. GCM uses a 12-byte value directly and hashes
        // other lengths into its starting counter, so the last two cases take a different route.
        const char* iv;
        const char* plain;
        const char* aad;
        const char* cipher;
        const char* tag;
    } cases[] = {
        {"0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000", "",
         "", "", "530f8afbc74536b9a963b4f1c4cb738b"},
        {"0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000",
         "00000000000000000000000000000000", "", "cea7403d4d606b6e074ec5d3baf39d18",
         "d0d1c8a799996bf0265b98b5d48ab919"},
        {key15, "cafebabefacedbaddecaf888", plain15, "",
         "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f"
         "61e639"
         "3ba7a0abcc9f662898015ad",
         "b094dac5d93471bdec1a502270e3cc6c"},
        {key15, "cafebabefacedbaddecaf888", plain16, aad16,
         "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f"
         "61e639"
         "3ba7a0abcc9f662",
         "76fc6ece0f4e1768cddf8853bb2d551b"},
        {key15, "cafebabefacedbad", plain16, aad16,
         "c3762df1ca787d32ae47c13bf19844cbaf1ae14d0b976afac52ff7d79bba9de0feb582d33934a4f0954cc2363bc73f7862a"
         "c430e6"
         "4abe499f47c9b1f",
         "3a337dbf46a792c45e454913fe2ea8f2"},
        {key15,
         "9313225df88406e555909c5aff5269aa6a7a9538534f7da1e4c303d2a318a728c3c0c95156809539fcf0e2429a6b525416a"
         "edbf5a"
         "0de6a57a637b39b",
         plain16, aad16,
         "5a8def2f0c9e53f1f75d7853659e2a20eeb2b22aafde6419a058ab4f6f746bf40fc0c3b780f244452da3ebf1c5d82cdea24"
         "18997"
         "200ef82e44ae7e3f",
         "a44a8266ee1c8eb0c8b5d4cf5ae9f19a"},
    };
    // Starts at 13 so that a failure names the case by its published number.
    int number = 13;
    for (const auto& c : cases) {
        const SecretBuffer key = secretHex(c.key);
        const QByteArray sealed = aeadSeal(Aead::aes256Gcm, key, hex(c.iv), hex(c.aad), hex(c.plain));
        // The sealed form is the ciphertext with the 16-byte tag directly behind it, so the two
        // table columns are joined before comparing.
        EXPECT_EQ(sealed.toHex(), QByteArray(c.cipher) + c.tag) << "case " << number;
        EXPECT_EQ(aeadOpen(Aead::aes256Gcm, key, hex(c.iv), hex(c.aad), sealed), hex(c.plain))
            << "case " << number;
        QByteArray tampered = sealed;
        // Flips the lowest bit of the last byte, which belongs to the tag. In the first case 0x8b
        // becomes 0x8a. The ciphertext is untouched, so only the tag check can refuse it.
        tampered[tampered.size() - 1] = static_cast<char>(tampered.back() ^ 1);
        EXPECT_EQ(aeadOpen(Aead::aes256Gcm, key, hex(c.iv), hex(c.aad), tampered), std::nullopt)
            << "case " << number;
        ++number;
    }
}

// Sealing must give the expected bytes and opening is then fed those same expected bytes, so a
// fault shared by both directions cannot cancel itself out.
TEST(CryptoVectors, ChaCha20Poly1305Rfc8439) {
    const SecretBuffer key = SecretBuffer::fromBytes(counting(0x80, 0x9f));
    const QByteArray nonce = hex("070000004041424344454647");
    const QByteArray aad = hex("50515253c0c1c2c3c4c5c6c7");
    const QByteArray plain =
        "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, "
        "sunscreen would "
        "be it.";
    // The last 16 bytes are the tag; what stands before them is as long as the plain text.
    const QByteArray expected =
        hex("d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69da92728b"
            "1a71de0a9e0"
            "60b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc3ff4def08e4"
            "b7a9de576d2"
            "6586cec64b6116"
            "1ae10b594f09e26a7e902ecbd0600691");
    EXPECT_EQ(aeadSeal(Aead::chaCha20Poly1305, key, nonce, aad, plain).toHex(), expected.toHex());
    EXPECT_EQ(aeadOpen(Aead::chaCha20Poly1305, key, nonce, aad, expected), plain);
    // Key, nonce and sealed bytes are right and only the additional data differs, which shows that
    // it is covered by the tag.
    EXPECT_EQ(aeadOpen(Aead::chaCha20Poly1305, key, nonce, "other", expected), std::nullopt);
    // 15 bytes cannot even hold the tag. The length must be checked before 16 is taken from it,
    // because 15 minus 16 would wrap in an unsigned type.
    EXPECT_EQ(aeadOpen(Aead::chaCha20Poly1305, key, nonce, aad, expected.left(15)), std::nullopt);
}

// The secret scalar comes first and the point second. The first scalar starts with 0xa5, whose low
// three bits are not clear, so the expected result depends on the function clamping the scalar
// itself.
TEST(CryptoVectors, X25519Rfc7748) {
    // Section 5.2: the two single scalar multiplications.
    EXPECT_EQ(x25519(secretHex("a54f4c828768a77796d343651b334a1868cc800ff7302462a754596d7106aaec"),
                     hex("e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c"))
                  ->exposedCopy()
                  .toHex(),
              "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552");
    // The point ends in 0x93, which has its top bit set. The curve function has to ignore that bit
    // to reach this result.
    EXPECT_EQ(x25519(secretHex("4b6df7f2b48fa0159d452f79d8d54fc34946dd521528959472f88922eced64ae"),
                     hex("e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493"))
                  ->exposedCopy()
                  .toHex(),
              "95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957");
    // Section 6.1: the key agreement.
    const SecretBuffer alice = secretHex("7707424a079a42c75475c4f8a03391df5bd0a774af47a81c34a6d18b90bf13eb");
    const SecretBuffer bob = secretHex("5dafade0eaed6963904de9d7bc9a6208e7f665b912b9747ce6c2049c571ebee6");
    EXPECT_EQ(x25519PublicKey(alice)->toHex(),
              "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    EXPECT_EQ(x25519PublicKey(bob)->toHex(),
              "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
    const char* shared = "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742";
    // Each side joins its own secret with the other's public key, and both must arrive at the same
    // value.
    EXPECT_EQ(x25519(alice, *x25519PublicKey(bob))->exposedCopy().toHex(), shared);
    EXPECT_EQ(x25519(bob, *x25519PublicKey(alice))->exposedCopy().toHex(), shared);
    // A low-order point gives the all-zero secret, which must be refused.
    EXPECT_EQ(x25519(alice, QByteArray(32, '\0')), std::nullopt);
    // One byte too short. The bytes are not zero, so the length is what gets it refused and not an
    // all-zero result.
    EXPECT_EQ(x25519(alice, QByteArray(31, '\x09')), std::nullopt);
}

// Checks the values inside the key setup before any message, so a failure in the derivation is
// seen there and not first as a wrong ciphertext.
TEST(CryptoVectors, HpkeRfc9180BaseX25519ChaCha20) {
    const QByteArray info = hex("4f6465206f6e2061204772656369616e2055726e");
    // Handed to the sender in place of a random key pair. A fresh one would change each expected
    // value below.
    const SecretBuffer ephemeral =
        secretHex("f4ea2ecb740cb31bee828acf969673a370ce3813cb55ff4c6f2739cb94dd0d96");
    const SecretBuffer recipient =
        secretHex("8057e45d9b07b6bd78cdc931b18be2d6f2edcef4624d66955a380dc772046638");
    const QByteArray recipientPublic =
        hex("4310ee97d88cc1f088a5576c77ab0cf5c3ac797f3d95139c6c84b5429c59662a");
    // Stops at once if the two halves of the recipient's key do not belong together, since nothing
    // after it could match.
    ASSERT_EQ(x25519PublicKey(recipient), recipientPublic);

    auto sender = hpke::setupSender(recipientPublic, info, &ephemeral);
    ASSERT_TRUE(sender);
    EXPECT_EQ(sender->encapsulatedKey.toHex(),
              "1afa08d3dec047a643885163f1180476fa7ddb54c6a8029ea33f95796bf2ac4a");
    EXPECT_EQ(sender->sharedSecret.exposedCopy().toHex(),
              "0bbe78490412b4bbea4812666f7916932b828bba79942424abb65244930d69a7");
    EXPECT_EQ(sender->context.key().exposedCopy().toHex(),
              "ad2744de8e17f4ebba575b3f5f5a8fa1f69c2a07f6e7500bc60ca6e3e3ec1c91");
    EXPECT_EQ(sender->context.baseNonce().toHex(), "5c4d98150661b848853b547f");

    // The recipient is set up from the sender's encapsulated key and its own secret, with the same
    // info, and must reach the same key and nonce.
    auto receiver = hpke::setupRecipient(sender->encapsulatedKey, recipient, info);
    ASSERT_TRUE(receiver);
    const QByteArray plain = "Beauty is truth, truth beauty";
    // Sequence numbers 0, 1, 2, 4, 255 and 256; the skipped ones are sealed unchecked.
    const struct {
        // The nonce of a message is the base nonce XORed with this number. The base ends in 54 7f:
        // number 255 turns that into 54 80, and 256 into 55 7f, so these two cases cover the step
        // into the second byte.
        int sequence;
        const char* cipher;
    } encryptions[] = {
        {0, "1c5250d8034ec2b784ba2cfd69dbdb8af406cfe3ff938e131f0def8c8b60b4db21993c62ce81883d2dd1b51a28"},
        {1, "6b53c051e4199c518de79594e1c4ab18b96f081549d45ce015be002090bb119e85285337cc95ba5f59992dc98c"},
        {2, "71146bd6795ccc9c49ce25dda112a48f202ad220559502cef1f34271e0cb4b02b4f10ecac6f48c32f878fae86b"},
        {4, "63357a2aa291f5a4e5f27db6baa2af8cf77427c7c1a909e0b37214dd47db122bb153495ff0b02e9e54a50dbe16"},
        {255, "18ab939d63ddec9f6ac2b60d61d36a7375d2070c9b683861110757062c52b8880a5f6b3936da9cd6c23ef2a95c"},
        {256, "7a4a13e9ef23978e2c520fd4d2e757514ae160cd0cd05e556ef692370ca53076214c0c40d4c728d6ed9e727a5b"},
    };
    // Counts the messages passed so far and has to keep pace with the counters inside both
    // contexts.
    int sequence = 0;
    for (const auto& e : encryptions) {
        // After number 2 the count is 3, so one message is skipped to reach 4. From 5 it takes 250
        // more to reach 255, and 256 follows directly.
        while (sequence < e.sequence) {
            // Each skipped message is also opened, because the recipient's counter must advance
            // together with the sender's. Sealing alone would leave the next open with the wrong
            // nonce.
            receiver->open({}, sender->context.seal({}, {}));
            ++sequence;
        }
        // The additional data holds the sequence number in decimal, as in Count-4, so it changes
        // with each case.
        const QByteArray aad = "Count-" + QByteArray::number(e.sequence);
        const QByteArray sealed = sender->context.seal(aad, plain);
        EXPECT_EQ(sealed.toHex(), QByteArray(e.cipher)) << "sequence " << e.sequence;
        EXPECT_EQ(receiver->open(aad, sealed), plain) << "sequence " << e.sequence;
        ++sequence;
    }
}

// Each byte string may have one spelling only, so text that a lenient decoder would still read
// must be refused.
TEST(CryptoBase64, OnlyTheCanonicalFormDecodes) {
    EXPECT_EQ(strictBase64("aGVsbG8="), QByteArray("hello"));
    EXPECT_EQ(strictBase64(""), QByteArray());
    // In order: padding left out, a space inside, leftover bits set, a trailing line break, a
    // character from the URL alphabet, a lone digit with too few bits for a byte, and too much
    // padding. In the third, 9 stands for 61 where 8 stands for 60; they differ only in the two
    // bits that are dropped, so a lenient decoder reads hello from both.
    for (const char* bad :
         {"aGVsbG8", "aGVs bG8=", "aGVsbG9=", "aGVsbG8=\n", "aGV-bG8=", "a===", "aGVsbG8==="})
        EXPECT_EQ(strictBase64(bad), std::nullopt) << bad;
    // Eight characters with the padding in its usual place, so the length looks right and only the
    // character outside ASCII can get it refused.
    EXPECT_EQ(strictBase64(QString::fromUtf8("aGVsbG\u00e9=")), std::nullopt);
}

}  // namespace
}  // namespace vantel
