/*
 * Looks up the fixed editor colours of a preset, each written in the order background, text,
 * accent.
 */
#include "Appearance/DesignPreset.h"

namespace vantel {

std::optional<EditorPalette> palette(DesignPreset preset) {
    switch (preset) {
        case DesignPreset::warm:
            return EditorPalette{HexColor::rgb(0xF5F0E6), HexColor::rgb(0x34312D), HexColor::rgb(0x7B8B72)};
        case DesignPreset::warmNight:
            return EditorPalette{HexColor::rgb(0x26231F), HexColor::rgb(0xE8E2D6), HexColor::rgb(0x9DB093)};
        case DesignPreset::paper:
            return EditorPalette{HexColor::rgb(0xFBFBF9), HexColor::rgb(0x2B2B2B), HexColor::rgb(0x5B7FA6)};
        case DesignPreset::slate:
            return EditorPalette{HexColor::rgb(0x1F2328), HexColor::rgb(0xD8DEE4), HexColor::rgb(0x7C9CBF)};
        // These cases are listed instead of using a default, so a compiler that checks switches
        // over enums can warn when a new preset is not handled here.
        case DesignPreset::vantel:
        case DesignPreset::classic:
        case DesignPreset::system:
        case DesignPreset::custom:
            break;
    }
    return std::nullopt;
}

}  // namespace vantel
