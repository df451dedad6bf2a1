/*
 * Paints a three-stroke mark and draws it in like handwriting. drawIn runs one delayed animation
 * per stroke, each writing its own entry of drawn_, and paintEvent cuts each path to that share.
 * The index ties it all together: paths, delays, colours and shares must keep the same order.
 */
#include "Setup/Views/DrawnLogo.h"

#include "Appearance/Views/KitEnvironment.h"
#include "Setup/Views/TrimmedPath.h"

#include <QEasingCurve>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QSequentialAnimationGroup>
#include <QShowEvent>
#include <QVariantAnimation>

#include <algorithm>

namespace vantel {

namespace {

// Points are given on an 80-unit grid: 80 × 0.925 is the widget's 74 pixels.
constexpr double scale = 0.925;

QPointF at(double x, double y) {
    return {x * scale, y * scale};
}

}  // namespace

DrawnLogo::DrawnLogo(QWidget* parent) : QWidget(parent) {
    setFixedSize(74, 74);
    setAccessibleName(QString());
    setFocusPolicy(Qt::NoFocus);
}

std::array<QPainterPath, 3> DrawnLogo::strokes() {
    QPainterPath upright(at(16, 22));
    upright.cubicTo(at(16, 14), at(26, 14), at(26, 22));
    upright.lineTo(at(26, 58));
    upright.cubicTo(at(26, 66), at(36, 66), at(36, 58));
    QPainterPath upper(at(46, 32));
    upper.lineTo(at(66, 32));
    QPainterPath lower(at(46, 46));
    lower.lineTo(at(60, 46));
    return {upright, upper, lower};
}

void DrawnLogo::drawIn() {
    // The old group is stopped before drawn_ is reset, so it cannot write into the new run, and
    // the pointer is cleared because the reduced-motion path returns without making a new one.
    if (animation_) {
        animation_->stop();
        animation_->deleteLater();
        animation_ = nullptr;
    }
    if (KitEnvironment::reducesMotion(this)) {
        drawn_ = {1, 1, 1};
        update();
        return;
    }
    drawn_ = {0, 0, 0};
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.6, 0), QPointF(0.2, 1), QPointF(1, 1));
    animation_ = new QParallelAnimationGroup(this);
    // Starts in milliseconds. With 1100 for each stroke they end at 1250, 1650 and 1850, so the
    // strokes overlap.
    const std::array<int, 3> delays{150, 550, 750};
    for (std::size_t i = 0; i < 3; ++i) {
        auto* sequence = new QSequentialAnimationGroup(animation_);
        sequence->addPause(delays[i]);
        auto* stroke = new QVariantAnimation(sequence);
        stroke->setStartValue(0.0);
        stroke->setEndValue(1.0);
        stroke->setDuration(1100);
        stroke->setEasingCurve(curve);
        connect(stroke, &QVariantAnimation::valueChanged, this, [this, i](const QVariant& value) {
            drawn_[i] = value.toDouble();
            update();
        });
        sequence->addAnimation(stroke);
        animation_->addAnimation(sequence);
    }
    // Started without a deletion policy: the finished group stays, owned by the widget, and
    // animation_ remains valid until the next drawIn.
    animation_->start();
}

void DrawnLogo::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as a window restored after being
    // minimised, and do not replay the drawing.
    if (!event->spontaneous()) drawIn();
}

void DrawnLogo::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The width is 5 grid units: 5 × 0.925 = 4.625.
    QPen pen(QColor(), 4.625, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    const std::array<QPainterPath, 3> paths = strokes();
    const std::array<VantelTheme::Token, 3> colours{VantelTheme::Token::attentionInk,
                                                    VantelTheme::Token::accent, VantelTheme::Token::accent};
    for (std::size_t i = 0; i < 3; ++i) {
        pen.setColor(KitEnvironment::color(this, colours[i]));
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(trimmedPath(paths[i], drawn_[i]));
    }
}

}  // namespace vantel
