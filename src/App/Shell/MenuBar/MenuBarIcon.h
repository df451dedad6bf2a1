// The tray icon: the left bracket of a page and two text lines, stroked on a 24-unit
// grid with round caps and joins, 2 units wide. Drawn in one colour on a transparent
// square; the icon is marked as a mask so desktops that tint tray icons can.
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
    static inline const QString accessibleName = QStringLiteral("Vantel");
};

}  // namespace vantel
