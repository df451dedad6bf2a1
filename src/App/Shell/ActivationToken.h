// The XDG activation token a launch carries. On Wayland a window comes to the front only
// when it shows the compositor a token the compositor gave out, usually to whoever
// started the program (a desktop launch, a terminal) as $XDG_ACTIVATION_TOKEN. A later
// `vantel` or verb hands its token to the running copy, which holds it for the next
// window it brings forward (Qt's Wayland platform reads and clears the variable then).
// GTK 3 launch contexts and GNOME Shell's launcher hand the token on as
// $DESKTOP_STARTUP_ID only, which on Wayland is taken when $XDG_ACTIVATION_TOKEN is
// absent. Main thread only.
#pragma once

#include <QString>

#include <optional>

namespace vantel::ActivationToken {

// The token this process was started with, if any.
std::optional<QString> ofLaunch();
// Whether Qt runs on a Wayland compositor here, by the environment.
bool onWayland();
// Moves a token given as $DESKTOP_STARTUP_ID to where Qt's Wayland platform reads it,
// before the first window is shown.
void adoptLaunchToken();
// Printable ASCII without spaces, at most 256 characters: what compositors give out.
bool isPlausible(const QString& token);
// Keeps the token for the next window brought forward; an implausible one is dropped.
void hold(const QString& token);

}  // namespace vantel::ActivationToken
