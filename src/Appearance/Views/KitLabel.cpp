#include "Appearance/Views/KitLabel.h"

#include "Appearance/Views/KitEnvironment.h"

#include <QEvent>

namespace vantel {

KitLabel::KitLabel(const QString& text, VantelStyle::TextStyle style, VantelTheme::Token token,
                   QFont::Weight weight, QWidget* parent)
    : QLabel(text, parent), token_(token) {
    setFont(VantelStyle::font(style, weight));
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
}

void KitLabel::setFixedColor(const QColor& color) {
    fixed_ = color;
    restyle();
}

QColor KitLabel::textColor() const {
    return fixed_ ? *fixed_ : KitEnvironment::color(this, token_);
}

bool KitLabel::event(QEvent* event) {
    // Paint too: a label may be measured (and polished) before it reaches the subtree
    // whose appearance it is drawn in.
    if (event->type() == QEvent::Paint && palette().color(QPalette::WindowText) != textColor()) restyle();
    const bool handled = QLabel::event(event);
    if (KitEnvironment::isRestyleEvent(event->type())) restyle();
    return handled;
}

void KitLabel::restyle() {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, textColor());
    p.setColor(QPalette::Text, textColor());
    setPalette(p);
}

}  // namespace vantel
