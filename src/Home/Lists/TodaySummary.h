// What the Today page shows at one moment. make() is the one home of the Today rules: it
// takes the moment and the time zone (days are Gregorian) and reads no clock, store or
// setting, so every caller asking about the same moment gets the same sections. Pure; any
// thread.
#pragma once

#include "Home/Lists/TodayFieldDate.h"
#include "Notes/Organizer/ApplicationSummary.h"
#include "Notes/Organizer/ItemFieldDate.h"
#include "Notes/Organizer/ThreadItem.h"
#include "Notes/Organizer/TrackerInfo.h"
#include "Support/Clock.h"

#include <QString>
#include <QTimeZone>

#include <vector>

namespace vantel {

struct TodaySummary {
    std::vector<ThreadItem> pinned;       // as given
    std::vector<ThreadItem> reminders;    // reminder before the start of tomorrow, earliest first
    std::vector<ThreadItem> due;          // due today or overdue, longest overdue first
    std::vector<ThreadItem> waitingLong;  // waiting more than 7 days, longest first
    std::vector<ApplicationSummary> deadlines;
    std::vector<TodayFieldDate> fieldDates;
    std::vector<ApplicationSummary> quiet;  // 14 whole days or more since the last email

    bool operator==(const TodaySummary&) const = default;

    static TodaySummary make(const std::vector<ThreadItem>& pinned, const std::vector<ThreadItem>& followed,
                             const std::vector<ApplicationSummary>& applications,
                             const std::vector<ItemFieldDate>& fieldDates, Clock::WallTime now,
                             const QTimeZone& zone);

    // "Company · Role", then " · Tracker" unless the item is in the built-in tracker or in
    // none of `trackers`.
    static QString deadlineTitle(const ApplicationSummary& item, const std::vector<TrackerInfo>& trackers);
};

}  // namespace vantel
