#include "App/Launch/TeamsHost.h"

namespace vantel {

const QUrl& TeamsHost::production() {
    static const QUrl address(QStringLiteral(VANTEL_TEAMS_PRODUCTION_URL), QUrl::StrictMode);
    return address;
}

const QUrl& TeamsHost::url() {
    return production();
}

QString TeamsHost::status(const QUrl& inUse, const QUrl& productionURL) {
    return inUse == productionURL ? QStringLiteral("production") : QStringLiteral("staging");
}

}  // namespace vantel
