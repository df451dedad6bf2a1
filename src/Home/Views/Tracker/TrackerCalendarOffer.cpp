/*
 * Passes the items, tracker name and field dates to `TrackerCalendar::offer` along with the app's
 * own alerts, opener, clock, time zone and locale.
 */
#include "Home/Views/Tracker/TrackerCalendarOffer.h"

#include "Appearance/Views/SystemAlerting.h"
#include "Notes/Calendar/CalendarHandOff.h"

namespace vantel {

void offerTrackerCalendar(const std::vector<ApplicationSummary>& items, const QString& tracker,
                          const std::vector<ItemFieldDate>& fieldDates) {
    // Static, so both outlive this call.
    static SystemAlerting alerts;
    static DesktopCalendarOpener opener;
    TrackerCalendar::offer(items, tracker, fieldDates,
                           {alerts, opener, Clock::system(), QTimeZone::systemTimeZone(), QLocale(), {}});
}

}  // namespace vantel
