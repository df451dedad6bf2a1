/*
 * Formats a moment as the locale writes it, from a skeleton that names the wanted fields but not
 * their order. ICU's pattern generator turns the skeleton into a pattern, and the finished format
 * is kept per thread for later calls.
 */
#include "Support/SkeletonDate.h"

#include "Support/IcuText.h"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>

namespace vantel {

QString skeletonDate(std::int64_t milliseconds, const char* skeleton, const QByteArray& zoneID,
                     const QLocale& locale) {
    // Rows format their dates as they paint: a locale's pattern generator is far too costly
    // to build each time, so each thread keeps the formats it has made.
    thread_local std::map<std::tuple<QString, std::string, QByteArray>,
                          std::unique_ptr<icu::SimpleDateFormat>>
        formats;
    // Locale, skeleton and zone are all built into a format, so all three must be in the key.
    auto key = std::make_tuple(locale.name(), std::string(skeleton), zoneID);
    auto found = formats.find(key);
    if (found == formats.end()) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale icuLocale(locale.name().toUtf8().constData());
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(icuLocale, status));
        // A failure gives an empty text and stores nothing, so the next call tries again.
        if (U_FAILURE(status)) return {};
        const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
        if (U_FAILURE(status)) return {};
        auto format = std::make_unique<icu::SimpleDateFormat>(pattern, icuLocale, status);
        if (U_FAILURE(status)) return {};
        // The format takes ownership of the zone object.
        format->adoptTimeZone(
            icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneID.constData())));
        // Holds at most 64 formats a thread. Clearing has to come before the emplace, as it would
        // invalidate the iterator used below.
        if (formats.size() >= 64) formats.clear();
        found = formats.emplace(std::move(key), std::move(format)).first;
    }
    icu::UnicodeString out;
    found->second->format(static_cast<UDate>(milliseconds), out);
    return fromIcu(out);
}

QString shownDay(std::int64_t milliseconds, const QByteArray& zoneID, const QLocale& locale) {
    return skeletonDate(milliseconds, "yMMMd", zoneID, locale);
}

QString shownDayAndTime(std::int64_t milliseconds, const QByteArray& zoneID, const QLocale& locale) {
    // In a skeleton "j" stands for the locale's preferred hour, on a 12-hour or 24-hour clock.
    return skeletonDate(milliseconds, "yMMMdjmm", zoneID, locale);
}

}  // namespace vantel
