#include "App/Launch/TeamsHost.h"

namespace vantel {

const QUrl& TeamsHost::production() {
    static const QUrl address(QStringLiteral(VANTEL_TEAMS_PRODUCTION_URL), QUrl::StrictMode);
    return address;
}

QUrl TeamsHost::url(const Defaults& defaults) {
    const std::optional<QString> stored = defaults.string(QString::fromLatin1(settingKey));
    if (!stored) return production();
    // Team traffic carries sign-in tokens: a plain-http or malformed address is not used.
    const QUrl address(stored->trimmed(), QUrl::StrictMode);
    if (!address.isValid() || address.scheme() != QLatin1String("https") || address.host().isEmpty())
        return production();
    return address;
}

QString TeamsHost::status(const QUrl& inUse, const QUrl& productionURL) {
    return inUse == productionURL ? QStringLiteral("production") : QStringLiteral("staging");
}

}  // namespace vantel
