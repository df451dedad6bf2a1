// The setup window's content as the application builds it: a SetupWindowView over a new
// wizard for every opening (so each run starts on the welcome page, with the choices
// read again), the live setup services over the running environment (inert in demo
// mode), and the presence controller told when the window is on screen and when it has
// closed.
//
// Main thread only; the environment outlives every window.
#pragma once

#include "Setup/Wizard/SetupServices.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace vantel {

class AppEnvironment;
class SetupWizard;

class SetupWindowContent {
public:
    struct Hooks {
        // Opens a window by id ("main", "home").
        std::function<void(const QString& id)> show;
    };

    static inline const QString gmailInboxKey = QStringLiteral("tobrenz.mail.gmailInboxURL");
    static inline const QString gmailInboxStandard = QStringLiteral("https://mail.google.com/");

    static SetupServices liveServices(AppEnvironment& environment, Hooks hooks);
    // A first run when no setup version is stored, there are no earlier settings and the
    // notes database is new with this launch.
    static std::unique_ptr<SetupWizard> makeWizard(AppEnvironment& environment, Hooks hooks);
    static std::function<QWidget*()> factory(AppEnvironment& environment, Hooks hooks);
};

}  // namespace vantel
