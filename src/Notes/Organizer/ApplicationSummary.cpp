#include "Notes/Organizer/ApplicationSummary.h"

namespace vantel {

namespace {

constexpr std::chrono::seconds noReplyAfter{2'592'000};

// Elapsed times are taken with checked arithmetic: a mail date near the clock's first
// instant (1677) lies further from now than a difference of clock times can hold.
std::chrono::nanoseconds elapsed(Clock::WallTime from, Clock::WallTime to) {
    std::int64_t span = 0;
    if (__builtin_sub_overflow(to.time_since_epoch().count(), from.time_since_epoch().count(), &span))
        return to > from ? std::chrono::nanoseconds::max() : std::chrono::nanoseconds::min();
    return std::chrono::nanoseconds(span);
}

}  // namespace

bool ApplicationSummary::isNoReply(Clock::WallTime now) const {
    return stage == StageRef::builtin(ApplicationStage::applied) && lastEmailAt &&
           elapsed(*lastEmailAt, now) > noReplyAfter;
}

bool ApplicationSummary::isDone(Clock::WallTime now, const QSet<StageRef>& ends) const {
    return isNoReply(now) || stage == StageRef::builtin(ApplicationStage::offer) ||
           stage == StageRef::builtin(ApplicationStage::rejected) || atDoneStage || ends.contains(stage);
}

std::optional<int> ApplicationSummary::quietDays(Clock::WallTime now, const QSet<StageRef>& ends,
                                                 int after) const {
    // A last email at the first instant of 1970 is a date a mail client gave for none.
    if (archivedAt || isDone(now, ends) || !lastEmailAt || *lastEmailAt == Clock::WallTime{})
        return std::nullopt;
    const auto days =
        std::chrono::duration_cast<std::chrono::seconds>(elapsed(*lastEmailAt, now)).count() / 86'400;
    if (days < after) return std::nullopt;
    return static_cast<int>(days);
}

}  // namespace vantel
