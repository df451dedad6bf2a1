/*
 * Builds, for each application, the list of nodes it passed through in the stage-flow chart.
 * flowPaths drops items that takesFlowPath refuses and fetches the emails of the rest; one
 * flowPath overload reduces those emails to their stages, the other walks the stages in the order
 * given and then fits in the item's current stage. No state is kept between calls.
 */
#include "Notes/Organizer/FlowNode.h"

#include <algorithm>

namespace vantel {

namespace {

// False for a no-reply node and for a stage that isn't built in, since neither has a rank to
// compare.
bool isBuiltinAfter(const FlowNode& node, ApplicationStage stage) {
    if (!node.stage) return false;
    const ApplicationStage* builtin = node.stage->builtinStage();
    return builtin && *builtin > stage;
}

bool contains(const FlowPath& path, const StageRef& stage) {
    return std::find(path.begin(), path.end(), FlowNode::of(stage)) != path.end();
}

}  // namespace

FlowPath flowPath(const ApplicationSummary& item, const std::vector<ApplicationEmail>& emails,
                  Clock::WallTime now) {
    std::vector<ApplicationStage> stages;
    for (const ApplicationEmail& email : emails)
        if (email.stage) stages.push_back(*email.stage);
    return flowPath(item, stages, now);
}

FlowPath flowPath(const ApplicationSummary& item, const std::vector<ApplicationStage>& stages,
                  Clock::WallTime now) {
    const FlowNode rejected = FlowNode::of(ApplicationStage::rejected);
    FlowPath path{FlowNode::of(ApplicationStage::applied)};
    for (const ApplicationStage read : stages) {
        // A rejection closes the path to later emails: whatever they read as is passed over.
        if (path.back() == rejected) continue;
        const StageRef stage = StageRef::builtin(read);
        if (contains(path, stage)) continue;
        // Compared with the last node kept, not with the previous email, so a stage ranked below
        // one already reached is dropped.
        const bool forward = path.back().stage && path.back().stage->builtinStage() &&
                             *path.back().stage->builtinStage() < read;
        if (read == ApplicationStage::rejected || forward) path.push_back(FlowNode::of(stage));
    }
    if (!contains(path, item.stage)) {
        if (const ApplicationStage* current = item.stage.builtinStage()) {
            if (*current != ApplicationStage::rejected)
                while (path.size() >= 2 && isBuiltinAfter(path.back(), *current)) path.pop_back();
            path.push_back(FlowNode::of(item.stage));
        } else if (path.back() != rejected) {
            path.push_back(FlowNode::of(item.stage));
        }
    }
    if (item.isNoReply(now)) path.push_back(FlowNode::noReply());
    return path;
}

std::vector<FlowPath> flowPaths(const std::vector<ApplicationSummary>& items,
                                const std::function<std::vector<ApplicationEmail>(const QUuid&)>& emailsOf,
                                Clock::WallTime now, const std::optional<JobKind>& kind) {
    std::vector<FlowPath> paths;
    // The filter runs first, so emailsOf is called only for items that yield a path.
    for (const ApplicationSummary& item : items)
        if (takesFlowPath(item, kind)) paths.push_back(flowPath(item, emailsOf(item.id), now));
    return paths;
}

bool takesFlowPath(const ApplicationSummary& item, const std::optional<JobKind>& kind) {
    if (item.stage == StageRef::builtin(ApplicationStage::saved)) return false;
    return !kind || jobKind(item.role) == kind;
}

}  // namespace vantel
