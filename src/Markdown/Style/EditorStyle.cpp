/*
 * Turns the stored preferences into the value the editor is styled from, and that value's colour
 * scheme into actual colours. from() settles only which scheme applies and copies a custom palette
 * into it; resolved() looks the colours up later, so one style can serve another appearance or
 * desktop palette without reading the preferences again.
 */
#include "Markdown/Style/EditorStyle.h"

#include "Appearance/PreferencesStore.h"
#include "Appearance/VantelTheme.h"

namespace vantel {

EditorStyle EditorStyle::from(const PreferencesStore& preferences) {
    EditorStyle style;
    style.fontStyle = preferences.fontStyle();
    style.ownFontName = preferences.ownFontName();
    style.fontSize = preferences.fontSize();
    style.density = metrics(preferences.density());
    const DesignPreset preset = preferences.preset();
    if (preset == DesignPreset::vantel || preset == DesignPreset::classic) {
        style.colors = Colors::vantel();
    } else if (const auto palette = preferences.customPalette()) {
        style.colors = Colors::fixed(*palette);
    } else {
        style.colors = Colors::system();
    }
    return style;
}

EditorColors EditorStyle::resolved(ThemeAppearance appearance, const QPalette& system) const {
    switch (colors.which) {
        case Colors::Case::fixed:
            return {colors.palette.text.color(), colors.palette.accent.color(),
                    colors.palette.background.color()};
        case Colors::Case::system:
            // toRgb brings the desktop's colours to one colour model, which QColor's equality
            // compares too, and EditorColors are compared to notice a change.
            return {system.color(QPalette::Active, QPalette::Text).toRgb(),
                    system.color(QPalette::Active, QPalette::Highlight).toRgb(),
                    system.color(QPalette::Active, QPalette::Base).toRgb()};
        case Colors::Case::vantel:
            break;
    }
    using VantelTheme::Token;
    return {VantelTheme::color(Token::ink, appearance, system),
            VantelTheme::color(Token::accent, appearance, system),
            VantelTheme::color(Token::surface, appearance, system)};
}

}  // namespace vantel
