/*
 * Judges from the stage and the last email whether an application has gone unanswered, is
 * finished, or has merely been quiet for some days.
 */
#include "Notes/Chains/ApplicationSummary.h"

namespace vantel {

namespace {

// 30 days of 86,400 seconds; exactly 30 days is not yet past it.
constexpr std::chrono::seconds noReplyAfter{2'592'000};

}  // namespace

bool ApplicationSummary::isNoReply(Clock::WallTime now) const {
    return stage == StageRef::builtin(ApplicationStage::applied) && lastEmailAt &&
           now - *lastEmailAt > noReplyAfter;
}

bool ApplicationSummary::isDone(Clock::WallTime now, const QSet<StageRef>& ends) const {
    return isNoReply(now) || stage == StageRef::builtin(ApplicationStage::offer) ||
           stage == StageRef::builtin(ApplicationStage::rejected) || atDoneStage || ends.contains(stage);
}

std::optional<int> ApplicationSummary::quietDays(Clock::WallTime now, const QSet<StageRef>& ends,
                                                 int after) const {
    if (archivedAt || isDone(now, ends) || !lastEmailAt) return std::nullopt;
    // Whole days only: 47 hours count as 1.
    const auto days = std::chrono::duration_cast<std::chrono::seconds>(now - *lastEmailAt).count() / 86'400;
    if (days < after) return std::nullopt;
    return static_cast<int>(days);
}

}  // namespace vantel
