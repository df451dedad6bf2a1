/*
 * Converts bytes to base-32 symbols and back, and tidies keys typed by hand. Both directions shift
 * bits through a small accumulator, highest bits first. The decodeKey() overloads share
 * decodeSymbols(), which accepts one fixed length and one spelling per key. canonical() cleans
 * typed text and then runs it through decodeKey(), so what it returns is sure to decode.
 */
#include "Support/Base32.h"

#include <openssl/crypto.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <array>
#include <cstdint>

namespace vantel::base32 {

namespace {

// Symbol value of an ASCII code, or -1.
const std::array<int, 128>& values() {
    // Built once, on first use; later calls share the table.
    static const std::array<int, 128> table = [] {
        std::array<int, 128> t{};
        t.fill(-1);
        for (int i = 0; i < 32; ++i) t[static_cast<unsigned char>(alphabet[i])] = i;
        return t;
    }();
    return table;
}

// On failure out may already hold some decoded bytes, so callers must ignore it.
template <typename Symbol>
bool decodeSymbols(qsizetype length, Symbol symbol, unsigned char* out) {
    if (length != keySymbols) return false;
    std::uint32_t accumulator = 0;
    int bits = 0;
    int written = 0;
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = symbol(i);
        // The range test keeps non-ASCII units from indexing past the table.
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
    // The last symbol carries one key bit and four padding bits. Requiring zero padding means two
    // different texts cannot decode to the same key.
    const bool ok = written == keyBytes && bits == 4 && accumulator == 0;
    accumulator = 0;
    return ok;
}

}  // namespace

qsizetype encodedLength(qsizetype length) {
    // Rounds up to whole symbols: 1 byte gives 12 / 5 = 2, and 32 bytes give 260 / 5 = 52.
    return (length * 8 + 4) / 5;
}

// Writes encodedLength(length) characters to out, with no terminating zero.
void encode(const unsigned char* bytes, std::size_t length, char* out) {
    std::uint32_t accumulator = 0;
    int bits = 0;
    for (std::size_t i = 0; i < length; ++i) {
        accumulator = (accumulator << 8) | bytes[i];
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            *out++ = alphabet[(accumulator >> bits) & 31];
        }
        accumulator &= (1u << bits) - 1;
    }
    // Leftover bits are padded with zeros on the right: a lone 0xFF gives the values 31 and 28.
    if (bits > 0) *out++ = alphabet[(accumulator << (5 - bits)) & 31];
    accumulator = 0;
}

QString encode(const QByteArray& bytes) {
    QByteArray ascii(encodedLength(bytes.size()), '\0');
    encode(reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<std::size_t>(bytes.size()),
           ascii.data());
    return QString::fromLatin1(ascii);
}

bool decodeKey(const char16_t* symbols, qsizetype length, unsigned char* out) {
    return decodeSymbols(length, [&](qsizetype i) { return symbols[i]; }, out);
}

bool decodeKey(const unsigned char* ascii, qsizetype length, unsigned char* out) {
    return decodeSymbols(length, [&](qsizetype i) { return char16_t(ascii[i]); }, out);
}

std::optional<QByteArray> decodeKey(const QString& symbols) {
    QByteArray out(keyBytes, '\0');
    if (!decodeKey(reinterpret_cast<const char16_t*>(symbols.utf16()), symbols.size(),
                   reinterpret_cast<unsigned char*>(out.data())))
        return std::nullopt;
    return out;
}

std::optional<QString> canonical(const QString& typed) {
    const auto* source = reinterpret_cast<const UChar*>(typed.utf16());
    UErrorCode status = U_ZERO_ERROR;
    // The first pass measures, since upper-casing can lengthen text (ß becomes SS). Its overflow
    // status is expected, not an error.
    const int32_t needed = u_strToUpper(nullptr, 0, source, static_cast<int32_t>(typed.size()), "", &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    QString upper(needed, Qt::Uninitialized);
    status = U_ZERO_ERROR;
    u_strToUpper(reinterpret_cast<UChar*>(upper.data()), needed, source, static_cast<int32_t>(typed.size()),
                 "", &status);
    if (U_FAILURE(status)) return std::nullopt;

    QString clean;
    clean.reserve(upper.size());
    for (qsizetype i = 0; i < upper.size();) {
        const char32_t c = upper.at(i).isHighSurrogate() && i + 1 < upper.size()
                               ? QChar::surrogateToUcs4(upper.at(i), upper.at(i + 1))
                               : upper.at(i).unicode();
        const qsizetype width = c > 0xFFFF ? 2 : 1;
        // Separators are dropped and look-alike letters become digits: "ab-o l" turns into "AB01".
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
    // Decoded just to check the text; the key bytes are wiped before returning on either outcome.
    unsigned char scratch[keyBytes];
    const bool ok = decodeKey(reinterpret_cast<const char16_t*>(clean.utf16()), clean.size(), scratch);
    OPENSSL_cleanse(scratch, sizeof scratch);
    if (!ok) return std::nullopt;
    return clean;
}

// "ABCDEFGHIJ" becomes "ABCD-EFGH-IJ"; canonical() removes the hyphens again.
QString grouped(const QString& symbols) {
    QString out;
    for (qsizetype i = 0; i < symbols.size(); i += 4) {
        if (i) out.append(QLatin1Char('-'));
        out.append(symbols.mid(i, 4));
    }
    return out;
}

}  // namespace vantel::base32
