// An opaque sRGB colour written "#RRGGBB": the form in which colours are stored in the
// defaults and shown in the settings.
#pragma once

#include <QColor>
#include <QString>

#include <cstdint>
#include <optional>

namespace vantel {

struct HexColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    static constexpr HexColor rgb(std::uint32_t value) {
        return HexColor{static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                        static_cast<std::uint8_t>(value)};
    }

    // Accepts "#RGB", "#RRGGBB", with or without the one "#", either letter case, with
    // white space around; anything else gives none.
    static std::optional<HexColor> parse(const QString& text);
    // None for an invalid colour; channels rounded half away from zero, alpha ignored.
    static std::optional<HexColor> fromColor(const QColor& color);

    QString hex() const;  // "#" and upper-case digits
    QColor color() const { return QColor(red, green, blue); }
    // WCAG 2 relative luminance, 0 for black to 1 for white.
    double luminance() const;

    bool operator==(const HexColor&) const = default;
};

// (max + 0.05) / (min + 0.05) of the two luminances, from 1 to 21.
double contrastRatio(HexColor a, HexColor b);

}  // namespace vantel
