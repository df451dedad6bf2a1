// Items to add to a tracker by company and role (CSV import and items added by hand).
#pragma once

#include "Notes/Chains/StageRef.h"
#include "Support/Clock.h"

#include <QString>

#include <optional>

namespace vantel {

struct TrackerImport {
    struct Row {
        QString company;
        QString role;                   // empty: the fallback role
        std::optional<StageRef> stage;  // absent: the tracker's start stage
        std::optional<Clock::WallTime> deadline;

        bool operator==(const Row&) const = default;
    };
};

}  // namespace vantel
