/*
 * Finds the colour a tag is painted in. Stored text is matched against the table of raw values,
 * and the case found leads to a shade: the raw value itself in light appearances, a separate one
 * in dark.
 */
#include "Appearance/TagColor.h"

#include "Appearance/HexColor.h"
#include "Appearance/VantelTheme.h"

namespace vantel {

QColor displayColor(TagColor tag, ThemeAppearance appearance) {
    // The parse result is used without a test, so every raw value in the table must be a readable
    // hex colour.
    if (!appearance.dark) return HexColor::parse(rawValue(tag))->color();
    switch (tag) {
        case TagColor::red:
            return HexColor::rgb(0xFF453A).color();
        case TagColor::orange:
            return HexColor::rgb(0xFF9F0A).color();
        case TagColor::yellow:
            return HexColor::rgb(0xFFD60A).color();
        case TagColor::green:
            return HexColor::rgb(0x30D158).color();
        case TagColor::teal:
            return HexColor::rgb(0x40C8E0).color();
        case TagColor::blue:
            return HexColor::rgb(0x0A84FF).color();
        case TagColor::purple:
            return HexColor::rgb(0xBF5AF2).color();
        case TagColor::gray:
            return HexColor::rgb(0x98989D).color();
    }
    return {};
}

QColor tagDisplayColor(const std::optional<QString>& stored, ThemeAppearance appearance) {
    if (stored) {
        // "#ff3b30" matches red, which gives #FF3B30 in light and #FF453A in dark.
        for (TagColor tag : allCases<TagColor>())
            if (stored->compare(rawValue(tag), Qt::CaseInsensitive) == 0)
                return displayColor(tag, appearance);
    }
    return VantelTheme::color(VantelTheme::Token::accent, appearance);
}

}  // namespace vantel
