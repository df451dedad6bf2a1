// The Settings window's pages made from the settings services: General (with the
// Keyboard Shortcuts section when the services hand one), Appearance, Writing (when the
// services hand the templates page), Data & Privacy with Backups below it, and Account.
// It sits above every area whose page it holds, so the router below it knows none of them;
// the application adds the pages that need more than the services (Rules, Teams).
//
// Main thread only, as the pages it builds.
#pragma once

#include "Appearance/Settings/SettingsServices.h"
#include "Appearance/Settings/SettingsView.h"

namespace vantel {

class StandardSettingsPages {
public:
    static SettingsView::Pages over(const SettingsServices& services);
};

}  // namespace vantel
