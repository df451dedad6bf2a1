// The team server's base address and the "--teams-status" answer. The production
// address is a build setting and the default; the setting under `settingKey` (a managed
// value wins, as for every default) names another server, a staging or local one.
#pragma once

#include "Platform/Defaults.h"

#include <QString>
#include <QUrl>

namespace vantel {

namespace TeamsHost {

inline constexpr const char* settingKey = "tobrenz.teams.baseURL";

const QUrl& production();
// The address in use: the setting when it holds text, else production. A setting the
// client may not send a token to (anything but https, or http to this computer) is still
// the one in use: TeamsClient then fails every request unsent, rather than falling back
// to a server the person did not choose.
QUrl url(const Defaults& defaults);
// "production" when the address in use is the production address, else "staging".
QString status(const QUrl& inUse, const QUrl& productionURL = production());

}  // namespace TeamsHost

}  // namespace vantel
