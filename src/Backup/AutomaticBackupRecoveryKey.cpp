#include "Backup/AutomaticBackupRecoveryKey.h"

#include "Backup/AutomaticBackupFailure.h"
#include "Backup/BackupCrypto.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <openssl/crypto.h>

#include <array>
#include <cstdint>

namespace vantel {

namespace {

// Symbol value of an ASCII byte, or -1.
const std::array<int, 128>& values() {
    static const std::array<int, 128> table = [] {
        std::array<int, 128> t{};
        t.fill(-1);
        for (int i = 0; i < 32; ++i) t[static_cast<unsigned char>(AutomaticBackupRecoveryKey::alphabet[i])] = i;
        return t;
    }();
    return table;
}

template <typename Emit>
void encodeBits(const unsigned char* bytes, std::size_t length, Emit emit) {
    std::uint32_t accumulator = 0;
    int bits = 0;
    for (std::size_t i = 0; i < length; ++i) {
        accumulator = (accumulator << 8) | bytes[i];
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            emit(AutomaticBackupRecoveryKey::alphabet[(accumulator >> bits) & 31]);
        }
        accumulator &= (1u << bits) - 1;
    }
    if (bits > 0) emit(AutomaticBackupRecoveryKey::alphabet[(accumulator << (5 - bits)) & 31]);
    accumulator = 0;
}

// The 32 bytes of 52 symbols given by `symbol(i)` (ASCII codes), written to `out`.
template <typename Symbol>
bool decodeSymbols(qsizetype length, Symbol symbol, unsigned char* out) {
    if (length != AutomaticBackupRecoveryKey::symbolCount) return false;
    std::uint32_t accumulator = 0;
    int bits = 0;
    int written = 0;
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = symbol(i);
        const int value = c < 128 ? values()[c] : -1;
        if (value < 0) return false;
        accumulator = (accumulator << 5) | static_cast<std::uint32_t>(value);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out[written++] = static_cast<unsigned char>(accumulator >> bits);
            accumulator &= (1u << bits) - 1;
        }
    }
    const bool ok = written == 32 && bits == 4 && accumulator == 0;
    accumulator = 0;
    return ok;
}

}  // namespace

SecureBytes AutomaticBackupRecoveryKey::make() {
    SecureBytes raw;
    try {
        raw = SecureBytes(BackupCrypto::randomBytes(32));
    } catch (...) {
        throw AutomaticBackupFailure(AutomaticBackupFailure::Case::keychainUnavailable);
    }
    SecureBytes key(symbolCount);
    int at = 0;
    encodeBits(raw.data(), 32, [&](char c) { key.data()[at++] = static_cast<unsigned char>(c); });
    return key;
}

QString AutomaticBackupRecoveryKey::encode(const QByteArray& bytes) {
    QString text;
    text.reserve((bytes.size() * 8 + 4) / 5);
    encodeBits(reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<std::size_t>(bytes.size()),
               [&](char c) { text.append(QLatin1Char(c)); });
    return text;
}

std::optional<QByteArray> AutomaticBackupRecoveryKey::decode(const QString& text) {
    QByteArray out(32, '\0');
    if (!decodeSymbols(text.size(), [&](qsizetype i) { return text[i].unicode(); },
                       reinterpret_cast<unsigned char*>(out.data())))
        return std::nullopt;
    return out;
}

bool AutomaticBackupRecoveryKey::isValid(const unsigned char* bytes, qsizetype length) {
    unsigned char out[32];
    const bool ok = decodeSymbols(length, [&](qsizetype i) { return char16_t(bytes[i]); }, out);
    OPENSSL_cleanse(out, sizeof out);
    return ok;
}

std::optional<QString> AutomaticBackupRecoveryKey::canonical(const QString& text) {
    // Full Unicode upper-casing, so "ß" grows to "SS" as it would for a person.
    const auto* source = reinterpret_cast<const UChar*>(text.utf16());
    UErrorCode status = U_ZERO_ERROR;
    const int32_t needed = u_strToUpper(nullptr, 0, source, static_cast<int32_t>(text.size()), "", &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    QString upper(needed, Qt::Uninitialized);
    status = U_ZERO_ERROR;
    u_strToUpper(reinterpret_cast<UChar*>(upper.data()), needed, source, static_cast<int32_t>(text.size()), "",
                 &status);
    if (U_FAILURE(status)) return std::nullopt;

    QString clean;
    clean.reserve(upper.size());
    for (qsizetype i = 0; i < upper.size();) {
        const char32_t c = upper.at(i).isHighSurrogate() && i + 1 < upper.size()
                               ? QChar::surrogateToUcs4(upper.at(i), upper.at(i + 1))
                               : upper.at(i).unicode();
        const qsizetype width = c > 0xFFFF ? 2 : 1;
        if (u_isUWhiteSpace(static_cast<UChar32>(c)) || c == U'-') {
        } else if (c == U'O') {
            clean.append(QLatin1Char('0'));
        } else if (c == U'I' || c == U'L') {
            clean.append(QLatin1Char('1'));
        } else {
            clean.append(upper.mid(i, width));
        }
        i += width;
    }
    if (!isValid(clean)) return std::nullopt;
    return clean;
}

QString AutomaticBackupRecoveryKey::grouped(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); i += 4) {
        if (i) out.append(QLatin1Char('-'));
        out.append(text.mid(i, 4));
    }
    return out;
}

}  // namespace vantel
