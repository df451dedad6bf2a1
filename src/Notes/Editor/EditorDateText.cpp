#include "Notes/Editor/EditorDateText.h"

#include "Support/IcuText.h"

#include <QDateTime>

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

namespace vantel {

namespace {

QDate dayOf(Clock::WallTime time, const QTimeZone& zone) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, zone).date();
}

// The date through the locale's best pattern for the skeleton; empty when ICU refuses.
QString formatted(Clock::WallTime time, const char* skeleton, const QTimeZone& zone, const QLocale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale(locale.name().toUtf8().constData());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icuLocale, status));
    if (U_FAILURE(status)) return {};
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
    if (U_FAILURE(status)) return {};
    icu::SimpleDateFormat format(pattern, icuLocale, status);
    if (U_FAILURE(status)) return {};
    const QByteArray zoneID = zone.id();
    format.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneID.constData())));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    icu::UnicodeString out;
    format.format(static_cast<UDate>(ms), out);
    return fromIcu(out);
}

}  // namespace

QString MessageDateText::string(Clock::WallTime date, Clock::WallTime now, const QTimeZone& zone,
                                const QLocale& locale) {
    const QDate day = dayOf(date, zone);
    const QDate today = dayOf(now, zone);
    const QString time = formatted(date, "jmm", zone, locale);
    if (day == today) return QStringLiteral("Today, ") + time;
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
