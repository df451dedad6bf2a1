// The team server's base address and the "--teams-status" answer. The production
// address is a build setting; every client uses it.
#pragma once

#include <QString>
#include <QUrl>

namespace vantel {

namespace TeamsHost {

const QUrl& production();
const QUrl& url();
// "production" when the address in use is the production address, else "staging".
QString status(const QUrl& inUse = url(), const QUrl& productionURL = production());

}  // namespace TeamsHost

}  // namespace vantel
