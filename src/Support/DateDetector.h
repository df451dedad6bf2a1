// Finds dates and times written in English running text and says which instant each one
// stands for, given "now" and a time zone. Pure: it reads no clock of its own, so the same
// text, now and zone always give the same answer, and it may be called from any thread.
//
// Ranges are UTF-16 offsets into the text. A match may carry no date (a "Feb 29" with no
// leap year within a year of now, or a day the clock cannot hold: it ends in 1677 and
// 2262); callers skip such matches.
//
// Forms recognised (case-insensitive; every form must stand on word boundaries, so
// "Friday13" and "3/45" are not dates):
//   days      "March 3", "Mar. 3rd", "3 March", "3rd of March", each with an optional
//             four-digit year ("March 3, 2026", "3 March 2300"); "2026-03-01"; "3/1/2026",
//             "3/1/26" and "3/1" (month first); a weekday written before an explicit day
//             ("Friday, March 3", "Fri 3/6") joins its match and the explicit day decides.
//   relative  "today", "tomorrow", "next week" (the Monday of the coming week), a weekday
//             ("Friday", "this Friday": the nearest such day from today on, today included;
//             "next Friday": that weekday in the coming Monday-to-Sunday week; "last Friday":
//             the nearest such day before today).
//   times     "5pm", "5 p.m.", "5:30 PM", "17:00", "noon", "midnight" (00:00 of its day); a span "3-5pm",
//   "3pm–5pm",
//             "10:00 to 11:30" gives its start and a duration; a zone may follow ("5pm PT",
//             "17:00 UTC", "9am (CET)", "5pm GMT+2"). A time stands alone (today), after a
//             day ("March 3 at 5pm", "tomorrow, noon") or before one ("5pm on Friday").
// Words alone never make a date: "May" or "you may apply" is nothing, and neither is a
// bare number.
//
// Two rules keep dates sound for deadlines:
//   - A day written without a year takes the year (of now's year, the year before and the
//     year after) that puts it nearest to now's day; a tie goes to the later year. So
//     "March 3" read in December is next March, and read in April it is last March, which
//     has passed: old mail never turns into a future date.
//   - A day written without a time of day stands for 12:00 noon of that day in the zone.
//     Noon is never skipped or repeated by a daylight-saving change, and it stays on the
//     same calendar day for any reader within twelve hours of the zone.
// Days and times are read in `zone` unless the text names a zone; a time that a
// daylight-saving change skips moves forward by the length of the gap.
#pragma once

#include "Support/Clock.h"
#include "Support/TextRange.h"

#include <QList>
#include <QString>
#include <QTimeZone>

#include <chrono>
#include <optional>

namespace vantel {

class DateDetector {
public:
    struct Match {
        TextRange range;
        std::optional<Clock::WallTime> date;
        bool hasTime = false;                          // a time of day was written
        bool hasZone = false;                          // a time zone was written
        std::optional<std::chrono::seconds> duration;  // for a span of times

        bool operator==(const Match&) const = default;
    };

    // Every expression in the text, in order, never overlapping.
    static QList<Match> matches(const QString& text, Clock::WallTime now, const QTimeZone& zone);

    // The instant of a wall-clock day and time in a zone; a time skipped by a daylight-saving
    // change moves forward by the length of the gap, a repeated time takes its
    // standard-time instant. None when the clock cannot hold it.
    static std::optional<Clock::WallTime> instant(const QDate& day, const QTime& time, const QTimeZone& zone);
    // The same day and time `days` calendar days later, by the same rule.
    static std::optional<Clock::WallTime> addingDays(Clock::WallTime from, int days, const QTimeZone& zone);
};

}  // namespace vantel
