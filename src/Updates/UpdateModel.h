// The update checks: automatically at most once a day while automatic checks are on, and
// on Check Now, never while the user stays offline, it reads the release feed, offers what
// is newer and, on request, downloads the offered release's file into the Downloads folder
// through a hidden partial file, verified by the feed's SHA-256. The file is never run,
// opened or unpacked.
//
// Main thread only; the feed, the transfer, the checksum and the move run on worker
// threads and report back here. One check and one download at a time.
#pragma once

#include "Updates/UpdateAlerting.h"
#include "Updates/UpdateDownloading.h"
#include "Updates/UpdateFetching.h"
#include "Updates/UpdateHost.h"
#include "Updates/UpdateState.h"

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace vantel {

class Clock;
class Defaults;

class UpdateModel final : public QObject {
    Q_OBJECT

public:
    static inline const QString automaticKey = QStringLiteral("tobrenz.pref.updates.automatic");
    static inline const QString lastCheckKey = QStringLiteral("tobrenz.pref.updates.lastCheck");
    static inline const QString skippedKey = QStringLiteral("tobrenz.pref.updates.skipped");
    static inline const QString offlineKey = QStringLiteral("tobrenz.pref.app.offline");
    static inline const QString checkNowDisabledKey =
        QStringLiteral("tobrenz.managed.updates.checkNowDisabled");
    static constexpr std::int64_t maximumFileSize = 209'715'200;

    struct Dependencies {
        std::optional<SemanticVersion> current;
        std::optional<UpdateHost> host;  // none: this build has no feed and never checks
        UpdateFetching& feed;
        Defaults& defaults;
        const Clock& clock;
        UpdateAlerting& alerts;
        std::function<void(const QUrl&)> open;  // opens a web page in the browser
        UpdateDownloading& downloader;
        QString folder;  // the Downloads folder
    };

    explicit UpdateModel(Dependencies dependencies, QObject* parent = nullptr);

    QCoro::Task<void> checkIfDue();
    QCoro::Task<void> checkNow();
    QCoro::Task<void> check(bool manual);
    QCoro::Task<void> download(UpdateNotice notice);
    // Whether any of the texts is a version older than `latest`.
    bool needsUpdate(const QStringList& versions) const;

    const UpdateStatus& status() const { return status_; }
    const std::optional<SemanticVersion>& latest() const { return latest_; }
    const UpdateInstall& install() const { return install_; }
    bool automatic() const { return automatic_; }
    void setAutomatic(bool on);
    const std::optional<UpdateHost>& host() const { return host_; }
    Defaults& defaults() const { return defaults_; }

    // Asked each time the update alert is built.
    std::function<bool()> isTeamOwner = [] { return false; };

Q_SIGNALS:
    void changed();

private:
    bool offline() const;
    void setStatus(UpdateStatus status);
    void setInstall(UpdateInstall install);
    void setLatest(std::optional<SemanticVersion> latest);
    bool shows(const UpdateNotice& notice, bool manual) const;
    void openDownloadPage(const QString& version);

    std::optional<SemanticVersion> current_;
    std::optional<UpdateHost> host_;
    UpdateFetching& feed_;
    Defaults& defaults_;
    const Clock& clock_;
    UpdateAlerting& alerts_;
    std::function<void(const QUrl&)> open_;
    UpdateDownloading& downloader_;
    QString folder_;

    UpdateStatus status_;
    std::optional<SemanticVersion> latest_;
    UpdateInstall install_;
    bool automatic_ = true;
};

}  // namespace vantel
