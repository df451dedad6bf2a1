// The hairline edge that cards and chips show when the user asks for more contrast:
// a 1-pixel stroke inside the shape's edge in the hairline colour, nothing at standard
// contrast. Together with the stronger hairline token of increased contrast this gives
// every card and chip a visible edge for those who ask, and none otherwise.
#pragma once

#include "Appearance/VantelTheme.h"

#include <QRectF>

class QPainter;

namespace vantel::ContrastEdge {

// `radius` is the shape's corner radius; a capsule passes half its height.
void paint(QPainter& painter, const QRectF& shape, double radius, ThemeAppearance appearance);

}  // namespace vantel::ContrastEdge
