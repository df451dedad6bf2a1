/*
 * Picks the way global keys are registered in the current session and returns it behind the common
 * interface. On X11 it checks the application, its connection and its screen in turn, and wraps
 * the X11 registrar together with its event filter. In other sessions it tries the portal, and
 * wherever a step fails the caller gets an UnavailableHotKeyRegistrar, not null.
 */
#include "App/Automation/HotKeys/SessionHotKeys.h"

#include "App/Automation/HotKeys/PortalShortcuts.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11HotKeyRegistrar.h"

#include <QGuiApplication>

namespace vantel {

namespace {

// Removes its native event filter before the registrar goes.
class FilteredRegistrar final : public HotKeyRegistering {
public:
    explicit FilteredRegistrar(std::unique_ptr<X11HotKeyRegistrar> inner) : inner_(std::move(inner)) {
        inner_->onPress = [this](std::uint32_t id) {
            // onPress is read at the time of the press, so the owner may set or empty it after
            // construction.
            if (onPress) onPress(id);
        };
        QCoreApplication::instance()->installNativeEventFilter(inner_.get());
    }
    ~FilteredRegistrar() override {
        // The application object may already be gone at shutdown, and then there is no filter to
        // remove.
        if (QCoreApplication* application = QCoreApplication::instance())
            application->removeNativeEventFilter(inner_.get());
    }
    bool registerHotKey(std::uint32_t id, std::uint32_t keyCode, std::uint32_t modifiers) override {
        return inner_->registerHotKey(id, keyCode, modifiers);
    }
    void unregisterAll() override { inner_->unregisterAll(); }

private:
    std::unique_ptr<X11HotKeyRegistrar> inner_;
};

}  // namespace

std::unique_ptr<HotKeyRegistering> SessionHotKeys::registrar() {
    // The cast also gives null for a plain QCoreApplication, which has no window system
    // connection.
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application) return std::make_unique<UnavailableHotKeyRegistrar>();
    // Key grabs reach us whichever program is in front only on X11; elsewhere the
    // desktop's portal may register the keys.
    if (!X11Connection::sessionIsX11()) {
        if (PortalShortcuts::offered(QDBusConnection::sessionBus()))
            return std::make_unique<PortalShortcuts>(QDBusConnection::sessionBus(),
                                                     PortalShortcuts::standardMemoryFile());
        return std::make_unique<UnavailableHotKeyRegistrar>();
    }
    auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    // The interface is null when Qt runs on another platform plugin, even inside an X11 session.
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return std::make_unique<UnavailableHotKeyRegistrar>();
    // The iterator starts at the connection's first screen, whose root window is handed to the
    // registrar.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen) return std::make_unique<UnavailableHotKeyRegistrar>();
    return std::make_unique<FilteredRegistrar>(
        std::make_unique<X11HotKeyRegistrar>(connection, screen->root));
}

}  // namespace vantel
