/*
 * Draws a glyph on a rounded key face, with an optional coloured edge beneath. faceSize measures
 * the glyph, faceRect places the face by its lift, and both sizeHint and paintEvent build on them.
 */
#include "Setup/Views/KeyCap.h"

#include "Appearance/Views/VantelStyle.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vantel {

namespace {

// Shared by measuring and painting; a different font in either would make the glyph miss its face.
QFont glyphFont() {
    return VantelStyle::font(VantelStyle::TextStyle::callout, QFont::Medium);
}

QPainterPath rounded(const QRectF& rect) {
    QPainterPath path;
    path.addRoundedRect(rect, 8, 8);
    return path;
}

}  // namespace

KeyCap::KeyCap(QString glyph, Look look, QWidget* parent)
    : QWidget(parent), glyph_(std::move(glyph)), look_(look) {
    setAccessibleName(glyph_);
}

void KeyCap::setGlyph(const QString& glyph) {
    if (glyph == glyph_) return;
    glyph_ = glyph;
    setAccessibleName(glyph);
    updateGeometry();
    update();
}

QSizeF KeyCap::faceSize() const {
    const QFontMetricsF metrics(glyphFont());
    // With a minimum of 26, a glyph 20 wide gives 36, while one 6 wide gives 22 and is raised to
    // 26.
    const double width = std::max(look_.minSize, metrics.horizontalAdvance(glyph_) + 16);
    const double height = std::max(look_.minSize, metrics.height());
    return {width, height};
}

QRectF KeyCap::faceRect() const {
    // A lift of 2 puts the face at 0 and a lift of 0 puts it at 2; adding the lift back in
    // paintEvent lands the edge at 2 both times.
    const double offset = look_.shadow ? 2 - look_.lift : 0;
    return {QPointF(0, offset), faceSize()};
}

QSize KeyCap::sizeHint() const {
    const QSizeF face = faceSize();
    // Room for the edge, which lies 2 below an unmoved face.
    const double below = look_.shadow ? 2 : 0;
    return QSize(static_cast<int>(std::ceil(face.width())),
                 static_cast<int>(std::ceil(face.height() + below)));
}

void KeyCap::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF face = faceRect();
    if (look_.shadow) painter.fillPath(rounded(face.translated(0, look_.lift)), *look_.shadow);
    painter.fillPath(rounded(face), look_.fill);
    painter.setFont(glyphFont());
    painter.setPen(look_.foreground);
    painter.drawText(face, Qt::AlignCenter, glyph_);
}

}  // namespace vantel
