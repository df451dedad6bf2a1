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

}  // namespace vantel
