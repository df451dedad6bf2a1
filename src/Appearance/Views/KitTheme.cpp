// STAND-IN for the shared theme; see KitTheme.h.
#include "Appearance/Views/KitTheme.h"

#include <array>

namespace vantel::kit {

namespace {
using Palette = std::array<unsigned, 11>;
// Both arrays are indexed by the value of Token, so their entries must keep the order of the enum:
// 0 is window, 10 is hairline.
constexpr Palette light{0xFAFAFB, 0xF3F3F5, 0xFFFFFF, 0x16151A, 0x5C5866, 0x5B34A8,
                        0x5B34A8, 0xFFE07A, 0x7A5C00, 0x16151A, 0xE7E6EB};
constexpr Palette dark{0x17141D, 0x121016, 0x1D1924, 0xEEEAF5, 0x9A93A8, 0xB596FF,
                       0x7650D8, 0xF2C14E, 0xF2C14E, 0x16131A, 0x2A2533};
}  // namespace

QColor tokenColor(Token token, Appearance appearance) {
    const Palette& palette = appearance.dark ? dark : light;
    auto index = static_cast<std::size_t>(token);
    // The tests compare the token asked for, not the changed index, so the substitutions never
    // chain: hairline goes from 10 to 4 (inkSecondary) and stops there.
    if (appearance.increasedContrast) {
        if (token == Token::inkSecondary) index = static_cast<std::size_t>(Token::ink);
        if (token == Token::hairline) index = static_cast<std::size_t>(Token::inkSecondary);
    }
    return QColor::fromRgb(palette[index]);
}

Appearance currentAppearance() {
    return {};
}

}  // namespace vantel::kit
