// HPKE base mode with DHKEM(X25519, HKDF-SHA256), HKDF-SHA256 and ChaCha20-Poly1305, as
// RFC 9180 composes it. The sender's ephemeral key can be given, so the published test
// vectors can be reproduced; otherwise a fresh one is drawn.
#pragma once

#include "Teams/SecretBuffer.h"

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace vantel::hpke {

// The key schedule's outputs for one sender or recipient; seals or opens messages in
// order, each under the base nonce XORed with its sequence number.
class Context {
public:
    Context(SecretBuffer key, QByteArray baseNonce);

    QByteArray seal(const QByteArray& aad, const QByteArray& plaintext);
    // Nothing when the message does not open; the sequence number then stays.
    std::optional<QByteArray> open(const QByteArray& aad, const QByteArray& ciphertext);

    const SecretBuffer& key() const { return key_; }
    const QByteArray& baseNonce() const { return baseNonce_; }

private:
    QByteArray nonce() const;
    SecretBuffer key_;
    QByteArray baseNonce_;
    std::uint64_t sequence_ = 0;
};

struct Sender {
    QByteArray encapsulatedKey;
    SecretBuffer sharedSecret;
    Context context;
};

// Nothing when the recipient's key is unusable.
std::optional<Sender> setupSender(const QByteArray& recipientPublicKey, const QByteArray& info,
                                  const SecretBuffer* ephemeralPrivateKey = nullptr);
// Nothing when the encapsulated key or the private key is unusable.
std::optional<Context> setupRecipient(const QByteArray& encapsulatedKey,
                                      const SecretBuffer& recipientPrivateKey, const QByteArray& info);

}  // namespace vantel::hpke
