// Due days: "yyyy-MM-dd" text, the start of that day in a time zone, and the short label
// of the status menu. A time zone stands in for a calendar: days are Gregorian.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace vantel {

class DueDay {
public:
    // The start of the day in `zone`; nothing for a text that is not a real day.
    static std::optional<QDateTime> date(const QString& day, const QTimeZone& zone);
    static QString string(const QDateTime& date, const QTimeZone& zone);
    // "Due today", "Due tomorrow", "Due <date>", "Overdue since <date>" or "Due date".
    static QString label(const QString& day, bool done, const QDateTime& now, const QTimeZone& zone,
                         const QLocale& locale = QLocale());
};

}  // namespace vantel
