/*
 * Chooses the team server's base URL, a non-blank default before the built-in one, and tells
 * whether a given base meets the rules for use.
 */
#include "Teams/TeamsHost.h"

#include "Platform/Defaults.h"

#ifndef VANTEL_TEAMS_PRODUCTION_URL
#define VANTEL_TEAMS_PRODUCTION_URL "https://teams.vantel.app"
#endif

namespace vantel {

QUrl TeamsHost::production() {
    static const QUrl url(QStringLiteral(VANTEL_TEAMS_PRODUCTION_URL));
    return url;
}

QUrl TeamsHost::url(const Defaults& defaults) {
    // A value of spaces alone counts as unset and gives production; StrictMode turns a malformed
    // value into an invalid URL instead of a repaired one.
    if (const auto set = defaults.string(baseUrlKey()); set && !set->trimmed().isEmpty())
        return QUrl(set->trimmed(), QUrl::StrictMode);
    return production();
}

QString TeamsHost::status(const Defaults& defaults) {
    return url(defaults) == production() ? QStringLiteral("production") : QStringLiteral("staging");
}

bool TeamsHost::isAllowedBase(const QUrl& base) {
    if (!base.isValid() || base.host().isEmpty() || !base.userInfo().isEmpty() || base.hasQuery() ||
        base.hasFragment())
        return false;
    const QString scheme = base.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    if (scheme != QLatin1String("http")) return false;
    const QString host = base.host().toLower();
    // host() returns an IPv6 literal without its brackets, so [::1] matches here.
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("::1") || host == QLatin1String("localhost");
}

}  // namespace vantel
