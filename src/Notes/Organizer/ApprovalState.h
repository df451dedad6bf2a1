// The approval state of one tracker item, from its seven approval columns.
// Account ids are team account ids: opaque, case-sensitive text.
#pragma once

#include "Notes/Organizer/ApprovalDecision.h"
#include "Notes/Organizer/StageRef.h"
#include "Support/Clock.h"

#include <QString>

#include <optional>

namespace vantel {

struct ApprovalState {
    std::optional<StageRef> pendingStage;      // pending_stage
    std::optional<QString> requestedBy;        // pending_by
    std::optional<ApprovalDecision> decision;  // decision
    std::optional<QString> decidedBy;          // decided_by
    std::optional<Clock::WallTime> decidedAt;  // decided_at
    std::optional<QString> note;               // decision_note
    std::optional<StageRef> decisionStage;     // decision_stage

    bool operator==(const ApprovalState&) const = default;
};

}  // namespace vantel
