// Values a subtree of widgets shares, in the manner of a view environment: set on a
// widget, read by it and every descendant (the nearest setting wins). The kit reads
// the appearance, Reduce Motion and whether menus are drawn as chips from here.
//
// Set values before the subtree is shown; kit widgets read them when polished and when
// the application's theme or palette changes.
#pragma once

#include "Appearance/VantelTheme.h"

#include <QColor>

class QWidget;

namespace vantel::KitEnvironment {

// The appearance to paint in: a subtree's own (previews, the gallery), else the
// application's.
ThemeAppearance appearance(const QWidget* widget);
void setAppearance(QWidget* widget, ThemeAppearance appearance);

bool reducesMotion(const QWidget* widget);
void setReducesMotion(QWidget* widget, bool reduce);

// Selection is shown by more than colour (an outline). The desktop has no such
// setting, so it is off unless a subtree turns it on.
bool differentiatesWithoutColour(const QWidget* widget);
void setDifferentiatesWithoutColour(QWidget* widget, bool on);

// Menus in the subtree are drawn and pressed like chips.
bool chipMenus(const QWidget* widget);
void setChipMenus(QWidget* widget, bool chips);

// The token resolved for the widget's appearance, optionally faded.
QColor color(const QWidget* widget, VantelTheme::Token token, double alpha = 1.0);

// True for the events after which a kit widget must take its colours again.
bool isRestyleEvent(int type);

}  // namespace vantel::KitEnvironment
