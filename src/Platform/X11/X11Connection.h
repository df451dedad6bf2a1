// One connection to an X server, with the atoms and property reads that the EWMH
// readers share. Use one object from one thread at a time; X11ActiveWindow wraps one
// in a lock for callers on any thread.
#pragma once

#include <QByteArray>
#include <QHash>

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vantel {

class X11Connection {
public:
    // The session's display ($DISPLAY), Xwayland's in a Wayland session too, where it
    // shows the programs that run on X11; none without a display or when the server
    // cannot be reached.
    static std::unique_ptr<X11Connection> forSession();
    // A named display such as ":5"; none when it cannot be reached.
    static std::unique_ptr<X11Connection> connect(const QByteArray& display);
    // Whether this is an X11 desktop session (not Wayland, a display named): only there does
    // a key grabbed on the display reach us whichever program is in front.
    static bool sessionIsX11();

    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    xcb_connection_t* raw() const { return connection_; }
    xcb_window_t root() const { return root_; }
    bool hasError() const { return xcb_connection_has_error(connection_) != 0; }
    void flush() { xcb_flush(connection_); }

    // The atom of a name, interned once; XCB_ATOM_NONE when the server refuses.
    xcb_atom_t atom(const char* name);
    // The 32-bit values of a window property of that type; empty when it is absent.
    std::vector<std::uint32_t> cardinals(xcb_window_t window, const char* property, xcb_atom_t type,
                                         std::uint32_t maxValues = 1024);
    std::optional<std::uint32_t> cardinal(xcb_window_t window, const char* property, xcb_atom_t type);
    // Whether the window manager lists the atom in _NET_SUPPORTED.
    bool supports(const char* name);
    // Sends a 32-bit client message about `window` to the root window, as EWMH asks.
    void sendToRoot(xcb_window_t window, const char* type, const std::uint32_t (&data)[5]);

private:
    explicit X11Connection(xcb_connection_t* connection);

    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    QHash<QByteArray, xcb_atom_t> atoms_;
    std::vector<std::uint32_t> supported_;  // read once: window managers rarely change it
};

}  // namespace vantel
