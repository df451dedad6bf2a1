// The team server's base address and the "--teams-status" answer. The production
// address is a build setting and the default; the setting under `settingKey` replaces
// it (a staging server, say) when it holds an absolute https address.
#pragma once

#include "Platform/Defaults.h"

#include <QString>
#include <QUrl>

namespace vantel {

namespace TeamsHost {

inline constexpr const char* settingKey = "tobrenz.pref.teams.host";

const QUrl& production();
// The address in use: the setting when it is an absolute https address, else production.
QUrl url(const Defaults& defaults);
// "production" when the address in use is the production address, else "staging".
QString status(const QUrl& inUse, const QUrl& productionURL = production());

}  // namespace TeamsHost

}  // namespace vantel
