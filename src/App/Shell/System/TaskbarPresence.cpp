/*
 * Applies the taskbar policy to the application's windows through the X11 window manager. A policy
 * change goes to the visible top-level windows at once, and an application-wide event filter
 * catches those exposed later. Both paths end in apply(), which remembers what each window id was
 * last given, so repeated expose events send nothing new.
 */
#include "App/Shell/System/TaskbarPresence.h"

#include <QEvent>
#include <QGuiApplication>

namespace vantel {

TaskbarPresence::TaskbarPresence(QObject* parent) : QObject(parent) {
    // On other platforms windows_ stays null and no filter is installed, so apply() is never
    // reached.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    connection_ = X11Connection::forSession();
    if (!connection_) return;
    windows_ = std::make_unique<EwmhWindows>(*connection_);
    qApp->installEventFilter(this);
}

TaskbarPresence::~TaskbarPresence() {
    if (windows_) qApp->removeEventFilter(this);
}

void TaskbarPresence::setPolicy(AppPresenceController::ActivationPolicy policy) {
    skip_ = policy == AppPresenceController::ActivationPolicy::accessory;
    if (!windows_) return;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow* window : windows)
        if (window->isVisible()) apply(window);
}

bool TaskbarPresence::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose || event->type() == QEvent::Hide) {
        if (auto* window = qobject_cast<QWindow*>(watched); window && window->isTopLevel()) {
            // Hiding drops the remembered state, so the next expose sends it again.
            if (event->type() == QEvent::Hide)
                applied_.remove(window->winId());
            else if (window->isExposed())
                apply(window);
        }
    }
    return QObject::eventFilter(watched, event);
}

void TaskbarPresence::apply(QWindow* window) {
    // Menus, tooltips and the like never show in a taskbar anyway.
    if (window->type() != Qt::Window && window->type() != Qt::Dialog) return;
    const WId id = window->winId();
    // The contains() test tells a window never handled from one given false: under the regular
    // policy a new window is still sent its state once.
    if (applied_.value(id, false) == skip_ && applied_.contains(id)) return;
    applied_.insert(id, skip_);
    windows_->setSkipTaskbar(static_cast<std::uint32_t>(id), skip_);
}

}  // namespace vantel
