/*
 * Strokes two nested rounded outlines inside a focused control's shape and leaves the painter's
 * state as it was.
 */
#include "Appearance/Views/FocusRing.h"

#include "Appearance/Views/KitEnvironment.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace vantel::FocusRing {

void paint(QPainter& painter, const QWidget* control, const QRectF& shape, double radius) {
    if (!control->hasFocus()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    const auto ring = [&](double inset, double width, const QColor& color) {
        painter.setPen(QPen(color, width));
        const double r = std::max(0.0, radius - inset);
        painter.drawRoundedRect(shape.adjusted(inset, inset, -inset, -inset), r, r);
    };
    // A pen is centred on its path: inset 1 at width 2 covers 0 to 2 pixels from the edge, and
    // inset 2.75 at width 1.5 covers 2 to 3.5, so the lines meet without overlapping.
    ring(1.0, 2.0, KitEnvironment::color(control, VantelTheme::Token::accent));
    ring(2.75, 1.5, KitEnvironment::color(control, VantelTheme::Token::window));
    painter.restore();
}

}  // namespace vantel::FocusRing
