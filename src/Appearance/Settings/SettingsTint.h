// The fill of a settings page's icon tile.
#pragma once

#include "Appearance/ThemeAppearance.h"

#include <QColor>

namespace vantel {

enum class SettingsTint { accent, highlight, plum, ink };

QColor tintColor(SettingsTint tint, ThemeAppearance appearance);

}  // namespace vantel
