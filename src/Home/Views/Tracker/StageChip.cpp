/*
 * Draws a stage name as a small capsule whose size follows its words and whose colour follows the
 * muted flag. For an item, the model's clock first decides the stage to display, and that one
 * result gives both the words and the muting. The drawing itself is a static routine that needs no
 * chip, so other painters can use it.
 */
#include "Home/Views/Tracker/StageChip.h"

#include "Appearance/VantelTheme.h"
#include "Appearance/Views/VantelStyle.h"
#include "Tracker/InternshipsModel.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace vantel {

StageChip::StageChip(const QString& title, bool muted, QWidget* parent) : QWidget(parent), muted_(muted) {
    setFont(VantelStyle::font(VantelStyle::TextStyle::caption, QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    set(title, muted);
}

DisplayStage StageChip::displayStage(const InternshipsModel& model, const ApplicationSummary& item) {
    return DisplayStage::of(item, model.now());
}

StageChip* StageChip::forItem(const InternshipsModel& model, const ApplicationSummary& item,
                              QWidget* parent) {
    const DisplayStage shown = displayStage(model, item);
    return new StageChip(model.stageName(shown), shown.isClosedOut(), parent);
}

void StageChip::set(const QString& title, bool muted) {
    title_ = title;
    muted_ = muted;
    setAccessibleName(QStringLiteral("Stage: ") + title);
    // The size policy is Fixed, so a longer title gets room only when the layout asks sizeHint
    // again; a repaint alone would keep the old size.
    updateGeometry();
    update();
}

QColor StageChip::ink() const {
    return VantelTheme::color(muted_ ? VantelTheme::Token::inkSecondary : VantelTheme::Token::accent,
                              VantelTheme::currentAppearance());
}

QSize StageChip::sizeHint() const {
    const QFontMetrics metrics(font());
    // A title 50 wide in a font 14 high gives a chip of 66 by 18.
    return {metrics.horizontalAdvance(title_) + 16, metrics.height() + 4};
}

void StageChip::paint(QPainter& painter, const QRect& rect, const QString& title, const QColor& ink) {
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = ink;
    fill.setAlphaF(0.14);
    // The inset keeps the smoothed edge inside the rect: 66 by 18 becomes 65 by 17, and a radius
    // of 8.5 makes both ends half circles.
    const QRectF box = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(capsule, fill);
    painter.setPen(ink);
    painter.drawText(rect, Qt::AlignCenter, title);
}

void StageChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, rect(), title_, ink());
}

void StageChip::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) update();
    QWidget::changeEvent(event);
}

}  // namespace vantel
