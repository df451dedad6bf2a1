#include "Support/Uuid.h"

#include <array>

namespace vantel {

QString uuidString(const QUuid& uuid) {
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

QString newUUIDString() {
    return uuidString(QUuid::createUuid());
}

// Checked by hand: lists parse an id per row, and a regular expression per row cost more
// than the rest of the row.
std::optional<QUuid> parseUUID(const QString& text) {
    if (text.size() != 36) return std::nullopt;
    for (qsizetype i = 0; i < 36; ++i) {
        const char16_t c = text[i].unicode();
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-') return std::nullopt;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return std::nullopt;
        }
    }
    return QUuid::fromString(text);
}

namespace {

// The value of each hexadecimal digit in either case; 16 for every other byte.
constexpr std::array<uchar, 256> hexValues = [] {
    std::array<uchar, 256> values{};
    for (auto& value : values) value = 16;
    for (int c = '0'; c <= '9'; ++c) values[std::size_t(c)] = uchar(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) values[std::size_t(c)] = uchar(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c) values[std::size_t(c)] = uchar(c - 'A' + 10);
    return values;
}();

}  // namespace

// Straight from the bytes, digit pairs by table: no text is made, no branch per digit.
std::optional<QUuid> parseUUIDUtf8(QByteArrayView utf8) {
    if (utf8.size() != 36 || utf8[8] != '-' || utf8[13] != '-' || utf8[18] != '-' || utf8[23] != '-')
        return std::nullopt;
    static constexpr std::array<int, 16> pairs{0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};
    std::array<uchar, 16> bytes{};
    uchar invalid = 0;
    for (std::size_t i = 0; i < 16; ++i) {
        const uchar high = hexValues[uchar(utf8[pairs[i]])];
        const uchar low = hexValues[uchar(utf8[pairs[i] + 1])];
        invalid |= uchar((high | low) & 16);
        bytes[i] = uchar(high << 4 | (low & 15));
    }
    if (invalid) return std::nullopt;
    return QUuid(uint(bytes[0]) << 24 | uint(bytes[1]) << 16 | uint(bytes[2]) << 8 | bytes[3],
                 ushort(bytes[4] << 8 | bytes[5]), ushort(bytes[6] << 8 | bytes[7]), bytes[8], bytes[9],
                 bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
}

}  // namespace vantel
