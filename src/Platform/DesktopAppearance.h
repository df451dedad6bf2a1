// What the desktop says about its look: a dark or light preference and high contrast.
// None means the desktop gives no answer (no portal, no such setting).
#pragma once

#include <optional>

namespace vantel {

struct DesktopAppearance {
    std::optional<bool> prefersDark;
    std::optional<bool> highContrast;

    bool operator==(const DesktopAppearance&) const = default;
};

}  // namespace vantel
