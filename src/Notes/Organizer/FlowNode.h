// A node of the stage-flow chart: a stage, or no reply.
#pragma once

#include "Notes/Organizer/ApplicationEmail.h"
#include "Notes/Organizer/ApplicationSummary.h"
#include "Notes/Organizer/JobKind.h"
#include "Notes/Organizer/StageRef.h"

#include <functional>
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

// The stages an item went through: applied, then each stage read from its emails (in
// mail order) that moves forward or rejects, then its current stage (dropping later
// built-in stages it was moved back from), and no reply after 30 quiet days at applied.
FlowPath flowPath(const ApplicationSummary& item, const std::vector<ApplicationEmail>& emails,
                  Clock::WallTime now);
// The same from the stages read from its emails alone, in mail order.
FlowPath flowPath(const ApplicationSummary& item, const std::vector<ApplicationStage>& stages,
                  Clock::WallTime now);
// Whether an item has a path: not at saved and, with a kind, of that kind by its role.
bool takesFlowPath(const ApplicationSummary& item, const std::optional<JobKind>& kind);
// One path per item in list order, leaving out the items that take none.
std::vector<FlowPath> flowPaths(const std::vector<ApplicationSummary>& items,
                                const std::function<std::vector<ApplicationEmail>(const QUuid&)>& emailsOf,
                                Clock::WallTime now, const std::optional<JobKind>& kind);

}  // namespace vantel
