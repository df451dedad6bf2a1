// The appearance a colour is drawn in: light or dark, normal or increased contrast.
#pragma once

namespace vantel {

struct ThemeAppearance {
    bool dark = false;
    bool increasedContrast = false;

    bool operator==(const ThemeAppearance&) const = default;
};

}  // namespace vantel
