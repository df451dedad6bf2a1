// The text form of keys a person copies, writes down and types back: Crockford's
// Base32 alphabet, most significant bit first, no padding, shown in groups of four
// joined by "-". A 32-byte key is 52 symbols; its last symbol is "0" or "G". Backup
// recovery keys and team codes share these rules, so they must not vary.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <optional>

namespace vantel::base32 {

inline constexpr const char* alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
inline constexpr int keySymbols = 52;
inline constexpr int keyBytes = 32;

// Symbols of `length` bytes, the last padded with zero bits.
qsizetype encodedLength(qsizetype length);
// Writes encodedLength(length) ASCII symbols to `out` (no terminator); keeps no copy.
void encode(const unsigned char* bytes, std::size_t length, char* out);
QString encode(const QByteArray& bytes);

// Exactly 52 symbols of the alphabet with zero leftover bits, to 32 bytes in `out`.
// `out` may be written to even on failure; the caller clears it.
bool decodeKey(const char16_t* symbols, qsizetype length, unsigned char* out);
bool decodeKey(const unsigned char* ascii, qsizetype length, unsigned char* out);
std::optional<QByteArray> decodeKey(const QString& symbols);

// Typed or pasted text cleaned into its canonical form when it decodes to a 32-byte key:
// upper case (full Unicode, so "ß" grows as it would for a person), white space and
// dashes dropped, O read as 0, I and L as 1. Otherwise nothing.
std::optional<QString> canonical(const QString& typed);
QString grouped(const QString& symbols);

}  // namespace vantel::base32
