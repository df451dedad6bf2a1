// The ring a focused control draws, the same on every painted control: two pixels of the
// accent along the shape's inside edge and, inside them, a line of the window's colour, so
// that the ring shows on the accent-filled buttons as well as on chips and tiles (the
// accent alone is the purple buttons' own fill). Nothing while the control lacks the focus.
#pragma once

#include <QRectF>

class QPainter;
class QWidget;

namespace vantel::FocusRing {

// `radius` is the shape's corner radius; a capsule passes half its height.
void paint(QPainter& painter, const QWidget* control, const QRectF& shape, double radius);

}  // namespace vantel::FocusRing
