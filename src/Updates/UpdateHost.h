// Where the update checks go: the release feed, and beside it the download page and the
// release files, on the feed's scheme, host and port. The feed is a setting
// ("tobrenz.updates.feedURL", an absolute https address; a managed value wins); without
// one it is https://<the build's vendor host>/releases.json, and a build made without a
// vendor host has no feed at all, so it never checks.
#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace vantel {

class Defaults;
struct SemanticVersion;

class UpdateHost {
public:
    static inline const QString feedKey = QStringLiteral("tobrenz.updates.feedURL");

    // The feed from the settings or the build, or none when neither gives an https address.
    static std::optional<UpdateHost> configured(const Defaults& defaults);
    // The same with the build's vendor host given (empty: none).
    static std::optional<UpdateHost> configured(const Defaults& defaults, const QString& buildHost);
    // An absolute https address with a host; anything else is none.
    static std::optional<UpdateHost> fromFeed(const QString& address);
    // The host the build was made for ("" when none).
    static QString buildHost();

    QUrl releases() const { return feed_; }
    // "/download/" with the fragment "v" + version.
    QUrl downloadPage(const QString& version) const;
    // "/download/Vantel-<version>.tar.gz".
    QUrl file(const SemanticVersion& version) const;
    // The host name the texts name.
    QString name() const { return feed_.host(); }
    // A test's certificate authority is trusted only for a feed on a loopback address, so a
    // stray setting can never make a certificate of the wider network acceptable.
    std::optional<QString> trustedTestAuthority(const std::optional<QString>& authority) const;

    friend bool operator==(const UpdateHost&, const UpdateHost&) = default;

private:
    explicit UpdateHost(QUrl feed) : feed_(std::move(feed)) {}
    QUrl siteAddress(const QString& path) const;

    QUrl feed_;
};

}  // namespace vantel
