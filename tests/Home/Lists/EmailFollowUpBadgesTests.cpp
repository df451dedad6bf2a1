/*
 * Checks what an email shows about its follow-up: the wording of reminders and status, the badges
 * made from a ThreadItem, and the due days offered for a given moment. The badge texts for status
 * and reminder follow the same wording that the first test pins directly. The current moment, zone
 * and locale are passed in where they matter, so results do not depend on the day or machine of
 * the run.
 */
#include "Home/Lists/EmailFollowUpBadges.h"
#include "Home/Lists/EmailFollowUpWords.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace vantel {
namespace {

Clock::WallTime at(const QDateTime& time) {
    return Clock::WallTime(std::chrono::milliseconds(time.toMSecsSinceEpoch()));
}

// setTimeZone keeps the clock reading and changes the moment, so "09:00" means 09:00 in the given
// zone whatever the machine's own zone is.
Clock::WallTime local(const char* text, const QTimeZone& zone) {
    QDateTime time = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    time.setTimeZone(zone);
    return at(time);
}

TEST(EmailFollowUpWords, ReminderShowsWeekdayHourAndMinuteOnly) {
    const QTimeZone berlin("Europe/Berlin");
    const auto tuesdayNine = local("2026-03-03T09:00:00", berlin);
    EXPECT_EQ(EmailFollowUpWords::reminder(tuesdayNine, berlin, QLocale("en_US")),
              QString::fromUtf8("Tue 9:00\u202FAM"));
    const QString german = EmailFollowUpWords::reminder(tuesdayNine, berlin, QLocale("de_DE"));
    EXPECT_TRUE(german.startsWith(QStringLiteral("Di"))) << german.toStdString();
    EXPECT_TRUE(german.endsWith(QStringLiteral("09:00"))) << german.toStdString();
    // The reminder is on 3 March, and neither "09:00" nor the year contains a 3, so a 3 in the
    // text could only come from the date.
    EXPECT_FALSE(german.contains(QStringLiteral("3"))) << "no day of the month";
    EXPECT_EQ(EmailFollowUpWords::status(TrackerStatus::waiting, QStringLiteral("2026-03-05"), berlin,
                                         QLocale("de_DE")),
              QString::fromUtf8("Waiting \u00B7 due 5. März"));
}

TEST(EmailFollowUpBadges, ShowsPinStatusReminderAndTasksInOrder) {
    using Kind = EmailFollowUpBadge::Kind;
    const QTimeZone berlin("Europe/Berlin");
    const QLocale us("en_US");
    // A due day is shown only as part of the status, so without a status it gives no badge.
    ThreadItem dueOnly;
    dueOnly.dueOn = QStringLiteral("2026-03-05");
    ThreadItem pinned;
    pinned.pinned = true;
    ThreadItem oneTask;
    oneTask.openTasks = 1;
    ThreadItem everything;
    everything.pinned = true;
    everything.status = TrackerStatus::open;
    everything.dueOn = QStringLiteral("2026-03-05");
    everything.remindAt = local("2020-01-07T09:00:00", berlin);  // long past: still shown
    everything.openTasks = 3;
    ThreadItem badDay;
    badDay.status = TrackerStatus::waiting;
    // February has no 30th: the status badge stays, but without a due day.
    badDay.dueOn = QStringLiteral("2026-02-30");

    // kinds and texts run in parallel, one entry for each expected badge.
    struct Case {
        const char* name;
        ThreadItem item;
        bool any;
        std::vector<Kind> kinds;
        QStringList texts;
    };
    const std::vector<Case> cases{
        {"nothing", ThreadItem{}, false, {}, {}},
        {"a due day alone", dueOnly, false, {}, {}},
        {"pin alone", pinned, true, {Kind::pin}, {""}},
        {"one task", oneTask, true, {Kind::tasks}, {"1 to do"}},
        {"all",
         everything,
         true,
         {Kind::pin, Kind::status, Kind::reminder, Kind::tasks},
         {"", QString::fromUtf8("Open \u00B7 due Mar 5"), QString::fromUtf8("Tue 9:00\u202FAM"), "3 to do"}},
        {"invalid day", badDay, true, {Kind::status}, {"Waiting"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EmailFollowUpBadges::hasAny(c.item), c.any);
        const auto badges = EmailFollowUpBadges::badges(c.item, berlin, us);
        // Must stop on a different count, because the loop indexes the expected lists by the
        // badges' positions.
        ASSERT_EQ(badges.size(), c.kinds.size());
        for (size_t i = 0; i < badges.size(); ++i) {
            EXPECT_EQ(badges[i].kind, c.kinds[i]);
            EXPECT_EQ(badges[i].text, c.texts[int(i)]);
        }
    }
    // The pin's visible text is empty, so its meaning in words is carried by spoken.
    EXPECT_EQ(EmailFollowUpBadges::badges(pinned, berlin, us).at(0).spoken, "Pinned");
}

TEST(EmailDueDays, TomorrowIsTheCalendarsNextDayAcrossDaylightSavingChanges) {
    const QTimeZone berlin("Europe/Berlin");
    struct Case {
        const char* name;
        const char* now;
        QString today, tomorrow, nextWeek;
    };
    // 2026-10-25 has 25 hours in Berlin, 2026-03-29 has 23.
    const std::vector<Case> cases{
        {"00:30 on the 25-hour day", "2026-10-25T00:30:00", "2026-10-25", "2026-10-26", "2026-10-26"},
        {"23:30 before the 23-hour day", "2026-03-28T23:30:00", "2026-03-28", "2026-03-29", "2026-03-30"},
        {"a Monday gives the Monday after", "2026-03-02T12:00:00", "2026-03-02", "2026-03-03", "2026-03-09"},
        {"year end", "2026-12-31T23:59:00", "2026-12-31", "2027-01-01", "2027-01-04"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto now = local(c.now, berlin);
        EXPECT_EQ(EmailDueDays::today(now, berlin), c.today);
        EXPECT_EQ(EmailDueDays::tomorrow(now, berlin), c.tomorrow);
        EXPECT_EQ(EmailDueDays::nextWeek(now, berlin), c.nextWeek);
    }
}

}  // namespace
}  // namespace vantel
