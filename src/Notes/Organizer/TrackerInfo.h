// One tracker: the built-in job-application tracker or one of the user's own.
#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace vantel {

struct TrackerInfo {
    QUuid id;
    QString name;
    bool isInternships = false;
    std::optional<QString> teamID;  // set while shared with a team

    bool operator==(const TrackerInfo&) const = default;

    // The fixed id of the built-in tracker, also the default of applications.tracker_id.
    static const QUuid& internshipsID();
};

}  // namespace vantel
