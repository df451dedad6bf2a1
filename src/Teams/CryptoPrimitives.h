// The few cryptographic operations team sharing is built from, over OpenSSL 3 EVP. Keys
// and derived secrets come back in SecretBuffers; public values in QByteArrays. A failure
// the library reports throws CryptoFailure; a failed authentication is an empty answer,
// never an exception, so callers cannot mistake one for the other.
#pragma once

#include "Teams/SecretBuffer.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>

namespace vantel::crypto {

class CryptoFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr int tagSize = 16;
constexpr int x25519KeySize = 32;

SecretBuffer randomSecret(std::size_t size);
QByteArray randomBytes(std::size_t size);

QByteArray hmacSha256(const QByteArray& key, const QByteArray& message);
QByteArray hmacSha256(const SecretBuffer& key, const QByteArray& message);
// Constant-time check of a full 32-byte tag.
bool hmacSha256Matches(const QByteArray& key, const QByteArray& message, const QByteArray& tag);

SecretBuffer hkdfExtract(const QByteArray& salt, const QByteArray& ikm);
SecretBuffer hkdfExpand(const SecretBuffer& prk, const QByteArray& info, std::size_t length);

enum class Aead { aes256Gcm, chaCha20Poly1305 };
// Ciphertext followed by the 16-byte tag.
QByteArray aeadSeal(Aead aead, const SecretBuffer& key, const QByteArray& nonce, const QByteArray& aad,
                    const QByteArray& plaintext);
// Nothing when the tag does not check out.
std::optional<QByteArray> aeadOpen(Aead aead, const SecretBuffer& key, const QByteArray& nonce,
                                   const QByteArray& aad, const QByteArray& sealed);

SecretBuffer x25519NewPrivateKey();
// Nothing when the bytes are not a usable key.
std::optional<QByteArray> x25519PublicKey(const SecretBuffer& privateKey);
bool isX25519PublicKey(const QByteArray& publicKey);
// Nothing when the peer's key is unusable or the shared point is all zeros.
std::optional<SecretBuffer> x25519(const SecretBuffer& privateKey, const QByteArray& peerPublicKey);

// Standard alphabet, "=" padding, no line breaks; the decoder takes only that exact form.
QString base64(const QByteArray& bytes);
std::optional<QByteArray> strictBase64(const QString& text);

}  // namespace vantel::crypto
