/*
 * Turns a moment into the short texts that stand beside an email and a saved note. The moment and
 * the caller's now are both reduced to calendar days in one zone, and how these days lie to each
 * other picks the wording or the skeleton; ICU then lays out the chosen fields for the locale.
 */
#include "Notes/Editor/EditorDateText.h"

#include "Support/SkeletonDate.h"

#include <QDateTime>

namespace vantel {

namespace {

QDate dayOf(Clock::WallTime time, const QTimeZone& zone) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, zone).date();
}

// The date through the locale's best pattern for the skeleton; empty when ICU refuses.
QString formatted(Clock::WallTime time, const char* skeleton, const QTimeZone& zone, const QLocale& locale) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return skeletonDate(ms, skeleton, zone.id(), locale);
}

}  // namespace

QString MessageDateText::string(Clock::WallTime date, Clock::WallTime now, const QTimeZone& zone,
                                const QLocale& locale) {
    // Calendar days count here, not hours passed: an email from 23:50 reads Yesterday at 00:10.
    const QDate day = dayOf(date, zone);
    const QDate today = dayOf(now, zone);
    const QString time = formatted(date, "jmm", zone, locale);
    if (day == today) return QStringLiteral("Today, ") + time;
    // Tested before the year, so on 1 January an email of 31 December still reads Yesterday.
    if (day == today.addDays(-1)) return QStringLiteral("Yesterday, ") + time;
    if (day.year() == today.year())
        return formatted(date, "MMMd", zone, locale) + QStringLiteral(", ") + time;
    return formatted(date, "yMMMd", zone, locale);
}

QString SavedTime::string(Clock::WallTime date, Clock::WallTime now, const QTimeZone& zone,
                          const QLocale& locale) {
    if (dayOf(date, zone) == dayOf(now, zone)) return formatted(date, "jmm", zone, locale);
    return formatted(date, "yMMMdjmm", zone, locale);
}

}  // namespace vantel
