/*
 * Keeps the drawing in a static paint(), which paintEvent() calls with the widget's own rectangle
 * and which can also draw a tile inside another widget's painting.
 */
#include "Appearance/Settings/SettingsIconTile.h"

#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/SymbolIcon.h"
#include "Appearance/Views/VantelStyle.h"

#include <QPainter>

namespace vantel {

SettingsIconTile::SettingsIconTile(QString symbol, SettingsTint tint, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), tint_(tint) {
    setFixedSize(22, 22);
    // Clicks go to the widget beneath, so the tile leaves no dead spot in a row.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SettingsIconTile::paint(QPainter& painter, const QRectF& tile, const QString& symbol, SettingsTint tint,
                             const QWidget* widget) {
    // The painter belongs to the caller, so its pen, brush and hints are put back at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tintColor(tint, KitEnvironment::appearance(widget)));
    painter.drawRoundedRect(tile, 4, 4);
    const int side = 13;
    const double ratio = widget ? widget->devicePixelRatioF() : 1.0;
    const QPixmap mark = SymbolIcon::pixmap(symbol, side, VantelStyle::onAccentFill(), ratio);
    // In a tile 22 wide the mark starts at 11 - 6.5 = 4.5.
    painter.drawPixmap(QPointF(tile.center().x() - side / 2.0, tile.center().y() - side / 2.0), mark);
    painter.restore();
}

void SettingsIconTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(rect()), symbol_, tint_, this);
}

}  // namespace vantel
