// The tray menu's "Due This Week" rows. Each line is made from the Today summary's
// deadline items (title: company · role [· tracker], then ", " and the short weekday of
// the deadline in the user's time zone).
#pragma once

#include "Home/Lists/TodaySummary.h"

#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <QUuid>

#include <vector>

namespace vantel {

struct MenuBarDeadlines {
    struct Line {
        QUuid id;         // the tracker item
        QUuid trackerID;  // its tracker
        QString title;
        bool operator==(const Line&) const = default;
    };

    // The first `limit` deadline items of the summary, in its order.
    static std::vector<Line> lines(const TodaySummary& summary, const std::vector<TrackerInfo>& trackers,
                                   const QTimeZone& zone, int limit, const QLocale& locale = QLocale());
};

}  // namespace vantel
