// The first-run choices that the preferences take as their defaults.
#pragma once

#include "Appearance/AppPresence.h"
#include "Appearance/HexColor.h"

namespace vantel::SetupChoices {

struct Choices {
    AppPresence presence = AppPresence::menuBar;
    bool startAtLogin = true;
    bool followMail = true;
};

inline constexpr Choices defaults{};
inline constexpr HexColor defaultHighlight = HexColor::rgb(0xF2C14E);

}  // namespace vantel::SetupChoices
