// The global hot keys this desktop session allows: X11 key grabs on the application's
// own X connection (its presses come in through the native event filter), else the
// portal's GlobalShortcuts where the desktop offers them, else none.
#pragma once

#include "Platform/HotKeyRegistering.h"

#include <memory>

namespace vantel {

class SessionHotKeys {
public:
    // Needs the application object; on Wayland without the portal's shortcuts, or when Qt
    // does not run on X11, every registration fails and isAvailable() is false.
    static std::unique_ptr<HotKeyRegistering> registrar();
};

}  // namespace vantel
