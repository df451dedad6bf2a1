// Email follow-ups as the scheduler sees them: one reminder, the mark that it was shown for
// one time, and the conversion of a time point to the stored whole Unix seconds.
//
// Time points are milliseconds since 1970 (a wider range than the clock's nanoseconds, so
// every storable reminder up to 9999-12-31 can be held).
#pragma once

#include "Notes/Organizer/TrackerStatus.h"
#include "Support/Clock.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <optional>

namespace vantel {

using FollowUpTime = std::chrono::sys_time<std::chrono::milliseconds>;

// The clock's time, rounded down to the millisecond.
inline FollowUpTime followUpTime(Clock::WallTime wall) {
    return std::chrono::floor<std::chrono::milliseconds>(wall);
}
inline FollowUpTime followUpTimeFromSeconds(std::int64_t seconds) {
    return FollowUpTime(std::chrono::seconds(seconds));
}
inline FollowUpTime followUpTimeFromMilliseconds(std::int64_t milliseconds) {
    return FollowUpTime(std::chrono::milliseconds(milliseconds));
}
inline QDateTime dateTimeOf(FollowUpTime time) {
    return QDateTime::fromMSecsSinceEpoch(time.time_since_epoch().count(), Qt::UTC);
}
inline FollowUpTime followUpTimeOf(const QDateTime& time) {
    return followUpTimeFromMilliseconds(time.toMSecsSinceEpoch());
}

struct FollowUpReminderRecord {
    QUuid noteID;
    FollowUpTime remindAt;
    std::optional<FollowUpTime> snoozedUntil;
    std::optional<FollowUpTime> deliveredAt;
    FollowUpTime updatedAt;
    std::optional<TrackerStatus> status;
    std::optional<QString> dueOn;

    // Every scheduling rule compares this, never remindAt alone.
    FollowUpTime effectiveAt() const { return snoozedUntil.value_or(remindAt); }
    bool operator==(const FollowUpReminderRecord&) const = default;
};

struct ReminderDeliveryKey {
    QUuid noteID;
    FollowUpTime effectiveAt;
    bool operator==(const ReminderDeliveryKey&) const = default;
};

inline size_t qHash(const ReminderDeliveryKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.noteID, key.effectiveAt.time_since_epoch().count());
}

namespace ReminderInstant {
inline constexpr std::int64_t latest = 253402300799;  // 9999-12-31 23:59:59 UTC
// Whole seconds rounded down; nothing unless within 0 to latest.
std::optional<std::int64_t> seconds(double secondsSince1970);
std::optional<std::int64_t> seconds(FollowUpTime time);
std::optional<std::int64_t> seconds(const QDateTime& time);
}  // namespace ReminderInstant

// An email's reminder as the store keeps it; schedule.noteID is the same id.
struct EmailReminderRecord {
    QUuid emailID;
    FollowUpReminderRecord schedule;
    bool operator==(const EmailReminderRecord&) const = default;
};

}  // namespace vantel
