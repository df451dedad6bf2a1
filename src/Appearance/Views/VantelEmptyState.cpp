/*
 * Lays out a symbol, a title, an optional detail text, an optional extra widget and an optional
 * button in one column, centred in a scroll area for windows too low to hold it. The constructor
 * builds everything once; afterwards event() drives the rest. Resizes and shows set the column's
 * width, while shows and restyles let updateMotion() start or stop the pulse. The pulse is an
 * animation that feeds its value to the icon as an opacity.
 */
#include "Appearance/Views/VantelEmptyState.h"

#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/SymbolIcon.h"
#include "Appearance/Views/VantelProminentButton.h"
#include "Appearance/Views/VantelStyle.h"

#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace vantel {

namespace {

// The switch has no default, so a compiler can warn when a severity is added without a colour. A
// value outside the enumerators gets an invalid QColor.
QColor tint(const QWidget* widget, VantelStateSeverity severity) {
    switch (severity) {
        case VantelStateSeverity::neutral:
            return KitEnvironment::color(widget, VantelTheme::Token::inkSecondary);
        case VantelStateSeverity::attention:
            return KitEnvironment::color(widget, VantelTheme::Token::attentionInk);
        case VantelStateSeverity::error:
            return VantelStyle::error();
    }
    return {};
}

}  // namespace

// The decorative symbol on its circle; hidden from accessibility.
class VantelEmptyState::Icon : public QWidget {
public:
    Icon(QString symbol, VantelStateSeverity severity) : symbol_(std::move(symbol)), severity_(severity) {
        setFixedSize(iconFrame, iconFrame);
        setAccessibleName(QString());
    }
    void setOpacity(double opacity) {
        opacity_ = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = tint(this, severity_);
        QColor circle = color;
        circle.setAlphaF(0.12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(circle);
        painter.drawEllipse(rect());
        // Set after the circle is painted, so the pulse dims the symbol alone and the circle stays
        // steady.
        painter.setOpacity(opacity_);
        // The symbol is as large as a line of the state icon font is high, so it follows that
        // font's size, while the frame around it is fixed.
        const int size = QFontMetrics(VantelStyle::stateIcon()).height();
        const QPoint at((width() - size) / 2, (height() - size) / 2);
        painter.drawPixmap(at, SymbolIcon::pixmap(symbol_, size, color, devicePixelRatioF()));
    }

private:
    QString symbol_;
    VantelStateSeverity severity_;
    double opacity_ = 1.0;
};

// A non-null extra widget is taken over by the column's layout and is destroyed with this view;
// null simply leaves its place out.
VantelEmptyState::VantelEmptyState(Content content, QWidget* extra, QWidget* parent)
    : QWidget(parent), content_(std::move(content)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    // Lets the inner widget grow to the viewport, which gives the stretches room to centre the
    // column. Content taller than the viewport keeps its height and scrolls.
    scroll_->setWidgetResizable(true);
    // No sideways scrolling is needed, since event() limits the column to the viewport's width.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll_);

    auto* area = new QWidget;
    area->setAutoFillBackground(false);
    auto* centring = new QVBoxLayout(area);
    centring->setContentsMargins(0, 0, 0, 0);
    scroll_->setWidget(area);
    // Has to follow setWidget(), which turns the fill on for the widget it is given.
    area->setAutoFillBackground(false);  // the host's background shows through

    column_ = new QWidget;
    auto* items = new QVBoxLayout(column_);
    items->setContentsMargins(columnPadding, columnPadding, columnPadding, columnPadding);
    items->setSpacing(16);
    // Centred by stretches, not by alignment: an aligned item is laid out at its size hint,
    // which ignores how tall wrapped texts become at the column's width.
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(column_);
    row->addStretch();
    centring->addStretch();
    centring->addLayout(row);
    centring->addStretch();

    icon_ = new Icon(content_.symbol, content_.severity);
    items->addWidget(icon_, 0, Qt::AlignHCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* title = new KitLabel(content_.title, VantelStyle::TextStyle::title3, VantelTheme::Token::ink,
                               QFont::DemiBold);
    title->setAlignment(Qt::AlignHCenter);
    title->setAccessibleDescription(QStringLiteral("heading"));
    texts->addWidget(title);
    if (content_.detail) {
        detail_ =
            new KitLabel(*content_.detail, VantelStyle::TextStyle::callout, VantelTheme::Token::inkSecondary);
        detail_->setAlignment(Qt::AlignHCenter);
        texts->addWidget(detail_);
    }
    items->addLayout(texts);

    if (extra != nullptr) items->addWidget(extra);

    if (content_.action) {
        button_ = new VantelProminentButton(content_.action->title, true);
        // Without a help text the tooltip is empty, and Qt then shows none.
        button_->setToolTip(content_.action->help.value_or(QString()));
        connect(button_, &QPushButton::clicked, this, [this] {
            // Calling an empty std::function would throw, so an action without a callback gives a
            // button that does nothing.
            if (content_.action->run) content_.action->run();
        });
        items->addWidget(button_, 0, Qt::AlignHCenter);
    }

    pulse_ = new QVariantAnimation(this);
    pulse_->setStartValue(1.0);
    // One beat goes from 1.0 down to 0.35 at 800 ms and back to 1.0 at 1600 ms. Equal ends let the
    // beats join without a jump and leave the symbol at full strength after the last one.
    pulse_->setKeyValueAt(0.5, 0.35);
    pulse_->setEndValue(1.0);
    pulse_->setDuration(1600);
    // A few beats each time the state shows, then still: drawn here rather than by a
    // compositor, a pulse without end kept the idle application repainting for good.
    pulse_->setLoopCount(pulseBeats);
    connect(pulse_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { icon_->setOpacity(value.toDouble()); });
}

// False again once the beats have run out, so a later show or restyle can start a new series.
bool VantelEmptyState::isPulsing() const {
    return pulse_->state() == QAbstractAnimation::Running;
}

// Leaves a running pulse alone, so a restyle in the middle of a beat does not restart it.
void VantelEmptyState::updateMotion() {
    const bool pulse = content_.pulses && !KitEnvironment::reducesMotion(this);
    if (pulse && !isPulsing()) pulse_->start();
    if (!pulse && isPulsing()) {
        pulse_->stop();
        // stop() leaves the last value in place, so without this the symbol could stay dimmed, for
        // instance at 0.35.
        icon_->setOpacity(1.0);
    }
}

bool VantelEmptyState::event(QEvent* event) {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
        // The column takes the width it may have, at most the cap, so wrapped texts and
        // full-width extras are measured at the width they are drawn at.
        const int available = scroll_->viewport()->width();
        // The cap includes the padding because the margins lie inside the column. If it comes to
        // 400, a viewport of 300 gives 300 and one of 900 gives 400.
        column_->setFixedWidth(std::max(0, std::min(available, columnWidth + 2 * columnPadding)));
    }
    const bool handled = QWidget::event(event);
    // Runs after the base class has handled the event. A restyle counts as well as a show because
    // the reduced motion setting may have changed with it.
    if (event->type() == QEvent::Show || KitEnvironment::isRestyleEvent(event->type())) updateMotion();
    // A view that is not shown needs no ticking animation; the next show lets updateMotion()
    // decide afresh.
    if (event->type() == QEvent::Hide && isPulsing()) pulse_->stop();
    return handled;
}

}  // namespace vantel
