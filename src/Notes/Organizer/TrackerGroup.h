// One column of the status board.
#pragma once

#include "Notes/Organizer/TrackerEntry.h"

#include <QList>

namespace vantel {

struct TrackerGroup {
    TrackerStatus status = TrackerStatus::open;
    QList<TrackerEntry> entries;

    bool operator==(const TrackerGroup&) const = default;
};

}  // namespace vantel
