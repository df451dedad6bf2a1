// The Settings window's subtree takes the theme's colours for the standard widgets it
// holds (buttons, text fields, pickers, sliders), so they follow light, dark and
// increased contrast as the kit's own widgets do. Call apply() on the subtree's root
// when it is built and on every restyle event.
#pragma once

class QWidget;

namespace vantel::SettingsPalette {

void apply(QWidget* root);

}  // namespace vantel::SettingsPalette
