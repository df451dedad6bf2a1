// The update alert and the alert after a download as application-modal message boxes,
// awaited without a nested event loop. The ready alert offers to show the file in the
// file manager; nothing here opens, runs or unpacks it.
#pragma once

#include "Updates/UpdateAlerting.h"

#include <QString>

#include <functional>

namespace vantel {

class SystemUpdateAlerts final : public UpdateAlerting {
public:
    // `host`: the feed's host name, for the failure texts. `reveal`: shows a file selected
    // in the file manager (none: the desktop's FileManager1, else its folder).
    explicit SystemUpdateAlerts(QString host, std::function<void(const QString&)> reveal = {});

    QCoro::Task<UpdateChoice> present(UpdateNotice notice, bool teamOwner) override;
    QCoro::Task<bool> announce(UpdateInstall install, QString version) override;

private:
    QString host_;
    std::function<void(const QString&)> reveal_;
};

}  // namespace vantel
