// The design presets. Four carry fixed editor colours; the others paint the editor
// with the theme (vantel, classic), the desktop's colours (system) or the user's own
// colours (custom).
#pragma once

#include "Appearance/EditorPalette.h"
#include "Support/RawValues.h"

#include <optional>

namespace vantel {

enum class DesignPreset { vantel, classic, warm, warmNight, paper, slate, system, custom };

template <>
struct RawValues<DesignPreset> {
    static constexpr std::array<std::pair<DesignPreset, const char*>, 8> table{{
        {DesignPreset::vantel, "vantel"},
        {DesignPreset::classic, "classic"},
        {DesignPreset::warm, "warm"},
        {DesignPreset::warmNight, "warmNight"},
        {DesignPreset::paper, "paper"},
        {DesignPreset::slate, "slate"},
        {DesignPreset::system, "system"},
        {DesignPreset::custom, "custom"},
    }};
};

// The fixed editor colours of warm, warmNight, paper and slate; none for the others.
std::optional<EditorPalette> palette(DesignPreset preset);

}  // namespace vantel
