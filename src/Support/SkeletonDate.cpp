#include "Support/SkeletonDate.h"

#include "Support/IcuText.h"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

namespace vantel {

QString skeletonDate(std::int64_t milliseconds, const char* skeleton, const QByteArray& zoneID,
                     const QLocale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale(locale.name().toUtf8().constData());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icuLocale, status));
    if (U_FAILURE(status)) return {};
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
    if (U_FAILURE(status)) return {};
    icu::SimpleDateFormat format(pattern, icuLocale, status);
    if (U_FAILURE(status)) return {};
    format.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneID.constData())));
    icu::UnicodeString out;
    format.format(static_cast<UDate>(milliseconds), out);
    return fromIcu(out);
}

QString shownDay(std::int64_t milliseconds, const QByteArray& zoneID, const QLocale& locale) {
    return skeletonDate(milliseconds, "yMMMd", zoneID, locale);
}

QString shownDayAndTime(std::int64_t milliseconds, const QByteArray& zoneID, const QLocale& locale) {
    return skeletonDate(milliseconds, "yMMMdjmm", zoneID, locale);
}

}  // namespace vantel
