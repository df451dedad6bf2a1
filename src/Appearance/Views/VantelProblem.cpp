/*
 * Shows a warning text in a label, paints the triangle beside it and sends the text to the
 * announcer. While visible, setText announces a changed text; while hidden, the announcement waits
 * for showEvent, so setting the text first and showing afterwards speaks it once. The announcer is
 * held by reference and must outlive the widget.
 */
#include "Appearance/Views/VantelProblem.h"

#include "Appearance/Announcements/Announcer.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/SymbolIcon.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QShowEvent>

namespace vantel {

namespace {
constexpr int problemIconSize = 14;
}

VantelProblem::VantelProblem(const QString& text, Announcer& announcer, QWidget* parent)
    : QWidget(parent), announcer_(announcer) {
    auto* row = new QHBoxLayout(this);
    // Leaves 14 + 6 = 20 pixels on the left, where paintEvent draws the triangle.
    row->setContentsMargins(problemIconSize + 6, 0, 0, 0);
    label_ = new KitLabel(text, VantelStyle::TextStyle::callout, VantelTheme::Token::attentionInk);
    row->addWidget(label_);
    setAccessibleName(text);
}

void VantelProblem::setText(const QString& text) {
    if (text == label_->text()) return;
    label_->setText(text);
    setAccessibleName(text);
    if (isVisible()) announcer_.post(text);
}

QString VantelProblem::text() const {
    return label_->text();
}

void VantelProblem::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) announcer_.post(label_->text());  // not when un-minimised
}

void VantelProblem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor tint = KitEnvironment::color(this, VantelTheme::Token::attentionInk);
    // Centres the triangle on the first text line, however many follow: a font height of 18 puts
    // it at 2.
    const int top = (label_->fontMetrics().height() - problemIconSize) / 2;
    painter.drawPixmap(
        0, std::max(0, top),
        SymbolIcon::pixmap("exclamationmark.triangle", problemIconSize, tint, devicePixelRatioF()));
}

}  // namespace vantel
