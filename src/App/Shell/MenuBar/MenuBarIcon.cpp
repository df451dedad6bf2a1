/*
 * Strokes three open paths, laid out on one grid, onto transparent images and gathers these in
 * several sizes into one icon. icon() calls image(), which scales both the paths and the pen from
 * the same point size, so proportions hold at each size.
 */
#include "App/Shell/MenuBar/MenuBarIcon.h"

#include <QPainter>
#include <QPen>

namespace vantel {

std::vector<QPainterPath> MenuBarIcon::paths(double points) {
    const double u = points / 24;
    // The grid's y grows upwards; the painter's downwards.
    const auto at = [&](double x, double y) { return QPointF(x * u, (24 - y) * u); };

    QPainterPath bracket(at(11.5, 18.5));
    bracket.cubicTo(at(11.5, 19.5), at(11, 20), at(10, 20));
    bracket.cubicTo(at(6.7, 20), at(5, 18.3), at(5, 15));
    bracket.lineTo(at(5, 9));
    bracket.cubicTo(at(5, 5.7), at(6.7, 4), at(10, 4));
    bracket.cubicTo(at(11, 4), at(11.5, 4.5), at(11.5, 5.5));

    QPainterPath upper(at(12, 15));
    upper.lineTo(at(19, 15));
    QPainterPath lower(at(12, 10.5));
    lower.lineTo(at(16.5, 10.5));
    return {bracket, upper, lower};
}

QImage MenuBarIcon::image(double points, double devicePixelRatio, const QColor& colour) {
    const int pixels = qRound(points * devicePixelRatio);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter is made, so it draws in points: at ratio 1.5, 18 points fill 27
    // pixels.
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, lineWidth(points), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    for (const QPainterPath& path : paths(points)) painter.drawPath(path);
    return image;
}

QIcon MenuBarIcon::icon(const QColor& colour) {
    QIcon icon;
    // These give 18, 27, 36 and 54 pixels, each drawn afresh instead of scaled from another.
    for (double ratio : {1.0, 1.5, 2.0, 3.0})
        icon.addPixmap(QPixmap::fromImage(image(trayPoints, ratio, colour)));
    for (int size : {22, 24, 32, 48}) icon.addPixmap(QPixmap::fromImage(image(size, 1, colour)));
    icon.setIsMask(true);
    return icon;
}

}  // namespace vantel
