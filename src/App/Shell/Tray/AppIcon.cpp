/*
 * Paints the application's mark on a rounded tile at a requested pixel size, and hands a set of
 * such pictures to Qt as the fallback for the theme icon. The strokes come from MenuBarIcon, so a
 * change to that glyph changes this icon too.
 */
#include "App/Shell/Tray/AppIcon.h"

#include "App/Shell/Tray/MenuBarIcon.h"

#include <QPainter>
#include <QPen>
#include <QPixmap>

namespace vantel {

QImage AppIcon::drawn(int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The tile and the mark in the proportions of the installed icon.
    const double u = pixels / 74.0;
    painter.setPen(QPen(QColor(0xE7, 0xE6, 0xEB), u));
    painter.setBrush(Qt::white);
    // The tile spans 2 to 72 of 74 units, which leaves room for its outline inside the image.
    painter.drawRoundedRect(QRectF(2 * u, 2 * u, 70 * u, 70 * u), 16 * u, 16 * u);
    const double mark = 54 * u;
    // Centres the mark: 10 + 54 + 10 = 74 units.
    painter.translate(10 * u, 10 * u);
    const std::vector<QPainterPath> paths = MenuBarIcon::paths(mark);
    // In the order of MenuBarIcon::paths(): the bracket, then the two text lines.
    const QColor colours[] = {QColor(0x7A, 0x5C, 0x00), QColor(0x5B, 0x34, 0xA8), QColor(0x5B, 0x34, 0xA8)};
    for (size_t i = 0; i < paths.size(); ++i) {
        painter.setPen(QPen(colours[i % 3], MenuBarIcon::lineWidth(mark) * 1.6, Qt::SolidLine, Qt::RoundCap,
                            Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(paths[i]);
    }
    return image;
}

QIcon AppIcon::icon() {
    QIcon fallback;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) fallback.addPixmap(QPixmap::fromImage(drawn(size)));
    return QIcon::fromTheme(themeName, fallback);
}

}  // namespace vantel
