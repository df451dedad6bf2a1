#include "Appearance/Views/ContrastEdge.h"

#include <QPainter>

namespace vantel::ContrastEdge {

void paint(QPainter& painter, const QRectF& shape, double radius, ThemeAppearance appearance) {
    if (!appearance.increasedContrast) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(VantelTheme::color(VantelTheme::Token::hairline, appearance), 1.0));
    // Inset by half the line width so the stroke never spills outside the shape.
    const QRectF inset = shape.adjusted(0.5, 0.5, -0.5, -0.5);
    const double r = std::max(0.0, radius - 0.5);
    painter.drawRoundedRect(inset, r, r);
    painter.restore();
}

}  // namespace vantel::ContrastEdge
