// The three editor colours of a custom look.
#pragma once

#include "Appearance/HexColor.h"

namespace vantel {

struct EditorPalette {
    HexColor background;
    HexColor text;
    HexColor accent;

    bool operator==(const EditorPalette&) const = default;
};

}  // namespace vantel
