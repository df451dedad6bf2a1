#include "Appearance/Views/SymbolIcon.h"

#include <QHash>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>

namespace vantel::SymbolIcon {

namespace {

// Drawn in a 24-unit box.
bool paintOwn(QPainter& p, const QString& symbol, const QColor& tint) {
    const QPen stroke(tint, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (symbol.startsWith("exclamationmark.triangle")) {
        QPainterPath triangle;
        triangle.moveTo(12, 3);
        triangle.lineTo(22, 20.5);
        triangle.lineTo(2, 20.5);
        triangle.closeSubpath();
        p.setPen(stroke);
        p.drawPath(triangle);
        p.drawLine(QPointF(12, 9.5), QPointF(12, 14));
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawEllipse(QPointF(12, 17.3), 1.2, 1.2);
        return true;
    }
    if (symbol.startsWith("checkmark.circle")) {
        p.setPen(stroke);
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        QPainterPath check;
        check.moveTo(7.5, 12.5);
        check.lineTo(10.5, 15.5);
        check.lineTo(16.5, 8.5);
        p.drawPath(check);
        return true;
    }
    if (symbol.startsWith("envelope")) {
        p.setPen(stroke);
        p.drawRoundedRect(QRectF(3, 6, 18, 13), 2, 2);
        QPainterPath flap;
        flap.moveTo(3.5, 7);
        flap.lineTo(12, 13.5);
        flap.lineTo(20.5, 7);
        p.drawPath(flap);
        return true;
    }
    if (symbol.startsWith("hourglass")) {
        p.setPen(stroke);
        QPainterPath glass;
        glass.moveTo(6, 3);
        glass.lineTo(18, 3);
        glass.lineTo(12, 12);
        glass.lineTo(18, 21);
        glass.lineTo(6, 21);
        glass.lineTo(12, 12);
        glass.closeSubpath();
        p.drawPath(glass);
        return true;
    }
    return false;
}

QString freedesktopName(const QString& symbol) {
    static const QHash<QString, QString> names{
        {"lock", "changes-prevent"},      {"magnifyingglass", "edit-find"},    {"tray", "mail-folder-inbox"},
        {"xmark.circle", "dialog-error"}, {"gearshape", "preferences-system"},
    };
    return names.value(symbol);
}

}  // namespace

QPixmap pixmap(const QString& symbol, int size, const QColor& tint, double devicePixelRatio) {
    QPixmap result(QSize(size, size) * devicePixelRatio);
    result.setDevicePixelRatio(devicePixelRatio);
    result.fill(Qt::transparent);
    QPainter p(&result);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 24.0, size / 24.0);
    if (paintOwn(p, symbol, tint)) return result;
    p.resetTransform();

    const QIcon themed = QIcon::fromTheme(freedesktopName(symbol));
    if (!themed.isNull()) {
        themed.paint(&p, QRect(0, 0, size, size));
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);  // one tint, as symbols are drawn
        p.fillRect(QRect(0, 0, size, size), tint);
        return result;
    }
    p.scale(size / 24.0, size / 24.0);
    p.setPen(QPen(tint, 2.0));
    p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawEllipse(QPointF(12, 12), 2.5, 2.5);
    return result;
}

}  // namespace vantel::SymbolIcon
