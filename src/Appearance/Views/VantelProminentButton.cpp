/*
 * Draws a filled accent button itself, with text, a symbol or both, and works out the size that
 * drawing needs. The setters store the choice and request both a new layout and a repaint, since
 * symbol and shape affect size as well as looks. sizeHint and paintEvent share the symbol
 * constants and the font, so a change to the spacing in one has to be matched in the other.
 */
#include "Appearance/Views/VantelProminentButton.h"

#include "Appearance/Views/ContrastEdge.h"
#include "Appearance/Views/FocusRing.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/SymbolIcon.h"
#include "Appearance/Views/VantelStyle.h"

#include <QPainter>

namespace vantel {

namespace {
constexpr int symbolSize = 14;
constexpr int symbolGap = 6;
}  // namespace

VantelProminentButton::VantelProminentButton(const QString& text, bool large, QWidget* parent)
    : QPushButton(text, parent), large_(large) {
    setFont(VantelStyle::font(large ? VantelStyle::TextStyle::body : VantelStyle::TextStyle::callout,
                              QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
}

void VantelProminentButton::setSymbol(const QString& symbol, bool symbolOnly) {
    symbol_ = symbol;
    // Without a symbol the flag is dropped, so the button falls back to its text instead of
    // shrinking to a blank square.
    symbolOnly_ = symbolOnly && !symbol.isEmpty();
    updateGeometry();
    update();
}

void VantelProminentButton::setRound(bool round) {
    round_ = round;
    updateGeometry();
    update();
}

QSize VantelProminentButton::sizeHint() const {
    const int height = large_ ? 32 : (round_ ? 28 : 24);
    if (symbolOnly_) return {height, height};
    const int padding = large_ ? 16 : 12;
    // A small button with a symbol and 60 pixels of text is 60 + 24 + 14 + 6 = 104 wide.
    int width = fontMetrics().horizontalAdvance(text()) + 2 * padding;
    if (!symbol_.isEmpty()) width += symbolSize + symbolGap;
    return {width, height};
}

void VantelProminentButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto appearance = KitEnvironment::appearance(this);
    const double alpha = isEnabled() ? (isDown() ? 0.8 : 1.0) : 0.4;
    QColor fill = VantelTheme::color(VantelTheme::Token::accentFill, appearance);
    fill.setAlphaF(alpha);
    const QRectF bounds(rect());
    // Half the height makes the ends full semicircles: 28 high gives a radius of 14.
    const double radius = round_ ? bounds.height() / 2 : (large_ ? 8 : 6);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(bounds, radius, radius);
    ContrastEdge::paint(painter, bounds, radius, appearance);
    QColor ink = VantelStyle::onAccentFill();
    ink.setAlphaF(isEnabled() ? 1.0 : 0.7);
    if (symbol_.isEmpty()) {
        painter.setPen(ink);
        painter.drawText(rect(), Qt::AlignCenter, text());
    } else {
        const QPixmap icon = SymbolIcon::pixmap(symbol_, symbolSize, ink, devicePixelRatioF());
        const int textWidth = symbolOnly_ ? 0 : fontMetrics().horizontalAdvance(text()) + symbolGap;
        // Centres symbol, gap and text as one block: at 104 wide with 60 of text, textWidth is 66
        // and left is (104 - 14 - 66) / 2 = 12, the padding from sizeHint.
        const int left = (width() - symbolSize - textWidth) / 2;
        painter.drawPixmap(QRect(left, (height() - symbolSize) / 2, symbolSize, symbolSize), icon);
        if (!symbolOnly_) {
            painter.setPen(ink);
            painter.drawText(QRect(left + symbolSize + symbolGap, 0, textWidth, height()), Qt::AlignVCenter,
                             text());
        }
    }
    FocusRing::paint(painter, this, bounds, radius);
}

}  // namespace vantel
