/*
 * Keeps one reusable tool window and fills it with a new model and view on each show. The model
 * works out its target from the monitor's current reading whenever it is asked, and the monitor's
 * change signal makes the view ask again. The view gets a callback that hides the window, so
 * closing it destroys nothing.
 */
#include "Notes/QuickCapture/Views/QuickCapturePanel.h"

#include "Mail/SelectionMonitor.h"
#include "Notes/Editor/NoteEditorModel.h"
#include "Notes/QuickCapture/Views/QuickCaptureView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>

namespace vantel {

QuickCapturePanel& QuickCapturePanel::shared() {
    static QPointer<QuickCapturePanel> panel;
    if (!panel) {
        // The guarded pointer turns null when the panel is deleted, so a dead panel is never
        // returned.
        panel = new QuickCapturePanel;
        // Goes with the application's last turn, while widgets may still be deleted.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, panel, &QObject::deleteLater);
    }
    return *panel;
}

QuickCapturePanel::QuickCapturePanel() : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral("Quick Note"));
    setAccessibleName(QStringLiteral("Quick Note"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void QuickCapturePanel::show(SelectionMonitor& monitor, NoteEditorModel& editor, NoteStoring& store) {
    monitor.pollNow();
    QPointer<SelectionMonitor> watched(&monitor);
    auto model = std::make_unique<QuickCaptureModel>(
        [watched]() -> QuickCaptureModel::Target {
            return QuickCaptureModel::targetOf(watched ? watched->current() : std::nullopt);
        },
        store, &editor);
    // Deletion waits for the event loop, as the old view may still be inside one of its own
    // handlers.
    if (view_) view_->deleteLater();
    QPointer<QuickCapturePanel> self(this);
    view_ = new QuickCaptureView(std::move(model), [self] {
        if (self) self->hide();
    });
    layout()->addWidget(view_);
    // Until it is deleted the old view would keep following the selection through this connection.
    disconnect(selectionFollow_);
    selectionFollow_ = connect(&monitor, &SelectionMonitor::changed, view_, &QuickCaptureView::targetChanged);

    adjustSize();
    setFixedWidth(QuickCaptureView::width);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The top left corner is the centre less half the size: 420 wide starts 210 left of it.
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    QWidget::show();
    raise();
    activateWindow();
    view_->field()->setFocus(Qt::ActiveWindowFocusReason);
}

void QuickCapturePanel::closeEvent(QCloseEvent* event) {
    // The panel's own close button hides it; it is reused by the next show.
    event->ignore();
    hide();
}

}  // namespace vantel
