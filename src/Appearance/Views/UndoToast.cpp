/*
 * Mirrors the state of PendingDelete: refresh() reads what is pending and shows, updates or hides
 * the toast, and it runs on pendingChanged, on a change of parent and when a host is attached. The
 * undo button only asks PendingDelete to undo; it does not touch the toast itself. Fades run on an
 * opacity effect that owns its animation, so replacing or removing the effect also ends the fade.
 * While fadingOut_ is set the toast is still on screen though its delete is over, and a new delete
 * turns the fade round.
 */
#include "Appearance/Views/UndoToast.h"

#include "Appearance/Undo/PendingDelete.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/VantelStyle.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>

namespace vantel {

namespace {

// Part of the toast's own height, not an offset from the host: the layout adds it below the
// content, capsuleRect() takes it off again, and place() can then align the widget with the host's
// bottom edge.
constexpr int bottomGap = 16;

// A borderless button drawn in the ink colour, semibold.
class InkButton : public QPushButton {
public:
    explicit InkButton(const QString& text) : QPushButton(text) {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setFont(VantelStyle::font(VantelStyle::TextStyle::callout, QFont::DemiBold));
    }
    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(text()) + 4, fontMetrics().height()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(KitEnvironment::color(this, VantelTheme::Token::ink, isDown() ? 0.6 : 1.0));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

}  // namespace

UndoToast::UndoToast(PendingDelete& deletes, QWidget* parent) : QWidget(parent), deletes_(deletes) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8 + bottomGap);
    row->setSpacing(12);
    // Keeps the toast at its layout's size hint, so a longer or shorter message changes its width
    // without help from the host.
    row->setSizeConstraint(QLayout::SetFixedSize);
    label_ = new KitLabel(QString(), VantelStyle::TextStyle::callout, VantelTheme::Token::ink);
    label_->setWordWrap(false);
    row->addWidget(label_, 0, Qt::AlignVCenter);
    undo_ = new InkButton(QStringLiteral("Undo"));
    row->addWidget(undo_, 0, Qt::AlignVCenter);
    connect(undo_, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto undoing = deletes_.undo(); });
    connect(&deletes_, &PendingDelete::pendingChanged, this, &UndoToast::refresh);
    refresh();
}

void UndoToast::attachToBottom(QWidget* host) {
    setParent(host);
    floating_ = true;
    // The filter is what tells place() of the host's resizes. One left on an earlier host does no
    // harm, since eventFilter() compares the sender with the current parent.
    host->installEventFilter(this);
    // setParent() has already caused a refresh through ParentChange, but on a first attach
    // floating_ was still false then, so the toast was not yet positioned.
    refresh();
}

QString UndoToast::message() const {
    return label_->text();
}

void UndoToast::refresh() {
    const auto& pending = deletes_.pending();
    if (!pending) {
        // A fade-out under way is left to finish; starting it again would lengthen it.
        if (isHidden() || fadingOut_) return;
        // A toast whose host is not on screen has nothing to fade, yet it must be hidden
        // explicitly, or showing the host would show it too.
        if (KitEnvironment::reducesMotion(this) || !isVisible()) {
            setGraphicsEffect(nullptr);
            hide();
            return;
        }
        undo_->setEnabled(false);  // the delete it offered to undo is over
        fade(false);
        return;
    }
    label_->setText(pending->message);
    undo_->setEnabled(true);
    // One accessibility element holding the message and the button.
    setAccessibleName(pending->message);
    // Without a parent, show() would open the toast as a window of its own.
    if (parentWidget() == nullptr) return;  // shown once it has a host (ParentChange)
    // Taken before show(), which would make isHidden() false. A new message on a toast that is
    // already fully shown swaps the text without another fade.
    const bool appearing = isHidden() || fadingOut_;
    place();
    show();
    raise();
    if (appearing) {
        if (KitEnvironment::reducesMotion(this))
            setGraphicsEffect(nullptr);
        else
            fade(true);
    }
}

bool UndoToast::isFadingOut() const {
    return fadingOut_;
}

void UndoToast::fade(bool in) {
    // Stopping midway does not emit finished, so the old fade cannot hide a toast that is about to
    // fade in.
    if (fade_) fade_->stop();
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    const double from = effect != nullptr ? effect->opacity() : (in ? 0.0 : 1.0);
    effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(from);
    setGraphicsEffect(effect);  // deletes the previous effect and its animation
    auto* animation = new QPropertyAnimation(effect, "opacity", effect);
    animation->setStartValue(from);
    animation->setEndValue(in ? 1.0 : 0.0);
    animation->setDuration(fadeMilliseconds);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    fadingOut_ = !in;
    connect(animation, &QPropertyAnimation::finished, this, [this, in] {
        fadingOut_ = false;
        // At full opacity the effect is no longer needed, and dropping it lets the toast paint
        // directly again.
        setGraphicsEffect(nullptr);
        if (!in) hide();
    });
    fade_ = animation;
    animation->start();
}

void UndoToast::place() {
    adjustSize();
    // A 200 by 58 toast in a 600 by 400 host lands at x (600 - 200) / 2 = 200 and y 400 - 58 =
    // 342.
    if (floating_ && parentWidget() != nullptr)
        move((parentWidget()->width() - width()) / 2, parentWidget()->height() - height());
}

bool UndoToast::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange) refresh();
    return handled;
}

bool UndoToast::eventFilter(QObject* watched, QEvent* event) {
    if (floating_ && watched == parentWidget() && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

QRectF UndoToast::capsuleRect() const {
    // The half pixel inset puts the centre of the 1 pixel outline on pixel centres, which keeps
    // the hairline sharp and inside the widget.
    return QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5 - bottomGap);
}

void UndoToast::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = capsuleRect();
    const double radius = capsule.height() / 2;
    // No translucent material on the desktop: the raised surface, with its hairline edge.
    painter.setBrush(KitEnvironment::color(this, VantelTheme::Token::surface));
    painter.setPen(QPen(KitEnvironment::color(this, VantelTheme::Token::hairline), 1.0));
    painter.drawRoundedRect(capsule, radius, radius);
}

}  // namespace vantel
