#include "Backup/AutomaticBackupKeyStore.h"

#include "Backup/AutomaticBackupFailure.h"
#include "Backup/AutomaticBackupRecoveryKey.h"
#include "Platform/Keychain/KeychainError.h"

namespace vantel {

namespace {

AutomaticBackupFailure failureOf(const KeychainError& error) {
    return AutomaticBackupFailure(error.isAccessDenied() ? AutomaticBackupFailure::Case::keychainAccessDenied
                                                         : AutomaticBackupFailure::Case::keychainUnavailable);
}

}  // namespace

std::optional<SecureBytes> KeychainAutomaticBackupKeyStore::readKey() {
    std::optional<QByteArray> stored;
    try {
        stored = keychain_->read(QLatin1String(account));
    } catch (const KeychainError& error) {
        throw failureOf(error);
    } catch (...) {
        throw AutomaticBackupFailure(AutomaticBackupFailure::Case::keychainUnavailable);
    }
    if (!stored) return std::nullopt;
    SecureBytes key(std::move(*stored));
    if (!AutomaticBackupRecoveryKey::isValid(key.data(), key.size()))
        throw AutomaticBackupFailure(AutomaticBackupFailure::Case::keychainUnavailable);
    return key;
}

void KeychainAutomaticBackupKeyStore::relabelIfNeeded() {
    try {
        const auto current = keychain_->label(QLatin1String(account));
        if (current && *current != QLatin1String(label))
            keychain_->setLabel(QLatin1String(account), QLatin1String(label));
    } catch (...) {
        // The label is only what a keyring manager shows; the key itself is fine.
    }
}

AutomaticBackupCredential KeychainAutomaticBackupKeyStore::loadOrCreateKey() {
    if (auto key = readKey()) {
        relabelIfNeeded();
        return {std::move(*key), false};
    }
    SecureBytes made = AutomaticBackupRecoveryKey::make();
    try {
        // The Secret Service has no add-if-absent: write only after the read found nothing.
        keychain_->write(made.view(), QLatin1String(account), QLatin1String(label));
    } catch (const KeychainError& error) {
        throw failureOf(error);
    } catch (...) {
        throw AutomaticBackupFailure(AutomaticBackupFailure::Case::keychainUnavailable);
    }
    // What reads back is the key that counts: another copy may have stored its own since.
    auto stored = readKey();
    if (!stored) throw AutomaticBackupFailure(AutomaticBackupFailure::Case::keychainUnavailable);
    const bool ours = *stored == made;
    return {std::move(*stored), ours};
}

}  // namespace vantel
