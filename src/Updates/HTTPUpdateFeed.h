// The release feed over HTTPS: one GET with a 15-second idle time-out, exactly status
// 200, a body of at most 262,144 bytes (cut off while it streams), read strictly.
// Every failure gives nothing. Calls keep no state and may overlap.
#pragma once

#include "Updates/UpdateFetching.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace vantel {

class HTTPUpdateFeed final : public UpdateFetching {
public:
    static constexpr qsizetype maximumBody = 262'144;

    // `caFile`: a certificate authority to trust instead of the system's (tests only).
    explicit HTTPUpdateFeed(QUrl url, std::optional<QString> caFile = std::nullopt)
        : url_(std::move(url)), caFile_(std::move(caFile)) {}

    QCoro::Task<std::optional<std::vector<ReleaseInfo>>> releases() override;
    // The same on the calling thread.
    std::optional<std::vector<ReleaseInfo>> releasesNow() const;

    const QUrl& url() const { return url_; }

private:
    QUrl url_;
    std::optional<QString> caFile_;
};

}  // namespace vantel
