// The text form of keys a person copies, writes down and types back: Crockford's
// Base32 alphabet, most significant bit first, no padding, shown in groups of four.
// A recovery key is 32 random bytes as 52 symbols; its last symbol is "0" or "G".
// Team sharing encodes its own codes with the same rules, so they must not vary.
#pragma once

#include "Backup/SecureBytes.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vantel {

class AutomaticBackupRecoveryKey {
public:
    static constexpr const char* alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
    static constexpr int symbolCount = 52;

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
