/*
 * Words an email's follow-up status for display, with its due day added when that day can be read
 * and formatted.
 */
#include "Home/Rules/EmailFollowUpWords.h"

#include "Notes/Chains/DueDay.h"
#include "Support/SkeletonDate.h"

namespace vantel {

QString EmailFollowUpWords::word(TrackerStatus status) {
    switch (status) {
        case TrackerStatus::open:
            return QStringLiteral("Open");
        case TrackerStatus::waiting:
            return QStringLiteral("Waiting");
        case TrackerStatus::done:
            return QStringLiteral("Done");
    }
    // Reached only by a value outside the three named ones.
    return {};
}

// Every step that yields no day falls back to the bare status word, so "due" never stands without
// a date. In US English a full result reads "Waiting · due Mar 3".
QString EmailFollowUpWords::status(TrackerStatus status, const std::optional<QString>& dueOn,
                                   const QTimeZone& zone, const QLocale& locale) {
    const QString text = word(status);
    if (!dueOn) return text;
    const auto day = DueDay::date(*dueOn, zone);
    if (!day) return text;
    const QString shown = skeletonDate(day->toMSecsSinceEpoch(), "MMMd", zone.id(), locale);
    if (shown.isEmpty()) return text;
    return text + QStringLiteral(" \u00B7 due ") + shown;
}

}  // namespace vantel
