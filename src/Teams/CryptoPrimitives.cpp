/*
 * Wraps OpenSSL's EVP interface for random bytes, HMAC, HKDF, authenticated encryption and X25519
 * agreement, and adds a strict base64. The HMAC overloads and the two HKDF halves share one helper
 * apiece, and sealing and opening share their cipher set-up, so both directions run on the same
 * parameters. OpenSSL objects sit in owning handles, which releases them when check throws
 * halfway. Nothing is remembered between calls: keys, salts and nonces come from the caller, who
 * must also keep the nonce beside sealed data, since the output does not contain it.
 */
#include "Teams/CryptoPrimitives.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <memory>

namespace vantel::crypto {

namespace {

// Borrows the array's memory without copying, so the pointer is good only while the array lives
// unchanged.
const unsigned char* bytesOf(const QByteArray& bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}

template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* pointer) const { Free(pointer); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, Deleter<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>>;
using Cipher = std::unique_ptr<EVP_CIPHER, Deleter<EVP_CIPHER, EVP_CIPHER_free>>;
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using Kdf = std::unique_ptr<EVP_KDF, Deleter<EVP_KDF, EVP_KDF_free>>;
using KdfContext = std::unique_ptr<EVP_KDF_CTX, Deleter<EVP_KDF_CTX, EVP_KDF_CTX_free>>;

// Callers chain OpenSSL calls with && inside the argument, so a later call runs only if the
// earlier ones succeeded.
void check(bool ok, const char* what) {
    if (!ok) throw CryptoFailure(what);
}

QByteArray hmac(const unsigned char* key, std::size_t keySize, const QByteArray& message) {
    QByteArray tag(32, Qt::Uninitialized);
    std::size_t length = 0;
    // An empty key is a valid HMAC key; OpenSSL wants a non-null pointer for it.
    static const unsigned char none = 0;
    check(EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, keySize ? key : &none, keySize,
                    bytesOf(message), static_cast<std::size_t>(message.size()),
                    reinterpret_cast<unsigned char*>(tag.data()), 32, &length) != nullptr &&
              length == 32,
          "HMAC-SHA256 failed");
    return tag;
}

// Runs one half of HKDF-SHA256, chosen by mode. At most one of salt and info may be given: mode,
// digest, key, that one and the end marker fill the five slots of params.
SecretBuffer hkdf(int mode, const unsigned char* key, std::size_t keySize, const QByteArray* salt,
                  const QByteArray* info, std::size_t length) {
    Kdf kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    check(kdf != nullptr, "HKDF is unavailable");
    KdfContext context(EVP_KDF_CTX_new(kdf.get()));
    check(context != nullptr, "HKDF context");
    char digest[] = "SHA256";
    static unsigned char none = 0;
    OSSL_PARAM params[5];
    int count = 0;
    params[count++] = OSSL_PARAM_construct_int(OSSL_KDF_PARAM_MODE, &mode);
    // A length of 0 makes OpenSSL measure the string itself.
    params[count++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
    params[count++] = OSSL_PARAM_construct_octet_string(
        OSSL_KDF_PARAM_KEY, keySize ? const_cast<unsigned char*>(key) : &none, keySize);
    // No salt is a salt of zeros, as HKDF defines it.
    if (salt && !salt->isEmpty())
        params[count++] =
            OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<unsigned char*>(bytesOf(*salt)),
                                              static_cast<std::size_t>(salt->size()));
    // Leaving out an empty info gives the same result as passing one of zero length.
    if (info && !info->isEmpty())
        params[count++] =
            OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<unsigned char*>(bytesOf(*info)),
                                              static_cast<std::size_t>(info->size()));
    params[count] = OSSL_PARAM_construct_end();
    SecretBuffer out(length);
    // Extraction yields exactly one SHA-256 digest, so its length has to be 32. Expansion can give
    // at most 255 digests, 8160 bytes; a longer request fails here and throws.
    check(EVP_KDF_derive(context.get(), out.data(), length, params) == 1, "HKDF failed");
    return out;
}

const char* cipherName(Aead aead) {
    return aead == Aead::aes256Gcm ? "AES-256-GCM" : "ChaCha20-Poly1305";
}

// Prepares a context for either direction, ready for associated data and then the message. A wrong
// key size or an empty nonce throws, even when opening, because that is a caller's mistake and not
// a failed authentication.
CipherContext aeadContext(Aead aead, const SecretBuffer& key, const QByteArray& nonce, bool encrypt) {
    Cipher cipher(EVP_CIPHER_fetch(nullptr, cipherName(aead), nullptr));
    check(cipher != nullptr, "cipher is unavailable");
    // Both ciphers take a 256-bit key, so one size check serves them.
    check(key.size() == 32 && !nonce.isEmpty(), "wrong key or nonce size");
    CipherContext context(EVP_CIPHER_CTX_new());
    check(context != nullptr, "cipher context");
    // The order matters: the cipher is chosen first, then the nonce length is set, and only then
    // are key and nonce loaded, since loading reads as many nonce bytes as were set. The final -1
    // keeps the direction chosen in the first call.
    check(EVP_CipherInit_ex(context.get(), cipher.get(), nullptr, nullptr, nullptr, encrypt ? 1 : 0) == 1 &&
              EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_IVLEN, static_cast<int>(nonce.size()),
                                  nullptr) == 1 &&
              EVP_CipherInit_ex(context.get(), nullptr, nullptr, key.data(), bytesOf(nonce), -1) == 1,
          "cipher set-up failed");
    return context;
}

// A null output pointer tells OpenSSL that the bytes are authenticated but not encrypted. This has
// to happen before the message is fed in.
void addAad(EVP_CIPHER_CTX* context, const QByteArray& aad) {
    int ignored = 0;
    if (!aad.isEmpty())
        check(EVP_CipherUpdate(context, nullptr, &ignored, bytesOf(aad), static_cast<int>(aad.size())) == 1,
              "associated data");
}

Key privateKeyFrom(const SecretBuffer& privateKey) {
    if (privateKey.size() != x25519KeySize) return nullptr;
    return Key(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, privateKey.data(), privateKey.size()));
}

}  // namespace

SecretBuffer randomSecret(std::size_t size) {
    SecretBuffer out(size);
    check(RAND_bytes(out.data(), static_cast<int>(size)) == 1, "no secure random bytes");
    return out;
}

QByteArray randomBytes(std::size_t size) {
    QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
    check(RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(size)) == 1,
          "no secure random bytes");
    return out;
}

QByteArray hmacSha256(const QByteArray& key, const QByteArray& message) {
    return hmac(bytesOf(key), static_cast<std::size_t>(key.size()), message);
}

QByteArray hmacSha256(const SecretBuffer& key, const QByteArray& message) {
    return hmac(key.data(), key.size(), message);
}

// The size is compared first, so the fixed 32-byte comparison cannot read past a short tag. A tag
// cut to 16 bytes is refused even if those bytes are right.
bool hmacSha256Matches(const QByteArray& key, const QByteArray& message, const QByteArray& tag) {
    const QByteArray expected = hmacSha256(key, message);
    return tag.size() == expected.size() && CRYPTO_memcmp(tag.constData(), expected.constData(), 32) == 0;
}

SecretBuffer hkdfExtract(const QByteArray& salt, const QByteArray& ikm) {
    return hkdf(EVP_KDF_HKDF_MODE_EXTRACT_ONLY, bytesOf(ikm), static_cast<std::size_t>(ikm.size()), &salt,
                nullptr, 32);
}

SecretBuffer hkdfExpand(const SecretBuffer& prk, const QByteArray& info, std::size_t length) {
    return hkdf(EVP_KDF_HKDF_MODE_EXPAND_ONLY, prk.data(), prk.size(), nullptr, &info, length);
}

// A nonce must never be used twice with the same key, or both ciphers lose their protection. For
// 100 bytes of plaintext the result has 116: ciphertext in 0 to 99, the tag in 100 to 115.
QByteArray aeadSeal(Aead aead, const SecretBuffer& key, const QByteArray& nonce, const QByteArray& aad,
                    const QByteArray& plaintext) {
    CipherContext context = aeadContext(aead, key, nonce, true);
    addAad(context.get(), aad);
    QByteArray out(plaintext.size() + tagSize, Qt::Uninitialized);
    auto* cursor = reinterpret_cast<unsigned char*>(out.data());
    int written = 0;
    int finalWritten = 0;
    check(EVP_CipherUpdate(context.get(), cursor, &written, bytesOf(plaintext),
                           static_cast<int>(plaintext.size())) == 1 &&
              EVP_CipherFinal_ex(context.get(), cursor + written, &finalWritten) == 1 &&
              written + finalWritten == plaintext.size() &&
              EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_GET_TAG, tagSize, cursor + plaintext.size()) ==
                  1,
          "sealing failed");
    return out;
}

std::optional<QByteArray> aeadOpen(Aead aead, const SecretBuffer& key, const QByteArray& nonce,
                                   const QByteArray& aad, const QByteArray& sealed) {
    // Input too short to hold a tag counts as failed authentication, and is answered before the
    // key is looked at.
    if (sealed.size() < tagSize) return std::nullopt;
    const qsizetype length = sealed.size() - tagSize;
    CipherContext context = aeadContext(aead, key, nonce, false);
    addAad(context.get(), aad);
    QByteArray out(length, Qt::Uninitialized);
    auto* cursor = reinterpret_cast<unsigned char*>(out.data());
    int written = 0;
    int finalWritten = 0;
    QByteArray tag = sealed.right(tagSize);
    check(EVP_CipherUpdate(context.get(), cursor, &written, bytesOf(sealed), static_cast<int>(length)) == 1 &&
              EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_TAG, tagSize, tag.data()) == 1,
          "opening failed");
    // The final call is where the tag is compared. By then the decrypted bytes are already in out,
    // so on a mismatch they are wiped, and unauthenticated plaintext never reaches the caller.
    if (EVP_CipherFinal_ex(context.get(), cursor + written, &finalWritten) != 1) {
        OPENSSL_cleanse(out.data(), static_cast<std::size_t>(out.size()));
        return std::nullopt;
    }
    return out;
}

// Only the private half is kept; x25519PublicKey derives the public half from it again when
// needed.
SecretBuffer x25519NewPrivateKey() {
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519"));
    check(key != nullptr, "no X25519 key");
    SecretBuffer out(x25519KeySize);
    // The length goes in as the buffer's capacity and comes back as the number of bytes written,
    // hence the check afterwards.
    std::size_t length = x25519KeySize;
    check(EVP_PKEY_get_raw_private_key(key.get(), out.data(), &length) == 1 && length == x25519KeySize,
          "no X25519 key");
    return out;
}

std::optional<QByteArray> x25519PublicKey(const SecretBuffer& privateKey) {
    Key key = privateKeyFrom(privateKey);
    if (!key) return std::nullopt;
    QByteArray out(x25519KeySize, Qt::Uninitialized);
    std::size_t length = x25519KeySize;
    if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(out.data()), &length) != 1 ||
        length != x25519KeySize)
        return std::nullopt;
    return out;
}

// A key that passes here can still be refused by x25519, whose derivation has a check of its own.
bool isX25519PublicKey(const QByteArray& publicKey) {
    if (publicKey.size() != x25519KeySize) return false;
    Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, bytesOf(publicKey), x25519KeySize));
    return key != nullptr;
}

// Both sides reach the same 32 bytes, each from its own private key and the other's public key.
// Unlike in the sealing functions, a failing OpenSSL call here gives an empty answer instead of an
// exception.
std::optional<SecretBuffer> x25519(const SecretBuffer& privateKey, const QByteArray& peerPublicKey) {
    Key own = privateKeyFrom(privateKey);
    if (!own || peerPublicKey.size() != x25519KeySize) return std::nullopt;
    Key peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, bytesOf(peerPublicKey), x25519KeySize));
    if (!peer) return std::nullopt;
    KeyContext context(EVP_PKEY_CTX_new(own.get(), nullptr));
    if (!context || EVP_PKEY_derive_init(context.get()) != 1 ||
        EVP_PKEY_derive_set_peer(context.get(), peer.get()) != 1)
        return std::nullopt;
    SecretBuffer shared(x25519KeySize);
    std::size_t length = x25519KeySize;
    // OpenSSL refuses an all-zero shared point, as the key agreement must.
    if (EVP_PKEY_derive(context.get(), shared.data(), &length) != 1 || length != x25519KeySize)
        return std::nullopt;
    return shared;
}

QString base64(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

// Decodes, encodes again and compares, so that two different texts can never stand for the same
// bytes. "QQ==" gives the byte 0x41 and passes; "QR==" carries the same byte with unused bits set,
// so it does not match its re-encoding and is refused. Empty text gives an empty array, not a
// failure.
std::optional<QByteArray> strictBase64(const QString& text) {
    if (text.size() % 4 != 0) return std::nullopt;
    // Must come before toLatin1, which cannot represent characters beyond Latin-1 faithfully.
    for (QChar c : text)
        if (c.unicode() > 0x7f) return std::nullopt;
    const QByteArray ascii = text.toLatin1();
    auto decoded = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    // Only the one canonical spelling: padding where it must be, unused bits zero.
    if (decoded.decoded.toBase64() != ascii) return std::nullopt;
    return decoded.decoded;
}

}  // namespace vantel::crypto
