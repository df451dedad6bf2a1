/*
 * Measures and paints a capsule button by hand: sizeHint() adds up label, symbol and chevron, and
 * paintEvent() divides the same widths again, so the two must change together. Changes to the
 * symbol or the chevron therefore ask for a new layout as well as a repaint. Subclasses decide
 * through drawsChip() whether the background is painted; the ink, the focus ring and the click
 * area are the same either way.
 */
#include "Appearance/Views/VantelChipButton.h"

#include "Appearance/Views/ContrastEdge.h"
#include "Appearance/Views/FocusRing.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/SymbolIcon.h"
#include "Appearance/Views/VantelStyle.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vantel {

namespace {
// Reserved at the right by sizeHint() and taken off the text area by paintEvent(); the stroke
// itself is 6 pixels wide.
constexpr int chevronWidth = 12;
constexpr int chipSymbolSize = 14;
constexpr int chipSymbolGap = 4;

QPainterPath capsule(const QRectF& rect) {
    QPainterPath path;
    path.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    return path;
}
}  // namespace

VantelChipButton::VantelChipButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setFont(VantelStyle::font(VantelStyle::TextStyle::callout));
    setFixedHeight(chipHeight);
    setCursor(Qt::PointingHandCursor);
}

// A label 40 wide with symbol and chevron gives 40 + 20 + 14 + 4 + 12 = 90. The gap of 4 is left
// out when there is no label to separate from the symbol.
QSize VantelChipButton::sizeHint() const {
    int width = fontMetrics().horizontalAdvance(text()) + 2 * horizontalPadding;
    if (!symbol_.isEmpty()) width += chipSymbolSize + (text().isEmpty() ? 0 : chipSymbolGap);
    if (drawsChevron()) width += chevronWidth;
    return {width, chipHeight};
}

QColor VantelChipButton::currentFill() const {
    const auto appearance = KitEnvironment::appearance(this);
    return isDown() ? VantelStyle::chipPressed(appearance) : VantelStyle::chipFill(appearance);
}

void VantelChipButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto appearance = KitEnvironment::appearance(this);
    const QRectF bounds(rect());
    if (drawsChip()) {
        painter.fillPath(capsule(bounds), currentFill());
        ContrastEdge::paint(painter, bounds, bounds.height() / 2, appearance);
    }
    QColor ink = KitEnvironment::color(this, VantelTheme::Token::ink, isEnabled() ? 1.0 : 0.4);
    painter.setPen(ink);
    QRect textRect = rect().adjusted(horizontalPadding, 0, -horizontalPadding, 0);
    if (drawsChevron()) textRect.adjust(0, 0, -chevronWidth, 0);
    if (!symbol_.isEmpty()) {
        const int textWidth = text().isEmpty() ? 0 : fontMetrics().horizontalAdvance(text()) + chipSymbolGap;
        // Centres symbol and label as one group. At the hinted width of 90 the area is 58 wide and
        // the group 14 + 44, so it starts at the padding, x 10; at 110 wide it starts at 20. When
        // space is short, the clamp keeps the symbol from sliding left into the padding.
        const int left = textRect.left() + std::max(0, (textRect.width() - chipSymbolSize - textWidth) / 2);
        painter.drawPixmap(QPoint(left, (height() - chipSymbolSize) / 2),
                           SymbolIcon::pixmap(symbol_, chipSymbolSize, ink, devicePixelRatioF()));
        textRect.setLeft(left + chipSymbolSize + chipSymbolGap);
        // Left aligned because the group is already centred; centring the label again in the
        // remaining space would pull it away from the symbol.
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text());
    } else {
        painter.drawText(textRect, Qt::AlignCenter, text());
    }
    if (drawsChevron()) {
        // QRect::right() is the last pixel inside, one less than left plus width. In the 90 wide
        // chip it is 67, so the chevron is centred at x 75 and spans 72 to 78.
        const QPointF c(textRect.right() + chevronWidth / 2.0 + 2, chipHeight / 2.0);
        QPainterPath chevron;
        chevron.moveTo(c + QPointF(-3, -1.5));
        chevron.lineTo(c + QPointF(0, 1.5));
        chevron.lineTo(c + QPointF(3, -1.5));
        painter.setPen(QPen(ink, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(chevron);
    }
    // Painted last so that the background and the label cannot cover it.
    FocusRing::paint(painter, this, bounds, bounds.height() / 2);
}

void VantelChipButton::setSymbol(const QString& symbol) {
    symbol_ = symbol;
    // sizeHint() depends on the symbol, so the layout must ask for it again; the update() after it
    // covers a change that leaves the width as it was.
    updateGeometry();
    update();
}

void VantelChipButton::setShowsMenuIndicator(bool shows) {
    showsIndicator_ = shows;
    updateGeometry();
    update();
}

// Leaves out the corners beyond the rounded ends, which a plain rectangle test would accept. The
// shape applies to borderless menus too.
bool VantelChipButton::hitButton(const QPoint& pos) const {
    return capsule(QRectF(rect())).contains(pos);
}

VantelMenuButton::VantelMenuButton(const QString& text, QWidget* parent) : VantelChipButton(text, parent) {}

// Asked at each paint, so the answer follows the surroundings the button is in at that moment.
bool VantelMenuButton::drawsChip() const {
    return KitEnvironment::chipMenus(this);
}

// Reuses an opacity effect already in place, so a series of steps such as 0.3, 0.6, 1 creates one
// effect and removes it at the end. An effect of another kind is replaced.
void VantelChipButton::setFade(double opacity) {
    if (opacity < 1.0) {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
        if (effect == nullptr) {
            effect = new QGraphicsOpacityEffect(this);
            setGraphicsEffect(effect);
        }
        effect->setOpacity(opacity);
    } else if (graphicsEffect() != nullptr) {
        setGraphicsEffect(nullptr);
    }
}

}  // namespace vantel
