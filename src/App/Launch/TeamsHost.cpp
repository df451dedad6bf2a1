/*
 * Chooses the team server's address from the stored setting or the build's production address, and
 * names which is in use.
 */
#include "App/Launch/TeamsHost.h"

namespace vantel {

const QUrl& TeamsHost::production() {
    static const QUrl address(QStringLiteral(VANTEL_TEAMS_PRODUCTION_URL), QUrl::StrictMode);
    return address;
}

QUrl TeamsHost::url(const Defaults& defaults) {
    const std::optional<QString> stored = defaults.string(QString::fromLatin1(settingKey));
    if (!stored || stored->trimmed().isEmpty()) return production();
    // Malformed text gives an invalid address, not production, so status() answers "staging".
    return QUrl(stored->trimmed(), QUrl::StrictMode);
}

QString TeamsHost::status(const QUrl& inUse, const QUrl& productionURL) {
    return inUse == productionURL ? QStringLiteral("production") : QStringLiteral("staging");
}

}  // namespace vantel
