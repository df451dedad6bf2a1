// This computer's X25519 key pair for team sharing, kept as the 32 raw private-key bytes
// in the team keychain item "device-key". Team keys are wrapped to its public half.
#pragma once

#include "Teams/SecretBuffer.h"

#include <QString>

namespace vantel {

class KeychainStoring;

// The items of the team keychain service.
struct TeamsKeychainItems {
    static QString session() { return QStringLiteral("session"); }
    static QString deviceKey() { return QStringLiteral("device-key"); }
    static QString rotationDue() { return QStringLiteral("rotation-due"); }
};

// The team keychain service (a build setting).
QString teamsKeychainService();

class DeviceKey {
public:
    explicit DeviceKey(SecretBuffer privateKey);

    // Reads the stored key; makes, stores and returns a new one when there is none or the
    // bytes are not a key. A new key also deletes the session: the server knows only the
    // old public key, so signing in again is what registers the new one. Throws the
    // store's failures; a key that could not be stored is not used.
    static DeviceKey loadOrCreate(KeychainStoring& keychain);

    const SecretBuffer& privateKey() const { return privateKey_; }
    // Base64 of the 32-byte public key: 44 characters.
    QString publicKeyText() const;

private:
    SecretBuffer privateKey_;
    QString publicKeyText_;
};

}  // namespace vantel
