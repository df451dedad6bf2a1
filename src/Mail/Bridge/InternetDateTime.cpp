/*
 * Matches the whole text against one pattern, checks the range of each part, then joins date,
 * time, offset and fraction into a wall time.
 */
#include "Mail/Bridge/InternetDateTime.h"

#include <QRegularExpression>

namespace vantel {

std::optional<Clock::WallTime> parseInternetDateTime(const QString& text) {
    static const QRegularExpression form(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,9})\d*)?(?:(Z)|([+-])(\d{2}):(\d{2}))$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) return std::nullopt;
    auto number = [&](int group) { return match.capturedView(group).toInt(); };

    using namespace std::chrono;
    const year_month_day day{year(number(1)), month(static_cast<unsigned>(number(2))),
                             std::chrono::day(static_cast<unsigned>(number(3)))};
    // The pattern checks digits only; this refuses dates the calendar lacks, such as 2023-02-29.
    if (!day.ok()) return std::nullopt;
    const int hour = number(4), minute = number(5), second = number(6);
    // A leap second, written as second 60, is refused too.
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;

    std::int64_t fraction = 0;
    // ".5" is padded to 500000000 nanoseconds. Digits after the ninth match but are not captured,
    // so they are cut off, not rounded.
    if (match.hasCaptured(7)) fraction = match.captured(7).leftJustified(9, QLatin1Char('0')).toLongLong();
    std::int64_t offset = 0;
    if (!match.hasCaptured(8)) {
        const int offsetHours = number(10), offsetMinutes = number(11);
        if (offsetHours > 23 || offsetMinutes > 59) return std::nullopt;
        // "11:30:00+02:00" gives 7200, which is subtracted below to reach 09:30:00 UTC.
        offset = offsetHours * 3600 + offsetMinutes * 60;
        if (match.capturedView(9) == QLatin1String("-")) offset = -offset;
    }
    // Whole seconds first (four-digit years keep them far inside 64 bits), then the
    // clock's nanoseconds with checked arithmetic: a time it cannot hold is no date.
    const std::int64_t days = sys_days(day).time_since_epoch().count();
    const std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second - offset;
    return wallTimeOf(seconds, fraction);
}

}  // namespace vantel
