/*
 * Decides which email reminders are due now and when the next one falls, and turns a quick choice
 * into a due day and a reminder time. FollowUpCalendar maps a date and time read in a zone to a
 * real instant, and both nextMonday and FollowUpTiming::make rest on it. ReminderInstant holds the
 * range a time must fit as whole seconds. The current time and the zone come in as arguments and
 * no state is kept, so equal input gives equal results.
 */
#include "Notes/Organizer/FollowUps/FollowUpSchedule.h"

#include "Notes/Organizer/DueDay.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vantel {

namespace ReminderInstant {

std::optional<std::int64_t> seconds(double secondsSince1970) {
    // NaN and infinities must go before the cast below, which is undefined for values the integer
    // can't hold.
    if (!std::isfinite(secondsSince1970)) return std::nullopt;
    // Rounding goes down, not toward zero: 1.9 gives 1, while -0.5 gives -1 and is refused.
    const double whole = std::floor(secondsSince1970);
    if (whole < 0.0 || whole > static_cast<double>(latest)) return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

std::optional<std::int64_t> seconds(FollowUpTime time) {
    // floor, as duration_cast would turn -1 ms into second 0 and let a time before 1970 through.
    const std::int64_t whole = std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count();
    if (whole < 0 || whole > latest) return std::nullopt;
    return whole;
}

std::optional<std::int64_t> seconds(const QDateTime& time) {
    if (!time.isValid()) return std::nullopt;
    return seconds(followUpTimeOf(time));
}

}  // namespace ReminderInstant

namespace FollowUpCalendar {

namespace {
constexpr qint64 dayMs = 86'400'000;

// Round trip: a candidate instant counts only if the zone shows exactly this date and time at it.
bool reads(qint64 utcMs, QDate date, QTime time, const QTimeZone& zone) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(utcMs, zone);
    return local.date() == date && local.time() == time;
}
}  // namespace

// Gives the earliest instant at which the zone's clocks show this date and time or, when they skip
// it, the instant of the jump. Invalid input gives nothing.
std::optional<QDateTime> at(QDate date, QTime time, const QTimeZone& zone) {
    if (!date.isValid() || !time.isValid() || !zone.isValid()) return std::nullopt;
    // The reading is taken as if it were UTC, so that subtracting an offset gives the instant:
    // 09:00 at two hours ahead becomes 07:00 UTC.
    const QDateTime wall(date, time, Qt::UTC);
    if (!wall.isValid()) return std::nullopt;
    const qint64 wallMs = wall.toMSecsSinceEpoch();
    // Every offset that can give this reading is in force within two days of it; Qt's own
    // constructor moves a skipped time on by the gap's length, which is not what we want.
    std::optional<qint64> first;
    for (const qint64 probe : {-2 * dayMs, -dayMs, qint64(0), dayMs, 2 * dayMs}) {
        const qint64 offsetMs =
            qint64(zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(wallMs + probe, Qt::UTC))) * 1000;
        const qint64 candidate = wallMs - offsetMs;
        // When clocks go back a reading occurs twice, and the smaller candidate wins: 02:30 in a
        // change from +2 h to +1 h at 01:00 UTC fits 00:30 and 01:30 UTC, and 00:30 is kept.
        if (reads(candidate, date, time, zone) && (!first || candidate < *first)) first = candidate;
    }
    if (first) return QDateTime::fromMSecsSinceEpoch(*first, zone);
    // A skipped reading: the transition that jumped over it is the first existing time after.
    if (zone.hasTransitions()) {
        const auto transitions =
            zone.transitions(QDateTime::fromMSecsSinceEpoch(wallMs - 2 * dayMs, Qt::UTC),
                             QDateTime::fromMSecsSinceEpoch(wallMs + 2 * dayMs, Qt::UTC));
        for (const QTimeZone::OffsetData& transition : transitions) {
            const qint64 atMs = transition.atUtc.toMSecsSinceEpoch();
            // One millisecond earlier still has the old offset; the transition itself carries the
            // new one.
            const qint64 before = qint64(zone.offsetFromUtc(transition.atUtc.addMSecs(-1))) * 1000;
            const qint64 after = qint64(transition.offsetFromUtc) * 1000;
            // The skipped readings run from the old clock's time at the jump up to, but not
            // including, the new clock's. Going from +1 h to +2 h at 01:00 UTC skips 02:00 to
            // 03:00, so 02:30 gives 01:00 UTC, shown as 03:00.
            if (wallMs >= atMs + before && wallMs < atMs + after)
                return QDateTime::fromMSecsSinceEpoch(atMs, zone);
        }
    }
    return std::nullopt;
}

// Where the clocks skip midnight, the result is the first instant after the gap, so its time of
// day need not be 00:00.
std::optional<QDateTime> startOfDay(FollowUpTime time, const QTimeZone& zone) {
    if (!zone.isValid()) return std::nullopt;
    const QDate day = dateTimeOf(time).toTimeZone(zone).date();
    return at(day, QTime(0, 0), zone);
}

}  // namespace FollowUpCalendar

namespace {

bool idTextBefore(const QUuid& left, const QUuid& right) {
    // Upper-case hexadecimal text orders as the bytes do.
    const QByteArray a = left.toRfc4122();
    const QByteArray b = right.toRfc4122();
    // toRfc4122 always gives 16 bytes, and memcmp compares them as unsigned values.
    return std::memcmp(a.constData(), b.constData(), 16) < 0;
}

bool pending(const FollowUpReminderRecord& record) {
    if (record.status == TrackerStatus::done) return false;
    // A delivery mark counts only if it is not older than the effective time, so a snooze revives
    // a reminder: shown at 10:00 and snoozed until 11:00, it is pending again.
    return !record.deliveredAt || *record.deliveredAt < record.effectiveAt();
}

}  // namespace

// Ids break ties between equal times, so the order doesn't depend on how the records arrive.
bool FollowUpSchedule::scheduledBefore(const FollowUpReminderRecord& left,
                                       const FollowUpReminderRecord& right) {
    const FollowUpTime a = left.effectiveAt();
    const FollowUpTime b = right.effectiveAt();
    if (a != b) return a < b;
    return idTextBefore(left.noteID, right.noteID);
}

FollowUpSchedule::Plan FollowUpSchedule::plan(const std::vector<FollowUpReminderRecord>& records,
                                              FollowUpTime now) {
    Plan result;
    // Points into the caller's records, which stay unchanged during the call; the deliveries get
    // copies.
    std::vector<const FollowUpReminderRecord*> due;
    for (const FollowUpReminderRecord& record : records) {
        if (!pending(record)) continue;
        const FollowUpTime effective = record.effectiveAt();
        // A reminder due exactly now is delivered; nextDueAt takes only strictly later ones.
        if (effective <= now) {
            due.push_back(&record);
        } else if (!result.nextDueAt || effective < *result.nextDueAt) {
            result.nextDueAt = effective;
        }
    }
    if (due.empty()) return result;
    // Records read from the store arrive in this order already; keep the sort cheap then.
    if (!std::is_sorted(due.begin(), due.end(), [](auto* a, auto* b) { return scheduledBefore(*a, *b); }))
        std::stable_sort(due.begin(), due.end(), [](auto* a, auto* b) { return scheduledBefore(*a, *b); });
    // Up to largestSingles due reminders get a delivery each; one more and all of them go into a
    // single summary, in the same order.
    if (due.size() <= largestSingles) {
        for (const FollowUpReminderRecord* record : due)
            result.deliveries.push_back({Delivery::Kind::single, {*record}});
    } else {
        Delivery summary{Delivery::Kind::summary, {}};
        summary.records.reserve(due.size());
        for (const FollowUpReminderRecord* record : due) summary.records.push_back(*record);
        result.deliveries.push_back(std::move(summary));
    }
    return result;
}

std::optional<QDateTime> FollowUpSchedule::nextMonday(FollowUpTime after, const QTimeZone& zone) {
    const auto start = FollowUpCalendar::startOfDay(after, zone);
    if (!start) return std::nullopt;
    // The search starts on the following day, so from a Monday the result is the Monday a week
    // later.
    QDate day = start->toTimeZone(zone).date().addDays(1);
    while (day.isValid() && day.dayOfWeek() != Qt::Monday) day = day.addDays(1);
    return FollowUpCalendar::at(day, QTime(0, 0), zone);
}

std::optional<FollowUpTiming> FollowUpTiming::make(const FollowUpQuickChoice& choice, FollowUpTime now,
                                                   const QTimeZone& zone) {
    const auto today = FollowUpCalendar::startOfDay(now, zone);
    if (!today) return std::nullopt;
    const QDate todayDate = today->toTimeZone(zone).date();
    QDate chosen;
    switch (choice.kind) {
        case FollowUpQuickChoice::Kind::day:
            if (!choice.day.isValid()) return std::nullopt;
            // The choice's instant is read as a calendar day in the zone and its time of day
            // dropped: 23:30 UTC is already the next day at two hours ahead.
            chosen = choice.day.toTimeZone(zone).date();
            break;
        case FollowUpQuickChoice::Kind::tomorrow:
            // Counts calendar days rather than 24-hour spans, so a clock change in between can't
            // shift the day.
            chosen = todayDate.addDays(1);
            break;
        case FollowUpQuickChoice::Kind::inThreeDays:
            chosen = todayDate.addDays(3);
            break;
        case FollowUpQuickChoice::Kind::nextWeek: {
            const auto monday = FollowUpSchedule::nextMonday(now, zone);
            if (!monday) return std::nullopt;
            chosen = monday->toTimeZone(zone).date();
            break;
        }
    }
    const auto start = FollowUpCalendar::at(chosen, QTime(0, 0), zone);
    if (!start) return std::nullopt;
    const auto remindAt = FollowUpCalendar::at(chosen, QTime(9, 0), zone);
    // A day whose 09:00 lies outside the range of ReminderInstant gives no timing at all, not a
    // clamped one.
    if (!remindAt || !ReminderInstant::seconds(*remindAt)) return std::nullopt;
    return FollowUpTiming{DueDay::string(*start, zone), followUpTimeOf(*remindAt)};
}

}  // namespace vantel
