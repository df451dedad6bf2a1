// The XDG activation token a launch carries. On Wayland a window comes to the front only
// when it shows the compositor a token the compositor gave out, usually to whoever
// started the program (a desktop launch, a terminal) as $XDG_ACTIVATION_TOKEN. A later
// `vantel` or verb hands its token to the running copy, which holds it for the next
// window it brings forward (Qt's Wayland platform reads and clears the variable then).
// Main thread only.
#pragma once

#include <QString>

#include <optional>

namespace vantel::ActivationToken {

// The token this process was started with, if any.
std::optional<QString> ofLaunch();
// Printable ASCII without spaces, at most 256 characters: what compositors give out.
bool isPlausible(const QString& token);
// Keeps the token for the next window brought forward; an implausible one is dropped.
void hold(const QString& token);

}  // namespace vantel::ActivationToken
