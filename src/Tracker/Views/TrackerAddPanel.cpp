/*
 * Keeps one reusable tool window and gives it a fresh model and view on each show. show() polls
 * the selection monitor first, builds the view around a callback that reads the monitor's current
 * message, sizes and centres the window, and starts the view's load last. Closing, by the view's
 * callback or the title bar, hides the window and leaves the view in place until the next show
 * replaces it.
 */
#include "Tracker/Views/TrackerAddPanel.h"

#include "Appearance/Announcements/Announcer.h"
#include "Mail/SelectionMonitor.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace vantel {

TrackerAddPanel& TrackerAddPanel::shared() {
    // A QPointer turns null when the panel is deleted at quit, where a plain pointer would dangle.
    static QPointer<TrackerAddPanel> panel;
    if (!panel) {
        panel = new TrackerAddPanel;
        // Goes with the application's last turn, while widgets may still be deleted.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, panel, &QObject::deleteLater);
    }
    return *panel;
}

TrackerAddPanel::TrackerAddPanel()
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Add to Tracker"));
    setAccessibleName(QStringLiteral("Add to Tracker"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The panel takes its size from the view's size hint and cannot be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TrackerAddPanel::show(const Inputs& inputs) {
    // Must come before load() below, which reads the monitor's current observation.
    if (inputs.monitor) inputs.monitor->pollNow();
    auto model = std::make_unique<TrackerMenuModel>(inputs.store ? inputs.store() : nullptr);
    model->didChange = inputs.didChange;
    QPointer<SelectionMonitor> monitor(inputs.monitor);
    TrackerAddView::Selected selected = [monitor] {
        const std::optional<MailObservation> observation = monitor ? monitor->current() : std::nullopt;
        std::optional<MessageSummary> summary;
        if (observation && observation->access.which() == MailAccess::Case::message)
            summary = MessageSummary::from(*observation->access.selectedMessage());
        return std::make_pair(QuickCaptureModel::targetOf(observation), summary);
    };
    // Deferred deletion lets a handler of the old view that is still running return first.
    if (view_) view_->deleteLater();
    QPointer<TrackerAddPanel> self(this);
    view_ = new TrackerAddView(
        std::move(model), std::move(selected),
        [self] {
            if (self) self->hide();
        },
        inputs.announcer ? *inputs.announcer : Announcer::silent());
    layout()->addWidget(view_);
    // The zero timer waits for the event loop, so the fit follows the handler that changed the
    // rows.
    connect(view_, &TrackerAddView::contentChanged, this,
            [this] { QTimer::singleShot(0, this, &TrackerAddPanel::fit); });

    // Sized before centring, because the position is worked out from the size: on an area of 1920
    // by 1040 at the origin, a 400 by 300 panel goes to 759, 369.
    fit();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    // Named in full because show(const Inputs&) hides the base class's show().
    QWidget::show();
    raise();
    activateWindow();
    view_->nameField()->setFocus(Qt::ActiveWindowFocusReason);
    [[maybe_unused]] auto loading = view_->load();
}

void TrackerAddPanel::fit() {
    adjustSize();
}

// An ignored close leaves a widget visible, so it has to be hidden explicitly.
void TrackerAddPanel::closeEvent(QCloseEvent* event) {
    // The close button hides the panel; the next show reuses it.
    event->ignore();
    hide();
}

}  // namespace vantel
