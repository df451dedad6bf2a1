// Symbols by the kit's symbol names ("exclamationmark.triangle", "checkmark.circle",
// ...), drawn in one tint colour. The desktop icon theme supplies the shape where it
// has one under the matching freedesktop name; a few symbols the kit itself uses are
// drawn here so they look the same everywhere, and anything else falls back to a
// plain circle, so a missing icon never leaves an empty hole.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

namespace vantel::SymbolIcon {

QPixmap pixmap(const QString& symbol, int size, const QColor& tint, double devicePixelRatio = 1.0);

}  // namespace vantel::SymbolIcon
