// Choice lists the settings pages offer, as plain values.
#pragma once

#include "Appearance/FontStyle.h"

#include <QString>

#include <optional>
#include <vector>

namespace vantel::SettingsChoices {

// system, serif, monospaced, and own only for a name with characters.
std::vector<FontStyle> fontStyles(const std::optional<QString>& ownFontName);

}  // namespace vantel::SettingsChoices
