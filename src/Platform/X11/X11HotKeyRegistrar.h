// Global hot keys on X11: a passive grab of the key with its modifiers on the root
// window, also with Caps Lock and Num Lock (Lock and Mod2) down, so those never stop a
// hot key. A grab another client holds already fails with BadAccess: the hot key is then
// not registered and none of its variants is kept. Presses arrive as KeyPress events on
// the connection; the application feeds them in through the native event filter (or
// handle()), and onPress runs on a later turn of the event loop.
//
// Main thread only, on the connection the events are read from.
#pragma once

#include "Platform/HotKeyRegistering.h"

#include <QAbstractNativeEventFilter>

#include <xcb/xcb.h>

#include <vector>

namespace vantel {

class X11HotKeyRegistrar final : public HotKeyRegistering, public QAbstractNativeEventFilter {
public:
    X11HotKeyRegistrar(xcb_connection_t* connection, xcb_window_t root);
    ~X11HotKeyRegistrar() override;

    bool registerHotKey(std::uint32_t id, std::uint32_t keyCode, std::uint32_t modifiers) override;
    void unregisterAll() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    // Whether the event was the press of a registered hot key (then onPress follows).
    bool handle(const xcb_generic_event_t* event);

private:
    struct Grab {
        std::uint32_t id;
        xcb_keycode_t keyCode;
        std::uint16_t modifiers;
    };
    void ungrab(const Grab& grab);

    xcb_connection_t* connection_;
    xcb_window_t root_;
    std::vector<Grab> grabs_;
};

}  // namespace vantel
