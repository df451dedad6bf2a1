// The kit's one door to the theme: the colour tokens and the appearance they resolve
// in. Every kit view paints through these names only.
//
// STAND-IN: until the shared theme is on this branch, the tokens below are a minimal
// copy of its light and dark palettes with the increased-contrast substitutions; swap
// the definitions for aliases of VantelTheme and delete KitTheme.cpp.
#pragma once

#include <QColor>

namespace vantel::kit {

enum class Token {
    window,
    sidebar,
    surface,
    ink,
    inkSecondary,
    accent,
    accentFill,
    attention,
    attentionInk,
    onAttention,
    hairline
};

struct Appearance {
    bool dark = false;
    bool increasedContrast = false;

    bool operator==(const Appearance&) const = default;
};

QColor tokenColor(Token token, Appearance appearance);
// The appearance the application draws in.
Appearance currentAppearance();

}  // namespace vantel::kit
