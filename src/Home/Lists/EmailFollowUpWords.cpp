/*
 * Builds the short texts for a status, its due day and a reminder, in the reader's locale and time
 * zone. Both public texts that hold a date go through one helper, which asks ICU for the locale's
 * own pattern and keeps the resulting formatter for later calls. When a formatter can't be made
 * the helper returns an empty text: status() then falls back to the bare word, while reminder()
 * returns the empty text as it is.
 */
#include "Home/Lists/EmailFollowUpWords.h"

#include "Notes/Organizer/DueDay.h"
#include "Support/IcuText.h"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <chrono>
#include <map>
#include <memory>
#include <tuple>

namespace vantel {

namespace {

// Rows are painted and measured by the thousand: a formatter per skeleton, zone and
// locale is made once per thread instead of once per text.
QString formatted(std::int64_t milliseconds, const char* skeleton, const QTimeZone& zone,
                  const QLocale& locale) {
    using Key = std::tuple<std::string, QByteArray, QString>;
    // Per thread because an ICU formatter must not be used by two threads at once; this way no
    // lock is needed.
    thread_local std::map<Key, std::unique_ptr<icu::SimpleDateFormat>> formats;
    Key key{skeleton, zone.id(), locale.name()};
    auto found = formats.find(key);
    if (found == formats.end()) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale icuLocale(locale.name().toUtf8().constData());
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(icuLocale, status));
        std::unique_ptr<icu::SimpleDateFormat> format;
        if (U_SUCCESS(status)) {
            // A skeleton names the wanted fields, not their order: "MMMd" becomes "Mar 5" in
            // American English and "5 Mar" in British English.
            const icu::UnicodeString pattern =
                generator->getBestPattern(icu::UnicodeString(skeleton), status);
            if (U_SUCCESS(status)) {
                format = std::make_unique<icu::SimpleDateFormat>(pattern, icuLocale, status);
                if (U_FAILURE(status)) format.reset();
            }
        }
        // The formatter takes ownership of the zone object, so it is not deleted here.
        if (format)
            format->adoptTimeZone(
                icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.id().constData())));
        // A failed attempt is stored too, as null, so later calls with the same key return empty
        // at once instead of trying again.
        found = formats.emplace(std::move(key), std::move(format)).first;
    }
    if (!found->second) return {};
    icu::UnicodeString out;
    found->second->format(static_cast<UDate>(milliseconds), out);
    return fromIcu(out);
}

}  // namespace

QString EmailFollowUpWords::word(TrackerStatus status) {
    return displayWord(status);
}

QString EmailFollowUpWords::status(TrackerStatus status, const std::optional<QString>& dueOn,
                                   const QTimeZone& zone, const QLocale& locale) {
    const QString text = word(status);
    if (!dueOn) return text;
    const auto day = DueDay::date(*dueOn, zone);
    if (!day) return text;
    // The day is read and formatted in the same zone; mixing two could move it to a neighbouring
    // date.
    const QString shown = formatted(day->toMSecsSinceEpoch(), "MMMd", zone, locale);
    if (shown.isEmpty()) return text;
    return text + QStringLiteral(" \u00B7 due ") + shown;
}

QString EmailFollowUpWords::reminder(Clock::WallTime at, const QTimeZone& zone, const QLocale& locale) {
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
    // The "j" stands for the locale's preferred hour, so the same skeleton gives a 12-hour or a
    // 24-hour time.
    return formatted(milliseconds, "Ejmm", zone, locale);
}

}  // namespace vantel
