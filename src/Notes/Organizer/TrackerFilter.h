// Which entries the status board shows.
#pragma once

#include "Notes/Organizer/TrackerStatus.h"

#include <QUuid>

#include <optional>
#include <set>

namespace vantel {

struct TrackerFilter {
    std::optional<QUuid> tagID;
    std::optional<QUuid> chainID;
    std::set<TrackerStatus> statuses;

    bool operator==(const TrackerFilter&) const = default;
};

}  // namespace vantel
