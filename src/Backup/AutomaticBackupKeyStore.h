// The recovery key of automatic backups, made the first time it is needed and then kept
// in the user's keyring. The key is the canonical 52-symbol text; only that exact form is
// accepted back, and an item holding anything else is never overwritten (every load fails
// until it is removed outside the app), so a second key is never made beside a broken one.
// Blocking (the keyring may ask to unlock): call it off the GUI thread.
#pragma once

#include "Backup/SecureBytes.h"
#include "Platform/Keychain/KeychainStoring.h"

#include <memory>

namespace vantel {

struct AutomaticBackupCredential {
    SecureBytes key;  // canonical form, ASCII
    bool isNew = false;
};

class AutomaticBackupKeyProviding {
public:
    virtual ~AutomaticBackupKeyProviding() = default;
    // Throws AutomaticBackupFailure.
    virtual AutomaticBackupCredential loadOrCreateKey() = 0;
};

class KeychainAutomaticBackupKeyStore final : public AutomaticBackupKeyProviding {
public:
    static constexpr const char* service = "tobrenz.automatic-backup.v1";
    static constexpr const char* account = "backup-key";
    static constexpr const char* label = "Vantel backup key";

    // `keychain` is a store for `service`.
    explicit KeychainAutomaticBackupKeyStore(std::shared_ptr<KeychainStoring> keychain)
        : keychain_(std::move(keychain)) {}

    AutomaticBackupCredential loadOrCreateKey() override;

private:
    std::optional<SecureBytes> readKey();
    void relabelIfNeeded();
    std::shared_ptr<KeychainStoring> keychain_;
};

}  // namespace vantel
