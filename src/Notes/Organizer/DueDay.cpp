/*
 * Converts between due day text and moments in a time zone, and words the label from the two.
 * label() parses through date(), so a text that is no real day gets the neutral label.
 */
#include "Notes/Organizer/DueDay.h"

#include "Notes/Organizer/OrganizerNaming.h"
#include "Support/SkeletonDate.h"

namespace vantel {

std::optional<QDateTime> DueDay::date(const QString& day, const QTimeZone& zone) {
    if (!OrganizerNaming::isValidDay(day)) return std::nullopt;
    const QStringList pieces = day.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    QList<int> numbers;
    for (const QString& piece : pieces) {
        bool ok = false;
        const int number = piece.toInt(&ok, 10);
        if (ok) numbers << number;
    }
    if (numbers.size() != 3) return std::nullopt;
    const QDate calendarDay(numbers[0], numbers[1], numbers[2]);
    // Rejects days the calendar lacks, such as 2025-02-30.
    if (!calendarDay.isValid()) return std::nullopt;
    return calendarDay.startOfDay(zone);
}

QString DueDay::string(const QDateTime& date, const QTimeZone& zone) {
    // The zone picks the day: 23:30 UTC on 4 March is already 5 March at UTC+1.
    const QDate day = date.toTimeZone(zone).date();
    return QStringLiteral("%1-%2-%3")
        .arg(day.year(), 4, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

QString DueDay::label(const QString& day, bool done, const QDateTime& now, const QTimeZone& zone,
                      const QLocale& locale) {
    const auto due = date(day, zone);
    if (!due) return QStringLiteral("Due date");
    // Counts calendar days, not 24-hour spans: at 23:30 on 4 March, 5 March is 1 away.
    const qint64 difference = now.toTimeZone(zone).date().daysTo(due->toTimeZone(zone).date());
    if (difference == 0) return QStringLiteral("Due today");
    if (difference == 1) return QStringLiteral("Due tomorrow");
    // The locale orders day, abbreviated month and year ("Mar 5, 2025", "5 Mar 2025").
    const QString shown = shownDay(due->toMSecsSinceEpoch(), zone.id(), locale);
    // A past day, with a negative difference, reads as overdue only while not done.
    if (difference >= 2 || done) return QStringLiteral("Due ") + shown;
    return QStringLiteral("Overdue since ") + shown;
}

}  // namespace vantel
