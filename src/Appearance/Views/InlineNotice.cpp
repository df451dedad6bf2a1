/*
 * Lays an icon beside a wrapping label on a tinted box that it paints itself. Kind and text change
 * together through setNotice(), which the constructor also ends with, so that label, accessible
 * name, icon and size stay in step. The box's colours are looked up at each paint, whereas the
 * icon is a finished pixmap that restyle() has to render again when event() sees a restyle event.
 */
#include "Appearance/Views/InlineNotice.h"

#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/SymbolIcon.h"
#include "Appearance/Views/VantelStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vantel {

namespace {

constexpr int iconSize = 14;

QColor faded(QColor color, double alpha) {
    color.setAlphaF(alpha);
    return color;
}

QColor kindColor(InlineNotice::Kind kind, ThemeAppearance appearance) {
    return kind == InlineNotice::Kind::error
               ? VantelStyle::error()
               : VantelTheme::color(VantelTheme::Token::attentionInk, appearance);
}

}  // namespace

InlineNotice::InlineNotice(Kind kind, const QString& text, QWidget* parent) : QWidget(parent), kind_(kind) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    // Created without a parent; this widget becomes its owner when the icon's column joins the
    // row.
    icon_ = new QLabel;
    icon_->setFixedSize(iconSize, iconSize);
    label_ = new KitLabel(text, VantelStyle::TextStyle::callout, VantelTheme::Token::ink);
    label_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The icon sits on the first line: centred on its height.
    const int lineHeight = label_->fontMetrics().height();
    auto* iconColumn = new QVBoxLayout;
    // With a line height of 20 the icon starts (20 - 14) / 2 = 3 pixels down; a line lower than
    // the icon gives 0, never a negative margin.
    iconColumn->setContentsMargins(0, std::max(0, (lineHeight - iconSize) / 2), 0, 0);
    iconColumn->addWidget(icon_);
    // Takes up the extra height when the text wraps, so the icon stays beside the first line.
    iconColumn->addStretch();
    row->addLayout(iconColumn);
    row->addWidget(label_, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setNotice(kind, text);
}

void InlineNotice::setNotice(Kind kind, const QString& text) {
    kind_ = kind;
    label_->setText(text);
    setAccessibleName(spokenText(kind, text));
    restyle();
    // A new text may wrap onto a different number of lines, so the parent layout has to ask for
    // the height again.
    updateGeometry();
}

QString InlineNotice::text() const {
    return label_->text();
}

QColor InlineNotice::fill(Kind kind, ThemeAppearance appearance) {
    if (kind == Kind::error) return faded(VantelStyle::error(), appearance.increasedContrast ? 0.18 : 0.1);
    const QColor attention = VantelTheme::color(VantelTheme::Token::attention, appearance);
    // The stronger tint applies only to the light appearance; dark keeps 0.35 even at increased
    // contrast.
    return faded(attention, appearance.increasedContrast && !appearance.dark ? 0.6 : 0.35);
}

QColor InlineNotice::border(Kind kind, ThemeAppearance appearance) {
    return faded(kindColor(kind, appearance), appearance.increasedContrast ? 0.8 : 0.35);
}

QString InlineNotice::spokenText(Kind kind, const QString& text) {
    return (kind == Kind::error ? QStringLiteral("Problem") : QStringLiteral("Notice")) +
           QStringLiteral(": ") + text;
}

// Has to mirror the row built in the constructor. At width 300 the label gets 300 - 12 - 12 - 14 -
// 8 = 254; if it needs 40 there, the notice is 8 + 8 + 40 = 56 high. The floor of 1 keeps a very
// narrow width from giving the label zero or less.
int InlineNotice::heightForWidth(int width) const {
    const QMargins m = layout()->contentsMargins();
    const int labelWidth = std::max(1, width - m.left() - m.right() - iconSize - layout()->spacing());
    return m.top() + m.bottom() + std::max(iconSize, label_->heightForWidth(labelWidth));
}

void InlineNotice::paintEvent(QPaintEvent*) {
    const ThemeAppearance appearance = KitEnvironment::appearance(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, the centred 1-pixel border fills whole pixels and is not clipped at the
    // widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, cornerRadius, cornerRadius);
    painter.fillPath(path, fill(kind_, appearance));
    painter.setPen(QPen(border(kind_, appearance), 1));
    painter.drawPath(path);
}

bool InlineNotice::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (KitEnvironment::isRestyleEvent(event->type())) restyle();
    return handled;
}

void InlineNotice::restyle() {
    const QString symbol = kind_ == Kind::error ? QStringLiteral("exclamationmark.triangle.fill")
                                                : QStringLiteral("info.circle.fill");
    // Colour and pixel ratio are fixed into the pixmap here, so repainting alone would not refresh
    // the icon.
    icon_->setPixmap(SymbolIcon::pixmap(symbol, iconSize, kindColor(kind_, KitEnvironment::appearance(this)),
                                        devicePixelRatioF()));
    update();
}

}  // namespace vantel
