// The look of the note editor computed from the preferences: the font family choice, the
// user's own font, the body size, the density's spacing and the colour scheme. A value: the
// editor compares styles to decide whether its appearance must be applied again.
#pragma once

#include <QPalette>
#include <QString>

#include <optional>

#include "Appearance/DensityMetrics.h"
#include "Appearance/EditorDensity.h"
#include "Appearance/EditorPalette.h"
#include "Appearance/FontStyle.h"
#include "Appearance/ThemeAppearance.h"
#include "Markdown/Style/EditorColors.h"

namespace vantel {

class PreferencesStore;

struct EditorStyle {
    struct Colors {
        enum class Case {
            fixed,   // the palette's three colours
            system,  // the desktop's colours
            vantel,  // the theme's colours
        };
        Case which = Case::vantel;
        EditorPalette palette;  // only for fixed

        static Colors fixed(EditorPalette palette) { return {Case::fixed, palette}; }
        static Colors system() { return {Case::system, {}}; }
        static Colors vantel() { return {Case::vantel, {}}; }

        bool operator==(const Colors&) const = default;
    };

    FontStyle fontStyle = FontStyle::system;
    std::optional<QString> ownFontName;  // used when fontStyle is own
    double fontSize = 12;                // body text, in device-independent pixels
    DensityMetrics density = metrics(EditorDensity::relaxed);
    Colors colors = Colors::vantel();

    // vantel under the vantel and classic presets; otherwise the stored custom palette, or the
    // desktop's colours where the preset has none.
    static EditorStyle from(const PreferencesStore& preferences);

    // The colours in an appearance: fixed ones as they are, system ones from `system` (text,
    // highlight and base), vantel ones from the theme's ink, accent and surface.
    EditorColors resolved(ThemeAppearance appearance, const QPalette& system) const;

    bool operator==(const EditorStyle&) const = default;
};

}  // namespace vantel
