// The default editor colours: the light palette's surface, ink and accent.
#pragma once

#include "Appearance/EditorPalette.h"
#include "Appearance/VantelTheme.h"

namespace vantel::PreferenceDefaults {

inline constexpr EditorPalette palette{VantelTheme::light.surface, VantelTheme::light.ink,
                                       VantelTheme::light.accent};

}  // namespace vantel::PreferenceDefaults
