// Where the application shows itself: the tray, the taskbar or both.
#pragma once

#include "Support/RawValues.h"

namespace vantel {

enum class AppPresence { menuBar, dock, both };

template <>
struct RawValues<AppPresence> {
    static constexpr std::array<std::pair<AppPresence, const char*>, 3> table{{
        {AppPresence::menuBar, "menuBar"},
        {AppPresence::dock, "dock"},
        {AppPresence::both, "both"},
    }};
};

}  // namespace vantel
