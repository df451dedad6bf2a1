// The words of one email's follow-up state, shared by the email lists, the selected-email
// panel and the company export. Pure; any thread (each thread keeps its own formatters).
#pragma once

#include "Notes/Organizer/TrackerStatus.h"
#include "Support/Clock.h"

#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace vantel {

class EmailFollowUpWords {
public:
    // "Open", "Waiting" or "Done".
    static QString word(TrackerStatus status);
    // The word, then " · due " and the day's abbreviated month and day number in `locale`
    // ("Waiting · due Mar 5") when `dueOn` is a real "yyyy-MM-dd" day; else the word alone.
    static QString status(TrackerStatus status, const std::optional<QString>& dueOn, const QTimeZone& zone,
                          const QLocale& locale = QLocale());
    // The abbreviated weekday, the hour (with the locale's day period) and the minute of
    // `at` in `zone`: "Tue 9:00 AM". No day of the month, no month.
    static QString reminder(Clock::WallTime at, const QTimeZone& zone, const QLocale& locale = QLocale());
};

}  // namespace vantel
