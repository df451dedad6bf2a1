// An activation token asked of the Wayland compositor by the application itself, for a
// window to be brought forward when whoever asked for it handed none (a panel's click on
// the tray: Debian's waybar and Plasma 5.27 give none). The request carries the last
// input serial Qt saw, when there is one, and the surface of the window that has the
// keyboard, so the compositor can tell whether the user was just here. A compositor that
// will not move the keyboard for it marks the window as wanting attention instead (sway
// and KWin do), so the request is never silent. Main thread only.
#pragma once

#include <QString>

#include <optional>

class QWindow;

namespace vantel::WaylandActivation {

// The token, or none where the platform is not Wayland, the compositor has no activation
// protocol or gave no token within a few round trips. `focus`: the window of ours whose
// surface the request names, if any.
std::optional<QString> requestToken(QWindow* focus);

}  // namespace vantel::WaylandActivation
