// The tracker's "Add to Calendar…" entries as the running app offers them: modal message
// boxes, the desktop's opener of .ics files, the system clock and time zone.
#pragma once

#include "Notes/Organizer/ApplicationSummary.h"
#include "Notes/Organizer/ItemFieldDate.h"

#include <QString>

#include <vector>

namespace vantel {

void offerTrackerCalendar(const std::vector<ApplicationSummary>& items, const QString& tracker,
                          const std::vector<ItemFieldDate>& fieldDates);

}  // namespace vantel
