/*
 * Settles which feed address the update checks use and derives the site's other addresses from it.
 * configured tries the setting first and then the build's host, both through fromFeed, so a result
 * holds a valid absolute https address.
 */
#include "Updates/UpdateHost.h"

#include "Platform/Defaults.h"
#include "Support/SemanticVersion.h"
#include "Updates/UpdateDownload.h"

#include <QHostAddress>

namespace vantel {

std::optional<UpdateHost> UpdateHost::fromFeed(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.scheme() != QStringLiteral("https") || url.host().isEmpty())
        return std::nullopt;
    return UpdateHost(url);
}

QString UpdateHost::buildHost() {
    return QStringLiteral(VANTEL_UPDATE_HOST);
}

std::optional<UpdateHost> UpdateHost::configured(const Defaults& defaults) {
    return configured(defaults, buildHost());
}

std::optional<UpdateHost> UpdateHost::configured(const Defaults& defaults, const QString& buildHost) {
    // A setting that fromFeed refuses does not end the search; the build's host is tried next.
    if (const auto setting = defaults.string(feedKey))
        if (auto host = fromFeed(*setting)) return host;
    if (buildHost.isEmpty()) return std::nullopt;
    return fromFeed(QStringLiteral("https://") + buildHost + QStringLiteral("/releases.json"));
}

std::optional<QString> UpdateHost::trustedTestAuthority(const std::optional<QString>& authority) const {
    if (!authority || authority->isEmpty()) return std::nullopt;
    const QHostAddress address(feed_.host());
    if (address.isNull() || !address.isLoopback()) return std::nullopt;
    return authority;
}

// Built from an empty QUrl, so the feed's query, fragment and user info are not carried over. A
// feed without a port gives -1, which leaves the port unset here too.
QUrl UpdateHost::siteAddress(const QString& path) const {
    QUrl url;
    url.setScheme(feed_.scheme());
    url.setHost(feed_.host());
    url.setPort(feed_.port());
    url.setPath(path);
    return url;
}

QUrl UpdateHost::downloadPage(const QString& version) const {
    QUrl url = siteAddress(QStringLiteral("/download/"));
    url.setFragment(QStringLiteral("v") + version);
    return url;
}

QUrl UpdateHost::file(const SemanticVersion& version) const {
    return siteAddress(QStringLiteral("/download/") + UpdateDownload::fileName(version));
}

}  // namespace vantel
