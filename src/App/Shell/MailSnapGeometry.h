// Where the note window goes when glued to one edge of Mail's main window: touching
// that edge, spanning Mail's height (left, right) or width (top, bottom), inside the
// screen's visible area. Desktop coordinates, y growing downwards.
#pragma once

#include "Appearance/MailSnapSide.h"

#include <QRectF>
#include <QSizeF>

#include <optional>

namespace vantel {

class MailSnapGeometry {
public:
    static std::optional<QRectF> frame(const QRectF& mail, MailSnapSide side, QSizeF note, const QRectF& visible);
    // The largest difference of left, top, width and height.
    static double distance(const QRectF& a, const QRectF& b);
};

}  // namespace vantel
