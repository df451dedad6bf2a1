// One top-level window as the window manager lists it.
#pragma once

#include <QRect>

#include <cstdint>
#include <optional>

namespace vantel {

struct X11ClientWindow {
    std::uint32_t id = 0;
    std::optional<qint64> pid;  // _NET_WM_PID, when the client set it
    QRect frame;                // root coordinates, decorations included
    bool normal = true;         // an ordinary application window (not a dock, menu, dialog...)
    bool viewable = true;       // mapped and not hidden (minimised or on another desktop)
    bool fullScreen = false;
    bool operator==(const X11ClientWindow&) const = default;
};

}  // namespace vantel
