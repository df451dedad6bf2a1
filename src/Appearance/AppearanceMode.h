// Whether the application follows the desktop's light or dark setting or forces one.
#pragma once

#include "Support/RawValues.h"

namespace vantel {

enum class AppearanceMode { system, light, dark };

template <>
struct RawValues<AppearanceMode> {
    static constexpr std::array<std::pair<AppearanceMode, const char*>, 3> table{{
        {AppearanceMode::system, "system"},
        {AppearanceMode::light, "light"},
        {AppearanceMode::dark, "dark"},
    }};
};

}  // namespace vantel
