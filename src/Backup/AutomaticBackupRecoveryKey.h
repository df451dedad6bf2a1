// A backup recovery key: 32 random bytes in the Base32 text of Support/Base32.h,
// 52 symbols; its last symbol is "0" or "G".
#pragma once

#include "Backup/SecureBytes.h"
#include "Support/Base32.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vantel {

class AutomaticBackupRecoveryKey {
public:
    static constexpr const char* alphabet = base32::alphabet;
    static constexpr int symbolCount = base32::keySymbols;

    // A new key in canonical form (ASCII bytes). Throws
    // AutomaticBackupFailure(keychainUnavailable) when the random source fails.
    static SecureBytes make();
    static QString encode(const QByteArray& bytes);
    // The 32 bytes of a canonical 52-symbol text, or nothing.
    static std::optional<QByteArray> decode(const QString& text);
    static bool isValid(const QString& text) { return decode(text).has_value(); }
    // The same test on ASCII bytes, for a key read from the keyring.
    static bool isValid(const unsigned char* bytes, qsizetype length);
    // Typed or pasted text cleaned into its canonical form, or nothing.
    static std::optional<QString> canonical(const QString& text);
    static QString grouped(const QString& text);
};

}  // namespace vantel
