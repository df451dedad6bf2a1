#include "Appearance/Views/VantelProminentButton.h"

#include "Appearance/Views/ContrastEdge.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/VantelStyle.h"

#include <QPainter>

namespace vantel {

VantelProminentButton::VantelProminentButton(const QString& text, bool large, QWidget* parent)
    : QPushButton(text, parent), large_(large) {
    setFont(VantelStyle::font(large ? VantelStyle::TextStyle::body : VantelStyle::TextStyle::callout,
                              QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
}

QSize VantelProminentButton::sizeHint() const {
    const int padding = large_ ? 16 : 12;
    return {fontMetrics().horizontalAdvance(text()) + 2 * padding, large_ ? 32 : 24};
}

void VantelProminentButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto appearance = KitEnvironment::appearance(this);
    const double alpha = isEnabled() ? (isDown() ? 0.8 : 1.0) : 0.4;
    QColor fill = VantelTheme::color(VantelTheme::Token::accentFill, appearance);
    fill.setAlphaF(alpha);
    const QRectF bounds(rect());
    const double radius = large_ ? 8 : 6;
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(bounds, radius, radius);
    ContrastEdge::paint(painter, bounds, radius, appearance);
    QColor ink = VantelStyle::onAccentFill();
    ink.setAlphaF(isEnabled() ? 1.0 : 0.7);
    painter.setPen(ink);
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (hasFocus()) {
        painter.setPen(QPen(VantelTheme::color(VantelTheme::Token::accent, appearance), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(bounds.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
}

}  // namespace vantel
