// The usual values of the settings that first-run setup asks about and the preferences
// store falls back to when a stored value is missing or unreadable. The whole set of
// setup choices (src/Setup/SetupChoices.h) takes these same values; they live here
// because the store sits below setup.
#pragma once

#include "Appearance/AppPresence.h"
#include "Appearance/HexColor.h"

namespace vantel::SetupDefaults {

inline constexpr AppPresence presence = AppPresence::menuBar;
inline constexpr bool startAtLogin = true;
inline constexpr bool followMail = true;
inline constexpr HexColor highlight = HexColor::rgb(0xF2C14E);

}  // namespace vantel::SetupDefaults
