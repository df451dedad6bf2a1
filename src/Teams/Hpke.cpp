/*
 * Derives a message key from an X25519 exchange and uses it to seal or open messages. The two
 * setup functions reach the same Diffie-Hellman secret from opposite ends, bind it to both public
 * keys in sharedSecretOf and pass it to keySchedule, which yields the key and base nonce of a
 * Context. Both sides must give the same info and then handle messages in the same order, because
 * each counts the sequence number for itself.
 */
#include "Teams/Hpke.h"

#include "Teams/CryptoPrimitives.h"

#include <utility>

namespace vantel::hpke {

namespace {

using crypto::Aead;

// These identifiers go into the suite strings that label each derivation, so changing one gives
// different keys and a peer with the old values can open nothing.
constexpr std::uint16_t kemId = 0x0020;
constexpr std::uint16_t kdfId = 0x0001;
constexpr std::uint16_t aeadId = 0x0003;
constexpr std::size_t hpkeKeySize = 32;
constexpr std::size_t hpkeNonceSize = 12;

// High byte first: 0x0020 becomes the bytes 00 20.
QByteArray twoBytes(std::uint16_t value) {
    QByteArray out(2, '\0');
    out[0] = static_cast<char>(value >> 8);
    out[1] = static_cast<char>(value & 0xff);
    return out;
}

QByteArray kemSuite() {
    return QByteArray("KEM") + twoBytes(kemId);
}

QByteArray hpkeSuite() {
    return QByteArray("HPKE") + twoBytes(kemId) + twoBytes(kdfId) + twoBytes(aeadId);
}

SecretBuffer labeledExtract(const QByteArray& suite, const QByteArray& salt, const char* label,
                            const QByteArray& ikm) {
    QByteArray labeled = QByteArray("HPKE-v1") + suite + label + ikm;
    SecretBuffer out = crypto::hkdfExtract(salt, labeled);
    // The labelled input holds a copy of the key material, so it is overwritten before release.
    labeled.fill('\0');
    return out;
}

SecretBuffer labeledExpand(const QByteArray& suite, const SecretBuffer& prk, const char* label,
                           const QByteArray& info, std::size_t length) {
    // The length is part of the derivation: outputs of 32 and 12 bytes differ from the first byte,
    // not just in where they are cut.
    const QByteArray labeled =
        twoBytes(static_cast<std::uint16_t>(length)) + "HPKE-v1" + suite + label + info;
    return crypto::hkdfExpand(prk, labeled, length);
}

SecretBuffer sharedSecretOf(const SecretBuffer& dh, const QByteArray& kemContext) {
    const SecretBuffer prk = labeledExtract(kemSuite(), {}, "eae_prk", dh.exposedCopy());
    return labeledExpand(kemSuite(), prk, "shared_secret", kemContext, hpkeKeySize);
}

Context keySchedule(const SecretBuffer& sharedSecret, const QByteArray& info) {
    const QByteArray suite = hpkeSuite();
    // The leading zero byte is the mode number of base mode, which has no pre-shared key; its
    // identifier is therefore hashed as empty input.
    const QByteArray context = QByteArray(1, '\0') +
                               labeledExtract(suite, {}, "psk_id_hash", {}).exposedCopy() +
                               labeledExtract(suite, {}, "info_hash", info).exposedCopy();
    QByteArray shared = sharedSecret.exposedCopy();
    // The shared secret is the salt here and the input is empty, the reverse of the extract in
    // sharedSecretOf.
    const SecretBuffer secret = labeledExtract(suite, shared, "secret", {});
    shared.fill('\0');
    SecretBuffer key = labeledExpand(suite, secret, "key", context, hpkeKeySize);
    QByteArray baseNonce = labeledExpand(suite, secret, "base_nonce", context, hpkeNonceSize).exposedCopy();
    return Context(std::move(key), std::move(baseNonce));
}

}  // namespace

Context::Context(SecretBuffer key, QByteArray baseNonce)
    : key_(std::move(key)), baseNonce_(std::move(baseNonce)) {}

QByteArray Context::nonce() const {
    QByteArray nonce = baseNonce_;
    // The counter goes into the last eight bytes, lowest byte last: sequence 1 flips one bit of
    // the final byte, 256 one bit of the byte before it.
    for (int i = 0; i < 8; ++i)
        nonce[nonce.size() - 1 - i] =
            static_cast<char>(nonce[nonce.size() - 1 - i] ^ ((sequence_ >> (8 * i)) & 0xff));
    return nonce;
}

QByteArray Context::seal(const QByteArray& aad, const QByteArray& plaintext) {
    QByteArray sealed = crypto::aeadSeal(Aead::chaCha20Poly1305, key_, nonce(), aad, plaintext);
    // Two messages under one key must not share a nonce, so each seal moves the counter on.
    ++sequence_;
    return sealed;
}

std::optional<QByteArray> Context::open(const QByteArray& aad, const QByteArray& ciphertext) {
    auto opened = crypto::aeadOpen(Aead::chaCha20Poly1305, key_, nonce(), aad, ciphertext);
    if (opened) ++sequence_;
    return opened;
}

std::optional<Sender> setupSender(const QByteArray& recipientPublicKey, const QByteArray& info,
                                  const SecretBuffer* ephemeralPrivateKey) {
    if (!crypto::isX25519PublicKey(recipientPublicKey)) return std::nullopt;
    // Declared outside the branch because the pointer set below must stay valid to the end of the
    // function.
    SecretBuffer drawn;
    if (!ephemeralPrivateKey) {
        drawn = crypto::x25519NewPrivateKey();
        ephemeralPrivateKey = &drawn;
    }
    const auto encapsulated = crypto::x25519PublicKey(*ephemeralPrivateKey);
    if (!encapsulated) return std::nullopt;
    const auto dh = crypto::x25519(*ephemeralPrivateKey, recipientPublicKey);
    if (!dh) return std::nullopt;
    // The encapsulated key comes first, then the recipient's; setupRecipient joins them in the
    // same order or the secrets would differ.
    SecretBuffer shared = sharedSecretOf(*dh, *encapsulated + recipientPublicKey);
    Context context = keySchedule(shared, info);
    return Sender{*encapsulated, std::move(shared), std::move(context)};
}

std::optional<Context> setupRecipient(const QByteArray& encapsulatedKey,
                                      const SecretBuffer& recipientPrivateKey, const QByteArray& info) {
    const auto ownPublic = crypto::x25519PublicKey(recipientPrivateKey);
    if (!ownPublic) return std::nullopt;
    const auto dh = crypto::x25519(recipientPrivateKey, encapsulatedKey);
    if (!dh) return std::nullopt;
    return keySchedule(sharedSecretOf(*dh, encapsulatedKey + *ownPublic), info);
}

}  // namespace vantel::hpke
