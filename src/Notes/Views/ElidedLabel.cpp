/*
 * Replaces QLabel's own painting with a single elided line, worked out from the current width and
 * colour at each paint, so nothing cached can go stale after a resize.
 */
#include "Notes/Views/ElidedLabel.h"

#include "Appearance/Views/KitEnvironment.h"

#include <QPainter>

namespace vantel {

ElidedLabel::ElidedLabel(VantelStyle::TextStyle style, VantelTheme::Token token, QFont::Weight weight,
                         QWidget* parent)
    : QLabel(parent), token_(token) {
    setFont(VantelStyle::font(style, weight));
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setToken(VantelTheme::Token token) {
    token_ = token;
    update();
}

void ElidedLabel::setFixedColor(const std::optional<QColor>& color) {
    // Passing nullopt removes the fixed colour, and textColor() falls back to the token.
    fixed_ = color;
    update();
}

QColor ElidedLabel::textColor() const {
    return fixed_ ? *fixed_ : KitEnvironment::color(this, token_);
}

QString ElidedLabel::shownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QSize ElidedLabel::minimumSizeHint() const {
    // An unwrapped QLabel asks for the width of its whole text as its minimum; zero lets a layout
    // squeeze it until the text has to be cut.
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(textColor());
    painter.setFont(font());
    painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

}  // namespace vantel
