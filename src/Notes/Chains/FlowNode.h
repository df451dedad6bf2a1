// A node of the stage-flow chart: a stage, or no reply.
#pragma once

#include "Notes/Chains/StageRef.h"

#include <optional>
#include <vector>

namespace vantel {

struct FlowNode {
    std::optional<StageRef> stage;  // absent: no reply

    static FlowNode of(const StageRef& stage) { return {stage}; }
    static FlowNode of(ApplicationStage stage) { return {StageRef::builtin(stage)}; }
    static FlowNode noReply() { return {}; }

    bool operator==(const FlowNode&) const = default;
};

using FlowPath = std::vector<FlowNode>;

}  // namespace vantel
