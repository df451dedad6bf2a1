/*
 * The spinner is built hidden in its final place, the first show event starts the wait, and
 * reveal() sets the one flag that the painted dimming also depends on. The flag is never cleared,
 * so an instance goes through this once.
 */
#include "Notes/Views/DelayedProgress.h"

#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/SmallSpinner.h"

#include <QPainter>
#include <QVBoxLayout>

namespace vantel {

DelayedProgress::DelayedProgress(const QString& label, bool dimsBackground, Timers& timers, QWidget* parent)
    : QWidget(parent), dims_(dimsBackground), timers_(timers) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    spinner_ = new SmallSpinner;
    // Invisible but in its place while waiting.
    QSizePolicy keep = spinner_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    spinner_->setSizePolicy(keep);
    spinner_->hide();
    layout->addWidget(spinner_, 0, Qt::AlignCenter);
    if (dims_) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    } else {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setFixedSize(spinner_->sizeHint());
        // Undimmed, the widget is only as large as the spinner and lets clicks through to what
        // lies beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    setAccessibleName(label);
}

void DelayedProgress::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Being hidden and shown again neither restarts a running wait nor begins another after the
    // reveal.
    if (revealed_ || wait_.isPending()) return;
    wait_ = timers_.after(delay, [this] { reveal(); });
}

void DelayedProgress::reveal() {
    revealed_ = true;
    spinner_->show();
    update();
}

void DelayedProgress::paintEvent(QPaintEvent*) {
    if (!dims_ || !revealed_) return;
    QPainter painter(this);
    painter.fillRect(rect(), KitEnvironment::color(this, VantelTheme::Token::window, 0.4));
}

}  // namespace vantel
