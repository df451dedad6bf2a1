/*
 * Turns a tint into a colour; the appearance matters for accent alone, as the other tints come
 * from calls that do not take it.
 */
#include "Appearance/Settings/SettingsTint.h"

#include "Appearance/VantelTheme.h"
#include "Appearance/Views/VantelStyle.h"

namespace vantel {

QColor tintColor(SettingsTint tint, ThemeAppearance appearance) {
    switch (tint) {
        case SettingsTint::accent:
            return VantelTheme::color(VantelTheme::Token::accentFill, appearance);
        case SettingsTint::highlight:
            return VantelStyle::tileHighlight();
        case SettingsTint::plum:
            return VantelStyle::tilePlum();
        case SettingsTint::ink:
            return VantelStyle::tileInk();
    }
    // Reached only by a value outside the enum.
    return VantelStyle::tileInk();
}

}  // namespace vantel
