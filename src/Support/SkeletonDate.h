// A moment written in the locale's own best pattern for an ICU date skeleton ("yMMMd",
// "jmm"), so the locale decides the order of day, month and year and the hour cycle.
#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <cstdint>

namespace vantel {

// `milliseconds` since 1970 shown in the IANA zone `zoneID`; empty when ICU refuses.
QString skeletonDate(std::int64_t milliseconds, const char* skeleton, const QByteArray& zoneID,
                     const QLocale& locale);

// The app's one way of writing a day with its year ("Aug 22, 2002" in English), and a day
// with its time: the pattern most of its windows show, whatever QLocale's own short format
// would give ("22 Aug 2002" in the C locale, "8/22/02" in American English).
QString shownDay(std::int64_t milliseconds, const QByteArray& zoneID, const QLocale& locale);
QString shownDayAndTime(std::int64_t milliseconds, const QByteArray& zoneID, const QLocale& locale);

}  // namespace vantel
