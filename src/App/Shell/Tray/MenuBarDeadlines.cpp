/*
 * Turns the summary's deadline items into menu lines, keeping their order and the ids that a click
 * needs later, and stops at the limit. A limit of zero or less gives no lines.
 */
#include "App/Shell/Tray/MenuBarDeadlines.h"

#include <QDateTime>

namespace vantel {

std::vector<MenuBarDeadlines::Line> MenuBarDeadlines::lines(const TodaySummary& summary,
                                                            const std::vector<TrackerInfo>& trackers,
                                                            const QTimeZone& zone, int limit,
                                                            const QLocale& locale) {
    std::vector<Line> lines;
    for (const ApplicationSummary& item : summary.deadlines) {
        if (int(lines.size()) >= limit) break;
        QString title = TodaySummary::deadlineTitle(item, trackers);
        // An item without a deadline keeps its bare title. The zone decides the day: 23:30 UTC on
        // a Friday reads as Saturday two hours further east.
        if (item.deadline) {
            const QDate day =
                QDateTime::fromMSecsSinceEpoch(
                    std::chrono::duration_cast<std::chrono::milliseconds>(item.deadline->time_since_epoch())
                        .count(),
                    zone)
                    .date();
            title += QStringLiteral(", ") + locale.dayName(day.dayOfWeek(), QLocale::ShortFormat);
        }
        lines.push_back(Line{item.id, item.trackerID, title});
    }
    return lines;
}

}  // namespace vantel
