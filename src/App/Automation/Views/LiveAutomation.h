// The automation service of the running application on the session bus, over the
// shared environment: its alerts and the "Save Job to Applications" dialog are message
// boxes of this application, and the Services read the primary selection, else the
// clipboard. Not started in demo mode.
#pragma once

#include "App/Automation/AutomationService.h"

#include <QString>

#include <memory>
#include <optional>

class QDialog;

namespace vantel {

class AppEnvironment;

class LiveAutomation {
public:
    // The exported object, or none when the session bus or the name is not available.
    static std::unique_ptr<AutomationHost> start(AppEnvironment& environment);
    static AutomationService::Hooks hooks(AppEnvironment& environment);
    // The "Save Job to Applications" dialog the hooks ask with, not yet shown.
    static std::unique_ptr<QDialog> jobDialog(const std::optional<QString>& link);
    // What to tell the user when a wl-paste that ended with this status and error output
    // could not read the selection at all (a compositor without the clipboard protocols
    // it needs); none when it ran and found nothing selected.
    static std::optional<QString> pasteFailure(bool crashed, int exitCode, const QByteArray& standardError);
};

}  // namespace vantel
