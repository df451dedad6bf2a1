// Symbols by the kit's symbol names ("exclamationmark.triangle", "checkmark.circle",
// ...), drawn in one tint colour. Each symbol the interface uses has a shape of its own:
// the desktop icon theme's symbolic icon under the matching freedesktop name when the
// theme has exactly that icon, else a drawing here. A name the kit does not know falls
// back to a plain ring with a dot, so a missing icon never leaves an empty hole.
// Main thread only (the theme lookup is cached).
#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace vantel::SymbolIcon {

QPixmap pixmap(const QString& symbol, int size, const QColor& tint, double devicePixelRatio = 1.0);

// The symbols the kit draws itself, and those it also asks the icon theme for.
QStringList knownSymbols();
// The freedesktop icon name of a symbol (without "-symbolic"), or empty.
QString freedesktopName(const QString& symbol);
// The drawing alone, never the theme's icon (the fallback ring for unknown names).
QPixmap drawn(const QString& symbol, int size, const QColor& tint, double devicePixelRatio = 1.0);

}  // namespace vantel::SymbolIcon
