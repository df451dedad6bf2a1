// Reading and placing top-level windows through the window manager's EWMH hints:
// _NET_CLIENT_LIST, _NET_WM_PID, _NET_FRAME_EXTENTS, _NET_WM_STATE, _NET_ACTIVE_WINDOW,
// _NET_WORKAREA, and _NET_MOVERESIZE_WINDOW / _NET_RESTACK_WINDOW to move and stack.
// Frames are in root coordinates (y downwards) and include the decorations, so they
// compare directly with what the user sees. Same thread rules as X11Connection.
#pragma once

#include "Platform/X11/X11ClientWindow.h"
#include "Platform/X11/X11Connection.h"

#include <QRect>
#include <QSize>

#include <optional>
#include <vector>

namespace vantel {

class EwmhWindows {
public:
    explicit EwmhWindows(X11Connection& connection) : x_(connection) {}

    // The managed windows of one process, in the manager's order (oldest first). Asks for every
    // window's process at once, then reads only that process's windows in full.
    std::vector<X11ClientWindow> clients(qint64 pid);
    std::optional<X11ClientWindow> client(std::uint32_t window);
    std::optional<std::uint32_t> activeWindow();
    std::optional<qint64> activeProcessID();
    std::optional<qint64> processID(std::uint32_t window);

    // The root window's size and the area not taken by panels (the whole root without
    // a _NET_WORKAREA).
    QRect rootGeometry();
    QRect workArea();

    // The smallest frame the client accepts: its WM_NORMAL_HINTS minimum plus its
    // decorations; an empty size without hints.
    QSize minimumFrameSize(std::uint32_t window);
    // Asks the manager to put the window's frame at `frame`.
    void setFrame(std::uint32_t window, const QRect& frame);
    // Asks the manager to stack the window directly above `sibling`, unless it is above it
    // already or the manager no longer lists `sibling` (a window that has just closed).
    void raiseAbove(std::uint32_t window, std::uint32_t sibling);
    // Asks the manager to leave a mapped window out of the taskbar (or to list it again).
    void setSkipTaskbar(std::uint32_t window, bool skip);

    X11Connection& connection() { return x_; }

private:
    struct Extents {
        int left = 0, right = 0, top = 0, bottom = 0;
    };
    Extents extents(std::uint32_t window);

    X11Connection& x_;
};

}  // namespace vantel
