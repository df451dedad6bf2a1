/*
 * Converts between hex text, Qt colours and 8-bit channels, and computes the contrast of two
 * colours from their luminances.
 */
#include "Appearance/HexColor.h"

#include <algorithm>
#include <cmath>

namespace vantel {

namespace {

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// Clamping catches components outside 0 to 1: 0.5 gives 127.5 and rounds to 128, while 1.2 gives
// 306 and ends at 255.
std::uint8_t channel(double component) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(component * 255.0), 0L, 255L));
}

double linear(std::uint8_t value) {
    const double s = value / 255.0;
    // Undoes the sRGB curve, which is a straight line near black: channel value 10 (0.0392) still
    // takes the line, 11 (0.0431) the power.
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

}  // namespace

std::optional<HexColor> HexColor::parse(const QString& text) {
    QString digits = text.trimmed();
    if (digits.startsWith(QLatin1Char('#'))) digits.remove(0, 1);
    std::uint32_t value = 0;
    for (QChar c : digits) {
        const int digit = hexDigit(c);
        if (digit < 0) return std::nullopt;
        value = (value << 4) | static_cast<std::uint32_t>(digit);
        // The short form doubles each digit, so "#1AF" becomes 0x11AAFF.
        if (digits.size() == 3) value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    // Empty text passes the loop untouched and is refused here, as is any other wrong length.
    if (digits.size() != 3 && digits.size() != 6) return std::nullopt;
    return rgb(value);
}

std::optional<HexColor> HexColor::fromColor(const QColor& color) {
    if (!color.isValid()) return std::nullopt;
    const QColor srgb = color.toRgb();
    return HexColor{channel(srgb.redF()), channel(srgb.greenF()), channel(srgb.blueF())};
}

QString HexColor::hex() const {
    return QStringLiteral("#%1%2%3")
        .arg(red, 2, 16, QLatin1Char('0'))
        .arg(green, 2, 16, QLatin1Char('0'))
        .arg(blue, 2, 16, QLatin1Char('0'))
        .toUpper();
}

double HexColor::luminance() const {
    return 0.2126 * linear(red) + 0.7152 * linear(green) + 0.0722 * linear(blue);
}

double contrastRatio(HexColor a, HexColor b) {
    const double l1 = a.luminance();
    const double l2 = b.luminance();
    // The 0.05 keeps the divisor above zero for black: white on black gives 1.05 / 0.05 = 21.
    return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
}

}  // namespace vantel
