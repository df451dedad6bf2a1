/*
 * Filters allCases<FontStyle>() and keeps its order; a missing name and an empty one both leave
 * out own.
 */
#include "Appearance/Settings/SettingsChoices.h"

namespace vantel::SettingsChoices {

std::vector<FontStyle> fontStyles(const std::optional<QString>& ownFontName) {
    std::vector<FontStyle> styles;
    for (FontStyle style : allCases<FontStyle>())
        if (style != FontStyle::own || (ownFontName && !ownFontName->isEmpty())) styles.push_back(style);
    return styles;
}

}  // namespace vantel::SettingsChoices
