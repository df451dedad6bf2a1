/*
 * Opens, closes and raises the application's windows by id, through an opener supplied later and
 * hooks that look up the windows. Requests made before the opener exists wait in pending_ and are
 * replayed once it is set. Work on a window that was just asked for is put off to the next turn of
 * the event loop, when the window can be there. Hooks may be unset or return null, and each use
 * checks for both.
 */
#include "App/Windows/AppWindows.h"

#include "App/Shell/AppPresenceController.h"
#include "Notes/Editor/NoteEditorModel.h"
#include "Platform/Defaults.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QWidget>

namespace vantel {

AppWindows::AppWindows(Defaults& sceneDefaults, Hooks hooks, QObject* parent)
    : QObject(parent), sceneDefaults_(sceneDefaults), hooks_(std::move(hooks)) {}

void AppWindows::setOpener(Opener opener) {
    open_ = std::move(opener);
    if (pending_.isEmpty()) return;
    // Emptied at once, so a second hand-over before the timer fires does not open the same windows
    // again.
    const QStringList queued = std::exchange(pending_, {});
    // Not during the hand-over: the scene handing over may still be building itself.
    QTimer::singleShot(0, this, [this, queued] {
        for (const QString& id : queued)
            if (open_) open_(id, true);
    });
}

void AppWindows::show(const QString& id) {
    if (id == mainID) {
        // A window the user asked for is not the launch window to close again.
        if (AppPresenceController* presence = hooks_.presence ? hooks_.presence() : nullptr)
            presence->clearClosesLaunchWindow();
    }
    if (open_) {
        open_(id, true);
    } else if (!pending_.contains(id)) {
        // An id asked for several times before the opener exists is queued, and later opened,
        // once.
        pending_.append(id);
    }
}

void AppWindows::showSearch() {
    show(homeID);
    // The home window may only come into being through the call above, so the search field is
    // looked up a turn later. It is the first line edit found inside a toolbar.
    QTimer::singleShot(0, this, [this] {
        if (!homeWindow_) return;
        for (QToolBar* toolbar : homeWindow_->findChildren<QToolBar*>()) {
            if (auto* field = toolbar->findChild<QLineEdit*>()) {
                field->setFocus(Qt::ShortcutFocusReason);
                return;
            }
        }
    });
}

void AppWindows::toggleNoteInspector() {
    // The stored setting is the inspector's state and is flipped even without a note window.
    // Hiding the inspector stops there and leaves the window at its width.
    const bool shown = !sceneDefaults_.boolean(inspectorKey);
    sceneDefaults_.set(inspectorKey, shown);
    if (!shown) return;
    QWidget* window = hooks_.noteWindow ? hooks_.noteWindow() : nullptr;
    if (!window) return;
    std::optional<QRect> visible;
    if (QScreen* screen = window->screen()) visible = screen->availableGeometry();
    if (const auto frame = widenedForInspector(window->frameGeometry(), window->width(), visible)) {
        // move() takes the position of the outer frame but resize() the size of the content, so
        // the decoration is subtracted: a frame of 1016 around a content of 1000 has 16 to take
        // off.
        const QSize chrome = window->frameGeometry().size() - window->size();
        window->move(frame->topLeft());
        window->resize(frame->size() - chrome);
    }
}

// Grows the frame by what the content lacks, or returns nothing if it is wide enough. Say 200 are
// missing from a frame 710 wide at x = 300 on a screen from 0 to 1000: it becomes 910 wide, would
// end at 1210, and so moves left to 90. The left edge never passes the screen's, even if the frame
// is then too wide for it.
std::optional<QRect> AppWindows::widenedForInspector(const QRect& frame, int contentWidth,
                                                     const std::optional<QRect>& visibleScreen) {
    if (contentWidth >= inspectorContentWidth) return std::nullopt;
    QRect widened = frame;
    widened.setWidth(frame.width() + inspectorContentWidth - contentWidth);
    if (visibleScreen && widened.x() + widened.width() > visibleScreen->x() + visibleScreen->width()) {
        const int right = visibleScreen->x() + visibleScreen->width();
        widened.moveLeft(std::max(visibleScreen->x(), right - widened.width()));
    }
    return widened;
}

void AppWindows::redrawColours() {
    // The kit's widgets take their colours again on a theme change.
    for (QWidget* widget : QApplication::allWidgets()) {
        QEvent event(QEvent::ThemeChange);
        // sendEvent delivers at once, so each widget has handled the change before its repaint is
        // requested.
        QApplication::sendEvent(widget, &event);
        widget->update();
    }
}

void AppWindows::closeWindows() {
    NoteEditorModel* editor = hooks_.editor ? hooks_.editor() : nullptr;
    // A note with unsaved changes or a save under way stays open, as does a backup window with
    // work in progress below.
    const bool unsaved = editor && (editor->isDirty() || editor->isSaving());
    if (QWidget* note = hooks_.noteWindow ? hooks_.noteWindow() : nullptr) {
        if (note->isVisible() && !unsaved) closeByApplication(note);
    }
    if (homeWindow_ && homeWindow_->isVisible()) closeByApplication(homeWindow_);
    if (QWidget* backup = hooks_.backupWindow ? hooks_.backupWindow() : nullptr) {
        const bool busy = hooks_.backupHasWorkInProgress && hooks_.backupHasWorkInProgress();
        if (backup->isVisible() && !busy) closeByApplication(backup);
    }
}

void AppWindows::showNoteQuietly() {
    if (QWidget* note = hooks_.noteWindow ? hooks_.noteWindow() : nullptr) {
        bringForwardQuietly(note);
        // Runs only for a note window that already existed; one opened below is just brought
        // forward.
        if (hooks_.followMail) hooks_.followMail();
        return;
    }
    if (!open_) return;
    open_(mainID, false);
    // The opener may not have made the window by the time it returns, so it is looked up again on
    // the next turn.
    QTimer::singleShot(0, this, [this] {
        if (QWidget* note = hooks_.noteWindow ? hooks_.noteWindow() : nullptr) bringForwardQuietly(note);
    });
}

void AppWindows::closeByApplication(QWidget* window) {
    // Closing can delete the window. If it survives, the property is cleared again so that a later
    // close by the user is not taken for the application's.
    QPointer<QWidget> guard(window);
    window->setProperty(closingByApplication, true);
    window->close();
    if (guard) guard->setProperty(closingByApplication, QVariant());
}

void AppWindows::bringForwardQuietly(QWidget* window) {
    // The attribute is put back afterwards, or later shows of this window would not activate it
    // either. Only the minimized flag is removed, so a maximized window comes back maximized.
    const bool quiet = window->testAttribute(Qt::WA_ShowWithoutActivating);
    window->setAttribute(Qt::WA_ShowWithoutActivating, true);
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->setAttribute(Qt::WA_ShowWithoutActivating, quiet);
}

}  // namespace vantel
