/*
 * Builds the Today lists from emails, applications and field dates, all measured against one `now`
 * in one zone. Open emails are offered to reminders, then due, then long waits, and the shared
 * `shown` set keeps an email out of the later lists once an earlier step has claimed it. Pinned
 * emails are copied as they come, whatever the other lists hold. The other lists are sorted with
 * the earliest moment first.
 */
#include "Home/Rules/TodaySummary.h"

#include "Notes/Chains/DueDay.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace vantel {

namespace {

// Seven days of 86,400 seconds each, so a span of time and not calendar days.
constexpr std::chrono::seconds week{604'800};
constexpr int quietAfterDays = 14;

Clock::WallTime wallTime(const QDateTime& moment) {
    return Clock::WallTime(std::chrono::milliseconds(moment.toMSecsSinceEpoch()));
}

QDateTime dateTime(Clock::WallTime moment, const QTimeZone& zone) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, zone);
}

// The sort is stable: rows with equal keys keep the order they came in.
template <typename T, typename Key>
void sortBy(std::vector<T>& rows, Key key) {
    std::stable_sort(rows.begin(), rows.end(), [&](const T& a, const T& b) { return key(a) < key(b); });
}

}  // namespace

TodaySummary TodaySummary::make(const std::vector<ThreadItem>& pinned, const std::vector<ThreadItem>& followed,
                                const std::vector<ApplicationSummary>& applications,
                                const std::vector<ItemFieldDate>& fieldDates, Clock::WallTime now,
                                const QTimeZone& zone) {
    const QDateTime local = dateTime(now, zone);
    const QDate today = local.date();
    // The zone is asked for the day's first moment because a clock change can skip midnight.
    const Clock::WallTime startOfToday = wallTime(today.startOfDay(zone));
    const QDateTime tomorrow = today.addDays(1).startOfDay(zone);
    // Without a valid start of tomorrow the limit becomes `now`, and only reminders already past
    // are listed.
    const Clock::WallTime startOfTomorrow = tomorrow.isValid() ? wallTime(tomorrow) : now;
    const QString todayKey = DueDay::string(local, zone);
    const Clock::WallTime weekLimit = now + week;

    TodaySummary summary;
    summary.pinned = pinned;

    // Pointers into `followed`, which stays unchanged here. Emails marked done are dropped once,
    // so no step below has to test for them.
    std::vector<const ThreadItem*> open;
    open.reserve(followed.size());
    for (const ThreadItem& item : followed)
        if (item.status != TrackerStatus::done) open.push_back(&item);

    QSet<QUuid> shown;
    for (const ThreadItem* item : open) {
        // At 10:00, a reminder for 18:00 today is listed already. One for 09:00 tomorrow is not
        // listed, but it still keeps the email out of the due and waiting lists.
        if (item->remindAt && *item->remindAt < startOfTomorrow) {
            summary.reminders.push_back(*item);
            shown.insert(item->id);
        } else if (item->remindAt) {
            // A reminder still to come speaks for the email until then.
            shown.insert(item->id);
        }
    }
    sortBy(summary.reminders, [](const ThreadItem& item) { return *item.remindAt; });

    // The days are compared as text, so this needs day strings that sort in date order. Overdue
    // days pass along with today.
    for (const ThreadItem* item : open)
        if (!shown.contains(item->id) && item->dueOn && *item->dueOn <= todayKey) summary.due.push_back(*item);
    sortBy(summary.due, [](const ThreadItem& item) { return *item.dueOn; });
    for (const ThreadItem& item : summary.due) shown.insert(item.id);

    // Takes only what reminders and due days left over. Exactly seven days of waiting is not yet
    // enough, and an email with no `statusSince` is passed over.
    for (const ThreadItem* item : open)
        if (!shown.contains(item->id) && item->status == TrackerStatus::waiting && item->statusSince &&
            now - *item->statusSince > week)
            summary.waitingLong.push_back(*item);
    sortBy(summary.waitingLong, [](const ThreadItem& item) { return *item.statusSince; });

    const QSet<StageRef> noEnds;
    const auto active = [&](const ApplicationSummary& item) { return !item.archivedAt && !item.isDone(now, noEnds); };
    // Both ends count. On a Monday at 10:00, a deadline at 08:00 that morning is still in, and one
    // at 10:01 the next Monday is out.
    const auto inWeek = [&](Clock::WallTime moment) { return moment >= startOfToday && moment <= weekLimit; };

    for (const ApplicationSummary& item : applications)
        if (item.deadline && inWeek(*item.deadline) && active(item)) summary.deadlines.push_back(item);
    sortBy(summary.deadlines, [](const ApplicationSummary& item) { return *item.deadline; });

    // Lets each field date find its application without a search through the whole list. If an id
    // occurs twice, the first application is used.
    QHash<QUuid, const ApplicationSummary*> index;
    index.reserve(static_cast<qsizetype>(applications.size()));
    for (const ApplicationSummary& item : applications)
        if (!index.contains(item.id)) index.insert(item.id, &item);
    for (const ItemFieldDate& value : fieldDates) {
        const ApplicationSummary* item = index.value(value.item, nullptr);
        // A date whose application is not in the list is dropped, as are those of archived or
        // finished ones.
        if (!item || !active(*item) || !inWeek(value.date)) continue;
        summary.fieldDates.push_back({value, *item});
    }
    sortBy(summary.fieldDates, [](const TodayFieldDate& row) { return row.field.date; });

    // The sort below reads `lastEmailAt` unchecked, so quietDays() must give a value only for
    // applications that have one.
    for (const ApplicationSummary& item : applications)
        if (item.quietDays(now, noEnds, quietAfterDays)) summary.quiet.push_back(item);
    sortBy(summary.quiet, [](const ApplicationSummary& item) { return *item.lastEmailAt; });

    return summary;
}

// Gives "company · role", with the tracker's name as a third part unless it is the internships
// tracker. A tracker id that is not in the list adds nothing.
QString TodaySummary::deadlineTitle(const ApplicationSummary& item, const std::vector<TrackerInfo>& trackers) {
    const QString separator = QStringLiteral(" \u00B7 ");
    QString title = item.companyName + separator + item.role;
    const auto tracker = std::find_if(trackers.begin(), trackers.end(),
                                      [&](const TrackerInfo& info) { return info.id == item.trackerID; });
    if (tracker != trackers.end() && !tracker->isInternships) title += separator + tracker->name;
    return title;
}

}  // namespace vantel
