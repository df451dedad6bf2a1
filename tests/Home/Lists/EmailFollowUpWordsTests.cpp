/*
 * Checks the status line's wording: the status word, followed by the due day in the locale's short
 * style if that day is valid.
 */
#include "Home/Lists/EmailFollowUpWords.h"

#include <gtest/gtest.h>

namespace vantel {
namespace {

TEST(EmailFollowUpWords, StatusWordWithAValidDueDayOnly) {
    const QTimeZone newYork("America/New_York");
    // Fourteen hours ahead of UTC: the day's start there is the day before in UTC.
    const QTimeZone kiritimati("Pacific/Kiritimati");
    struct Case {
        TrackerStatus status;
        std::optional<QString> dueOn;
        QTimeZone zone;
        const char* locale;
        QString expected;
    };
    // A due day counts only if it exists and is written with padded digits: 29 February 2023 and
    // "2024-3-5" leave the bare word, as does a missing or empty value. In Kiritimati, 31 December
    // starts at 10:00 UTC on the 30th, so formatting that start in UTC would print Dec 30.
    const Case cases[] = {
        {TrackerStatus::open, {}, newYork, "en_US", QStringLiteral("Open")},
        {TrackerStatus::waiting, QStringLiteral("2024-03-05"), newYork, "en_US",
         QStringLiteral("Waiting \u00B7 due Mar 5")},
        {TrackerStatus::done, QStringLiteral("2024-12-31"), kiritimati, "en_US",
         QStringLiteral("Done \u00B7 due Dec 31")},
        {TrackerStatus::open, QStringLiteral("2024-03-05"), newYork, "en_GB",
         QStringLiteral("Open \u00B7 due 5 Mar")},
        {TrackerStatus::waiting, QStringLiteral("2023-02-29"), newYork, "en_US", QStringLiteral("Waiting")},
        {TrackerStatus::waiting, QStringLiteral("2024-3-5"), newYork, "en_US", QStringLiteral("Waiting")},
        {TrackerStatus::open, QStringLiteral("tomorrow"), newYork, "en_US", QStringLiteral("Open")},
        {TrackerStatus::open, QString(), newYork, "en_US", QStringLiteral("Open")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            EmailFollowUpWords::status(c.status, c.dueOn, c.zone, QLocale(QString::fromLatin1(c.locale))),
            c.expected)
            << c.dueOn.value_or(QStringLiteral("(none)")).toStdString() << " " << c.locale;
}

}  // namespace
}  // namespace vantel
