/*
 * Sorts followed emails and tracked items into the sections of the Today page, as seen at one
 * moment in one zone. The day and week limits are worked out first, and every section is then
 * filtered against them. Reminders, due and long-waiting emails are filled in that order and share
 * a set of ids, so an email claimed by an earlier section is left out of later ones. Most sections
 * gather pointers into the caller's vectors and copy the rows only after sorting.
 */
#include "Home/Lists/TodaySummary.h"

#include "Notes/Organizer/DueDay.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <type_traits>
#include <utility>

namespace vantel {

namespace {

// Seven times 86,400 seconds of elapsed time, so its limits keep the time of day of `now` and are
// not day edges.
constexpr std::chrono::seconds week{604'800};
constexpr int quietAfterDays = 14;

QDateTime dateTime(Clock::WallTime moment, const QTimeZone& zone) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, zone);
}

// Sorts rows stably by `key` through (key, row) pairs, so the sort neither moves rows nor
// follows pointers, then copies each row out once.
template <typename T, typename Key>
std::vector<T> sortedBy(const std::vector<const T*>& rows, Key key) {
    using K = std::decay_t<decltype(key(*rows.front()))>;
    std::vector<std::pair<K, const T*>> keyed;
    keyed.reserve(rows.size());
    for (const T* row : rows) keyed.emplace_back(key(*row), row);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<T> out;
    out.reserve(keyed.size());
    for (const auto& pair : keyed) out.push_back(*pair.second);
    return out;
}

}  // namespace

TodaySummary TodaySummary::make(const std::vector<ThreadItem>& pinned,
                                const std::vector<ThreadItem>& followed,
                                const std::vector<ApplicationSummary>& applications,
                                const std::vector<ItemFieldDate>& fieldDates, Clock::WallTime now,
                                const QTimeZone& zone) {
    const QDateTime local = dateTime(now, zone);
    const QDate today = local.date();
    // At the clock's ends a day's edge may lie beyond it; every time then falls inside.
    const Clock::WallTime startOfToday = wallTimeOf(today.startOfDay(zone)).value_or(Clock::WallTime::min());
    // Taken from the calendar rather than by adding 24 hours, so it is right on a 23- or 25-hour
    // day.
    const QDateTime tomorrow = today.addDays(1).startOfDay(zone);
    const Clock::WallTime startOfTomorrow =
        tomorrow.isValid() ? wallTimeOf(tomorrow).value_or(Clock::WallTime::max()) : now;
    const QString todayKey = DueDay::string(local, zone);
    const Clock::WallTime weekLimit = wallTimeAdding(now, week).value_or(Clock::WallTime::max());
    // Has no value if the clock can't reach that far back; nothing then counts as waiting long.
    const auto weekAgo = wallTimeAdding(now, -week);

    TodaySummary summary;
    // Pinned emails are not entered in `shown`, so one that is also followed can appear again in a
    // section below.
    summary.pinned = pinned;

    std::vector<const ThreadItem*> open;
    open.reserve(followed.size());
    // An email with no status passes too, as only done ones are dropped.
    for (const ThreadItem& item : followed)
        if (item.status != TrackerStatus::done) open.push_back(&item);

    QSet<QUuid> shown;
    std::vector<const ThreadItem*> rows;
    for (const ThreadItem* item : open) {
        if (!item->remindAt) continue;
        // A reminder still to come speaks for the email until then.
        shown.insert(item->id);
        // The id is entered above even when this test fails. An email due yesterday with a
        // reminder for next week therefore shows in no section until the day of its reminder.
        if (*item->remindAt < startOfTomorrow) rows.push_back(item);
    }
    summary.reminders = sortedBy(rows, [](const ThreadItem& item) { return *item.remindAt; });

    rows.clear();
    // Comparing as text works because both are "yyyy-MM-dd" with fixed width: "2025-03-05" sorts
    // before "2025-03-10".
    for (const ThreadItem* item : open)
        if (!shown.contains(item->id) && item->dueOn && *item->dueOn <= todayKey) rows.push_back(item);
    for (const ThreadItem* item : rows) shown.insert(item->id);
    summary.due = sortedBy(rows, [](const ThreadItem& item) { return *item.dueOn; });

    rows.clear();
    // Strictly older than the limit, so an email that began waiting exactly seven days ago is not
    // listed yet.
    for (const ThreadItem* item : open)
        if (!shown.contains(item->id) && item->status == TrackerStatus::waiting && item->statusSince &&
            weekAgo && *item->statusSince < *weekAgo)
            rows.push_back(item);
    summary.waitingLong = sortedBy(rows, [](const ThreadItem& item) { return *item.statusSince; });

    const QSet<StageRef> noEnds;
    const auto active = [&](const ApplicationSummary& item) {
        return !item.archivedAt && !item.isDone(now, noEnds);
    };
    // Starts at midnight rather than `now`, so a deadline from earlier today stays visible all
    // day. Both ends are included.
    const auto inWeek = [&](Clock::WallTime moment) { return moment >= startOfToday && moment <= weekLimit; };

    std::vector<const ApplicationSummary*> items;
    // The deadline is tested before it is read, and items without one never reach the sort below,
    // which reads it unchecked.
    for (const ApplicationSummary& item : applications)
        if (item.deadline && inWeek(*item.deadline) && active(item)) items.push_back(&item);
    summary.deadlines = sortedBy(items, [](const ApplicationSummary& item) { return *item.deadline; });

    QHash<QUuid, const ApplicationSummary*> index;
    index.reserve(static_cast<qsizetype>(applications.size()));
    // If an id occurs twice, the first item wins.
    for (const ApplicationSummary& item : applications)
        if (!index.contains(item.id)) index.insert(item.id, &item);
    std::vector<std::pair<Clock::WallTime, std::pair<const ItemFieldDate*, const ApplicationSummary*>>> dated;
    for (const ItemFieldDate& value : fieldDates) {
        // A date whose item is not among `applications` has no owner to show and is skipped.
        const ApplicationSummary* item = index.value(value.item, nullptr);
        if (item && inWeek(value.date) && active(*item)) dated.push_back({value.date, {&value, item}});
    }
    // Stable, so fields with the same date keep the order in which they were given.
    std::stable_sort(dated.begin(), dated.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    summary.fieldDates.reserve(dated.size());
    for (const auto& row : dated) summary.fieldDates.push_back({*row.second.first, *row.second.second});

    items.clear();
    for (const ApplicationSummary& item : applications)
        if (item.quietDays(now, noEnds, quietAfterDays)) items.push_back(&item);
    // Reads the last email's date unchecked, so it relies on quietDays() giving no value for an
    // item that has none.
    summary.quiet = sortedBy(items, [](const ApplicationSummary& item) { return *item.lastEmailAt; });

    return summary;
}

QString TodaySummary::deadlineTitle(const ApplicationSummary& item,
                                    const std::vector<TrackerInfo>& trackers) {
    const QString separator = QStringLiteral(" \u00B7 ");
    QString title = item.companyName + separator + item.role;
    const auto tracker = std::find_if(trackers.begin(), trackers.end(),
                                      [&](const TrackerInfo& info) { return info.id == item.trackerID; });
    // A tracker that is not in the list adds nothing, so the title ends after the role.
    if (tracker != trackers.end() && !tracker->isInternships) title += separator + tracker->name;
    return title;
}

}  // namespace vantel
