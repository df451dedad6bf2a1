// The stage an item is shown at: its stage, or no reply (applied and unheard of for
// more than 30 days).
#pragma once

#include "Notes/Organizer/ApplicationSummary.h"
#include "Notes/Organizer/StageRef.h"

#include <optional>

namespace vantel {

struct DisplayStage {
    std::optional<StageRef> stage;  // absent: no reply

    static DisplayStage noReply() { return {}; }
    static DisplayStage of(const StageRef& stage) { return {stage}; }
    static DisplayStage of(const ApplicationSummary& item, Clock::WallTime now) {
        return item.isNoReply(now) ? noReply() : of(item.stage);
    }

    bool isNoReply() const { return !stage; }
    // No reply and the built-in rejected stage only.
    bool isClosedOut() const { return !stage || *stage == StageRef::builtin(ApplicationStage::rejected); }

    bool operator==(const DisplayStage&) const = default;
};

}  // namespace vantel
