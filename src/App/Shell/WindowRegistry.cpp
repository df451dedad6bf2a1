/*
 * Holds the current note window and repairs its frame when a new window object is registered.
 * Registration stores the window, applies its look and, for an object not seen last time, passes
 * its frame and the screen list to WindowGeometry::corrected. Both stored objects are QPointers,
 * so their destruction resets the registry by itself.
 */
#include "App/Shell/WindowRegistry.h"

#include "App/Shell/WindowGeometry.h"

#include <QGuiApplication>
#include <QScreen>

namespace vantel {

WindowRegistry& WindowRegistry::shared() {
    static WindowRegistry registry;
    return registry;
}

WindowRegistry::WindowRegistry(ScreenFrames screens) : screens_(std::move(screens)) {}

void WindowRegistry::registerWindow(Window& window, QObject& object) {
    object_ = &object;
    window_ = &window;
    window.applyLook();
    // A freed window object leaves repaired_ empty, so a new one is always checked,
    // even at the same address.
    if (repaired_ == &object) return;
    repaired_ = &object;
    if (const std::optional<QRectF> frame =
            WindowGeometry::corrected(window.frame(), screens_(), minimumSize))
        window.setFrame(*frame);
}

WindowRegistry::Window* WindowRegistry::window() const {
    // window_ is not cleared when the window goes; object_ is what tells whether it may still be
    // used. The Window must therefore live as long as its object.
    return object_ ? window_ : nullptr;
}

QList<QRectF> WindowRegistry::systemScreenFrames() {
    QList<QRectF> frames;
    // Without a GUI application there are no screens to ask for. The empty list makes the frame
    // check leave the window alone.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return frames;
    QScreen* primary = QGuiApplication::primaryScreen();
    // The primary goes first because the frame correction falls back to the front of the list.
    if (primary) frames << QRectF(primary->availableGeometry());
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != primary) frames << QRectF(screen->availableGeometry());
    return frames;
}

}  // namespace vantel
