/*
 * Makes the key text that seals automatic backups, and checks, cleans or groups such text when it
 * comes back. The rules of the text live in the base32 functions; added here are the random
 * source, its failure type and the wiping of decoded bytes.
 */
#include "Backup/AutomaticBackupRecoveryKey.h"

#include "Backup/AutomaticBackupFailure.h"
#include "Backup/BackupCrypto.h"
#include "Support/Base32.h"

#include <openssl/crypto.h>

namespace vantel {

SecureBytes AutomaticBackupRecoveryKey::make() {
    SecureBytes raw;
    try {
        raw = SecureBytes(BackupCrypto::randomBytes(32));
    } catch (...) {
        throw AutomaticBackupFailure(AutomaticBackupFailure::Case::keychainUnavailable);
    }
    SecureBytes key(symbolCount);
    // 32 bytes are 256 bits; at 5 bits a symbol they need 52 symbols, the last holding a single
    // bit.
    base32::encode(raw.data(), 32, reinterpret_cast<char*>(key.data()));
    return key;
}

QString AutomaticBackupRecoveryKey::encode(const QByteArray& bytes) {
    return base32::encode(bytes);
}

std::optional<QByteArray> AutomaticBackupRecoveryKey::decode(const QString& text) {
    return base32::decodeKey(text);
}

bool AutomaticBackupRecoveryKey::isValid(const unsigned char* bytes, qsizetype length) {
    unsigned char out[32];
    const bool ok = base32::decodeKey(bytes, length, out);
    // The decoded bytes are the key itself; unlike a plain memset, this wipe is not optimised
    // away.
    OPENSSL_cleanse(out, sizeof out);
    return ok;
}

std::optional<QString> AutomaticBackupRecoveryKey::canonical(const QString& text) {
    return base32::canonical(text);
}

QString AutomaticBackupRecoveryKey::grouped(const QString& text) {
    return base32::grouped(text);
}

}  // namespace vantel
