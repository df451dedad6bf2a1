/*
 * Fills the area being repainted with the theme's window colour.
 */
#include "Appearance/Views/VantelWindowBackground.h"

#include "Appearance/Views/KitEnvironment.h"

#include <QPaintEvent>
#include <QPainter>

namespace vantel {

VantelWindowBackground::VantelWindowBackground(QWidget* parent) : QWidget(parent) {
    // Qt then skips erasing the background, so paintEvent must cover the whole exposed area.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void VantelWindowBackground::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), KitEnvironment::color(this, VantelTheme::Token::window));
}

}  // namespace vantel
