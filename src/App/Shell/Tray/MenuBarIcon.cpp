/*
 * Holds the glyph's geometry once, in paths(), and strokes it in two ways. image() and icon() give
 * a single-colour mask, while trayImage() gives a light glyph with a dark edge. trayIcon() wraps
 * the latter in an icon engine, which draws at whatever size is asked for and also reports a theme
 * name.
 */
#include "App/Shell/Tray/MenuBarIcon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPen>

namespace vantel {

namespace {

class TrayIconEngine final : public QIconEngine {
public:
    explicit TrayIconEngine(QString name) : name_(std::move(name)) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        painter->drawImage(rect, MenuBarIcon::trayImage(std::min(rect.width(), rect.height())));
    }
    // The result is a square of the shorter side: a request for 48 by 22 gives 22 by 22.
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        return QPixmap::fromImage(MenuBarIcon::trayImage(std::min(size.width(), size.height())));
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {QSize(16, 16), QSize(22, 22), QSize(24, 24), QSize(32, 32), QSize(48, 48)};
    }
    QIconEngine* clone() const override { return new TrayIconEngine(name_); }
    QString iconName() override { return name_; }
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("VantelTray"); }

private:
    QString name_;
};

}  // namespace

// One grid unit is points / 24, and at() flips y: for 48 points, grid (5, 15) lands on (10, 18).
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

// Sizes are in points, with the pixel ratio set before the painter opens so that it scales the
// drawing: 18 points at 1.5 give 27 pixels, and the paths still use 18.
QImage MenuBarIcon::image(double points, double devicePixelRatio, const QColor& colour) {
    const int pixels = qRound(points * devicePixelRatio);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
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
    // The tray size at the common screen scales, then larger plain sizes, so Qt has less need to
    // rescale a picture.
    for (double ratio : {1.0, 1.5, 2.0, 3.0})
        icon.addPixmap(QPixmap::fromImage(image(trayPoints, ratio, colour)));
    for (int size : {22, 24, 32, 48}) icon.addPixmap(QPixmap::fromImage(image(size, 1, colour)));
    icon.setIsMask(true);
    return icon;
}

QImage MenuBarIcon::trayImage(int pixels) {
    // A zero or negative size would make a null image, which a painter cannot draw on.
    pixels = std::max(pixels, 1);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    const double width = lineWidth(pixels);
    // The dark edge first, the light glyph over it.
    for (const auto& [colour, stroke] :
         {std::pair{QColor(0x16, 0x15, 0x1A), width * 3}, std::pair{QColor(0xF2, 0xEF, 0xF7), width}}) {
        painter.setPen(QPen(colour, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        for (const QPainterPath& path : paths(pixels)) painter.drawPath(path);
    }
    return image;
}

QIcon MenuBarIcon::trayIcon() {
    // QIcon takes ownership of the engine. The name is passed on only if the theme has that icon;
    // otherwise the engine's own pictures are what there is to show.
    return QIcon(new TrayIconEngine(QIcon::hasThemeIcon(symbolicName) ? symbolicName : QString()));
}

}  // namespace vantel
