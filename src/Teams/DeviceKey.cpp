#include "Teams/DeviceKey.h"

#include "Platform/Keychain/KeychainStoring.h"
#include "Teams/CryptoPrimitives.h"

#include <stdexcept>
#include <utility>

#ifndef VANTEL_TEAMS_KEYCHAIN_SERVICE
#define VANTEL_TEAMS_KEYCHAIN_SERVICE "app.vantel.teams"
#endif

namespace vantel {

QString teamsKeychainService() {
    return QStringLiteral(VANTEL_TEAMS_KEYCHAIN_SERVICE);
}

DeviceKey::DeviceKey(SecretBuffer privateKey) : privateKey_(std::move(privateKey)) {
    const auto publicKey = crypto::x25519PublicKey(privateKey_);
    if (!publicKey) throw std::invalid_argument("not an X25519 private key");
    publicKeyText_ = crypto::base64(*publicKey);
}

QString DeviceKey::publicKeyText() const {
    return publicKeyText_;
}

DeviceKey DeviceKey::loadOrCreate(KeychainStoring& keychain) {
    if (auto stored = keychain.read(TeamsKeychainItems::deviceKey())) {
        SecretBuffer bytes = SecretBuffer::fromBytes(*stored);
        stored->fill('\0');
        if (bytes.size() == crypto::x25519KeySize && crypto::x25519PublicKey(bytes))
            return DeviceKey(std::move(bytes));
    }
    // The session goes first: should storing the key then fail, the next call starts over
    // signed out instead of keeping a session the new key does not match.
    keychain.remove(TeamsKeychainItems::session());
    SecretBuffer fresh = crypto::x25519NewPrivateKey();
    QByteArray raw = fresh.exposedCopy();
    try {
        keychain.write(raw, TeamsKeychainItems::deviceKey());
    } catch (...) {
        raw.fill('\0');
        throw;
    }
    raw.fill('\0');
    return DeviceKey(std::move(fresh));
}

}  // namespace vantel
