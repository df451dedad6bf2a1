/*
 * Pads its content through the layout margins and paints the rounded background behind it. The
 * appearance is looked up at each paint, so no colour is stored.
 */
#include "Appearance/Views/VantelCard.h"

#include "Appearance/Views/ContrastEdge.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/VantelStyle.h"

#include <QPainter>
#include <QVBoxLayout>

namespace vantel {

VantelCard::VantelCard(int padding, QWidget* parent) : QWidget(parent), padding_(padding) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(padding, padding, padding, padding);
    layout_->setSpacing(8);
}

void VantelCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto appearance = KitEnvironment::appearance(this);
    // No pen, so the fill gets no outline of its own; the edge is left to ContrastEdge, painted
    // afterwards to lie on top of the fill.
    painter.setPen(Qt::NoPen);
    painter.setBrush(VantelStyle::cardFill(appearance));
    painter.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    ContrastEdge::paint(painter, QRectF(rect()), cornerRadius, appearance);
}

}  // namespace vantel
