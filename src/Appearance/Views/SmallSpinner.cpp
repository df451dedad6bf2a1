/*
 * Paints a 16-pixel progress ring whose solid quarter arc is placed by an endless animation: each
 * new value is stored as an angle and asks for a repaint, while show and hide events start and
 * stop the animation.
 */
#include "Appearance/Views/SmallSpinner.h"

#include "Appearance/Views/KitEnvironment.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace vantel {

SmallSpinner::SmallSpinner(QWidget* parent) : QWidget(parent) {
    setFixedSize(16, 16);
    setAccessibleName(QStringLiteral("In progress"));
    turn_ = new QVariantAnimation(this);
    turn_->setStartValue(0.0);
    turn_->setEndValue(360.0);
    turn_->setDuration(900);
    turn_->setLoopCount(-1);
    connect(turn_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        angle_ = value.toDouble();
        update();
    });
}

bool SmallSpinner::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // Motion is checked only here, so a change of that setting takes effect at the next show.
    if (event->type() == QEvent::Show && !KitEnvironment::reducesMotion(this)) turn_->start();
    if (event->type() == QEvent::Hide) turn_->stop();
    return handled;
}

void SmallSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.setPen(QPen(KitEnvironment::color(this, VantelTheme::Token::inkSecondary, 0.25), 2));
    painter.drawEllipse(box);
    painter.setPen(
        QPen(KitEnvironment::color(this, VantelTheme::Token::inkSecondary), 2, Qt::SolidLine, Qt::RoundCap));
    // QPainter counts sixteenths of a degree counterclockwise, so the minus sign turns the arc
    // clockwise: 90 degrees becomes -1440.
    painter.drawArc(box, static_cast<int>(-angle_ * 16), 90 * 16);
}

}  // namespace vantel
