/*
 * Grabs each hot key on the root window once for every Caps Lock and Num Lock combination, and
 * turns matching key presses into onPress calls. Registering clears the lock bits from the
 * modifiers before storing them in grabs_, and handle() clears the same bits from an event's
 * state, so the two compare equal whatever the locks are. The destructor still sends requests, so
 * the connection must outlive this object.
 */
#include "Platform/X11/X11HotKeyRegistrar.h"

#include <QPointer>
#include <QTimer>

#include <cstdlib>

namespace vantel {

namespace {

// Lock (Caps Lock) and Mod2 (Num Lock) change nothing about a hot key.
constexpr std::uint16_t lockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                       XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
constexpr std::uint16_t ignoredMasks = XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2;
constexpr std::uint16_t keyboardMasks = 0xFF;  // shift to Mod5; the pointer buttons are left out

}  // namespace

X11HotKeyRegistrar::X11HotKeyRegistrar(xcb_connection_t* connection, xcb_window_t root)
    : connection_(connection), root_(root) {}

X11HotKeyRegistrar::~X11HotKeyRegistrar() {
    unregisterAll();
}

bool X11HotKeyRegistrar::registerHotKey(std::uint32_t id, std::uint32_t keyCode, std::uint32_t modifiers) {
    // X key codes run from 8 to 255, so the cast to the 8-bit type below loses nothing.
    if (!connection_ || keyCode < 8 || keyCode > 255) return false;
    const auto code = static_cast<xcb_keycode_t>(keyCode);
    // Control with Num Lock, 0x14, becomes 0x04 here; the loop then grabs 0x04, 0x06, 0x14 and
    // 0x16.
    const auto mask = static_cast<std::uint16_t>(modifiers & keyboardMasks & ~ignoredMasks);
    std::vector<xcb_void_cookie_t> cookies;
    for (std::uint16_t lock : lockMasks)
        cookies.push_back(xcb_grab_key_checked(connection_, 0, root_, static_cast<std::uint16_t>(mask | lock),
                                               code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    bool refused = false;
    // The grabs are all sent before the first check waits for the server. A refusal does not end
    // the loop, because each cookie may bring its own error to free.
    for (xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
            refused = true;  // BadAccess: another client holds it
            std::free(error);
        }
    }
    const Grab grab{id, code, mask};
    if (refused) {
        // Variants that did succeed must go too, or the key would stay grabbed with no entry in
        // grabs_ to match it.
        ungrab(grab);
        return false;
    }
    grabs_.push_back(grab);
    return true;
}

void X11HotKeyRegistrar::unregisterAll() {
    for (const Grab& grab : grabs_) ungrab(grab);
    grabs_.clear();
    if (connection_) xcb_flush(connection_);
}

void X11HotKeyRegistrar::ungrab(const Grab& grab) {
    // Ungrabbing a variant that another client holds leaves that client's grab alone.
    for (std::uint16_t lock : lockMasks)
        xcb_ungrab_key(connection_, grab.keyCode, root_, static_cast<std::uint16_t>(grab.modifiers | lock));
}

bool X11HotKeyRegistrar::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !message) return false;
    return handle(static_cast<const xcb_generic_event_t*>(message));
}

bool X11HotKeyRegistrar::handle(const xcb_generic_event_t* event) {
    if (!event || (event->response_type & 0x7F) != XCB_KEY_PRESS) return false;
    const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
    if (press->event != root_) return false;
    const auto state = static_cast<std::uint16_t>(press->state & keyboardMasks & ~ignoredMasks);
    for (const Grab& grab : grabs_) {
        if (grab.keyCode != press->detail || grab.modifiers != state) continue;
        // The timer's lambda holds this id and a copy of onPress, not the grab or the registrar,
        // so it still works if either is gone by then.
        const std::uint32_t id = grab.id;
        // Not from inside the event filter: the action may open windows.
        QTimer::singleShot(0, [press = onPress, id] {
            if (press) press(id);
        });
        return true;
    }
    return false;
}

}  // namespace vantel
