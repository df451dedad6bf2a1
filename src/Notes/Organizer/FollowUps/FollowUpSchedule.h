// The quick choices of a reminder, the due day and time they turn into, and the schedule
// that decides which reminders are shown now and when the next falls due. Pure: callers
// pass the records, the time and the user's time zone (days are Gregorian).
#pragma once

#include "Notes/Organizer/FollowUps/FollowUpRecords.h"

#include <QDate>
#include <QTime>
#include <QTimeZone>

#include <vector>

namespace vantel {

struct FollowUpQuickChoice {
    enum class Kind { day, tomorrow, inThreeDays, nextWeek };
    Kind kind = Kind::tomorrow;
    QDateTime day;  // for Kind::day; only its calendar day counts

    static FollowUpQuickChoice onDay(const QDateTime& day) { return {Kind::day, day}; }
    static FollowUpQuickChoice tomorrow() { return {Kind::tomorrow, {}}; }
    static FollowUpQuickChoice inThreeDays() { return {Kind::inThreeDays, {}}; }
    static FollowUpQuickChoice nextWeek() { return {Kind::nextWeek, {}}; }

    bool operator==(const FollowUpQuickChoice& other) const {
        return kind == other.kind && (kind != Kind::day || day == other.day);
    }
};

struct FollowUpTiming {
    QString dueOn;          // DueDay text
    FollowUpTime remindAt;  // 09:00 of that day

    // Nothing when the zone yields no such day or 09:00 lies outside the reminder range.
    static std::optional<FollowUpTiming> make(const FollowUpQuickChoice& choice, FollowUpTime now,
                                              const QTimeZone& zone);
    bool operator==(const FollowUpTiming&) const = default;
};

namespace FollowUpCalendar {
// The first instant whose wall clock in `zone` reads `time` on `date`: a repeated hour
// gives its first reading, a skipped one the first existing time after the gap.
std::optional<QDateTime> at(QDate date, QTime time, const QTimeZone& zone);
std::optional<QDateTime> startOfDay(FollowUpTime time, const QTimeZone& zone);
}  // namespace FollowUpCalendar

class FollowUpSchedule {
public:
    struct Delivery {
        enum class Kind { single, summary };
        Kind kind = Kind::single;
        std::vector<FollowUpReminderRecord> records;  // one for single

        bool operator==(const Delivery&) const = default;
    };
    struct Plan {
        std::vector<Delivery> deliveries;
        std::optional<FollowUpTime> nextDueAt;
        bool operator==(const Plan&) const = default;
    };

    // Up to this many due reminders are shown one by one; more become one summary.
    static constexpr std::size_t largestSingles = 3;

    static Plan plan(const std::vector<FollowUpReminderRecord>& records, FollowUpTime now);
    // Midnight of the first Monday after the day of `after`; from a Monday, a week later.
    static std::optional<QDateTime> nextMonday(FollowUpTime after, const QTimeZone& zone);
    // Equal effective times order by the id's upper-case text.
    static bool scheduledBefore(const FollowUpReminderRecord& left, const FollowUpReminderRecord& right);
};

}  // namespace vantel
