// The tray icon: the left bracket of a page and two text lines, stroked on a 24-unit
// grid with round caps and joins, 2 units wide. icon() draws it in one colour on a
// transparent square, marked as a mask so desktops that tint icons can.
#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPainterPath>

#include <vector>

namespace vantel {

class MenuBarIcon {
public:
    static constexpr int trayPoints = 18;

    // The three strokes for a square of `points`, y growing downwards.
    static std::vector<QPainterPath> paths(double points);
    static double lineWidth(double points) { return 2 * points / 24; }

    static QImage image(double points, double devicePixelRatio = 1, const QColor& colour = Qt::black);
    // Sizes for the tray's usual scales, with the accessible name "Vantel".
    static QIcon icon(const QColor& colour = Qt::black);
    // The tray's icon: named after the theme's "vantel-symbolic" where the theme has it, so
    // a panel draws the glyph in its own colours; its pixmaps are a light glyph on a dark
    // edge, seen on a dark panel and a light one alike.
    static QIcon trayIcon();
    static QImage trayImage(int pixels);
    static inline const QString symbolicName = QStringLiteral("vantel-symbolic");
    static inline const QString accessibleName = QStringLiteral("Vantel");
};

}  // namespace vantel
