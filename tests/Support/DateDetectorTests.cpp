#include "Support/DateDetector.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>

using namespace vantel;
using namespace std::chrono_literals;

namespace {

Clock::WallTime at(const char* iso) {
    const QDateTime date = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
    EXPECT_TRUE(date.isValid()) << iso;
    return Clock::WallTime(std::chrono::milliseconds(date.toMSecsSinceEpoch()));
}

QString shown(const std::optional<Clock::WallTime>& time) {
    if (!time) return QStringLiteral("none");
    return QDateTime::fromMSecsSinceEpoch(
               std::chrono::duration_cast<std::chrono::milliseconds>(time->time_since_epoch()).count(),
               QTimeZone::utc())
        .toString(Qt::ISODate);
}

const QTimeZone berlin("Europe/Berlin");
// A Wednesday morning in Berlin, before the clocks change on March 29.
const char* const wednesday = "2026-03-04T10:00:00+01:00";

}  // namespace

TEST(DateDetector, EachFormGivesItsRangeAndDate) {
    struct Row {
        const char* text;
        const char* matched;  // the text of the one match
        const char* date;     // nullptr: a match without a date
        bool hasTime;
        bool hasZone;
        std::chrono::seconds duration;  // 0: none
    };
    const Row rows[] = {
        // Month names, either order, ordinals, optional years; noon stands for a day alone.
        {"Submit by March 3.", "March 3", "2026-03-03T12:00:00+01:00", false, false, 0s},
        {"due Mar. 10th please", "Mar. 10th", "2026-03-10T12:00:00+01:00", false, false, 0s},
        {"on 3 March 2027", "3 March 2027", "2027-03-03T12:00:00+01:00", false, false, 0s},
        {"by the 3rd of April", "3rd of April", "2026-04-03T12:00:00+02:00", false, false, 0s},
        {"SEPTEMBER 5", "SEPTEMBER 5", "2025-09-05T12:00:00+02:00", false, false, 0s},
        {"March 3, 2025 at 5pm", "March 3, 2025 at 5pm", "2025-03-03T17:00:00+01:00", true, false, 0s},
        // A day without a year takes the year nearest to now: December is last December.
        {"December 20", "December 20", "2025-12-20T12:00:00+01:00", false, false, 0s},
        {"Feb 29, 2028", "Feb 29, 2028", "2028-02-29T12:00:00+01:00", false, false, 0s},
        // No year within one of now has February 29: a match without a date.
        {"2/29", "2/29", nullptr, false, false, 0s},
        // Numbers.
        {"(2026-03-01)", "2026-03-01", "2026-03-01T12:00:00+01:00", false, false, 0s},
        {"3/1/2026", "3/1/2026", "2026-03-01T12:00:00+01:00", false, false, 0s},
        {"3/1/26", "3/1/26", "2026-03-01T12:00:00+01:00", false, false, 0s},
        {"by 3/1.", "3/1", "2026-03-01T12:00:00+01:00", false, false, 0s},
        // Relative forms against the injected now.
        {"Friday", "Friday", "2026-03-06T12:00:00+01:00", false, false, 0s},
        {"this friday", "this friday", "2026-03-06T12:00:00+01:00", false, false, 0s},
        {"next Friday", "next Friday", "2026-03-13T12:00:00+01:00", false, false, 0s},
        {"last Friday", "last Friday", "2026-02-27T12:00:00+01:00", false, false, 0s},
        {"Wednesday", "Wednesday", "2026-03-04T12:00:00+01:00", false, false, 0s},
        {"next Monday", "next Monday", "2026-03-09T12:00:00+01:00", false, false, 0s},
        {"next week", "next week", "2026-03-09T12:00:00+01:00", false, false, 0s},
        {"today", "today", "2026-03-04T12:00:00+01:00", false, false, 0s},
        {"Tomorrow", "Tomorrow", "2026-03-05T12:00:00+01:00", false, false, 0s},
        // Times alone are today's, after or before a day that day's.
        {"5pm", "5pm", "2026-03-04T17:00:00+01:00", true, false, 0s},
        {"at 5:30 PM", "5:30 PM", "2026-03-04T17:30:00+01:00", true, false, 0s},
        {"17:00", "17:00", "2026-03-04T17:00:00+01:00", true, false, 0s},
        {"by noon", "noon", "2026-03-04T12:00:00+01:00", true, false, 0s},
        {"9 a.m.", "9 a.m.", "2026-03-04T09:00:00+01:00", true, false, 0s},
        {"12am", "12am", "2026-03-04T00:00:00+01:00", true, false, 0s},
        {"tomorrow at noon", "tomorrow at noon", "2026-03-05T12:00:00+01:00", true, false, 0s},
        {"by 5pm on Friday", "5pm on Friday", "2026-03-06T17:00:00+01:00", true, false, 0s},
        {"Friday, March 13 at 9:30am", "Friday, March 13 at 9:30am", "2026-03-13T09:30:00+01:00", true, false,
         0s},
        // Spans give their start and a duration.
        {"3-5pm", "3-5pm", "2026-03-04T15:00:00+01:00", true, false, 7200s},
        {"10:00 to 11:30", "10:00 to 11:30", "2026-03-04T10:00:00+01:00", true, false, 5400s},
        {"11-1pm", "11-1pm", "2026-03-04T11:00:00+01:00", true, false, 7200s},
        {"2pm \u2013 3:30pm", "2pm \u2013 3:30pm", "2026-03-04T14:00:00+01:00", true, false, 5400s},
        // Zones: the time is read in the zone named.
        {"5pm PT", "5pm PT", "2026-03-04T17:00:00-08:00", true, true, 0s},
        {"17:00 UTC", "17:00 UTC", "2026-03-04T17:00:00Z", true, true, 0s},
        {"9am (CET)", "9am (CET)", "2026-03-04T09:00:00+01:00", true, true, 0s},
        {"5pm GMT+2", "5pm GMT+2", "2026-03-04T17:00:00+02:00", true, true, 0s},
        // A time that the spring change skips moves forward by the gap.
        {"March 29 at 2:30am", "March 29 at 2:30am", "2026-03-29T03:30:00+02:00", true, false, 0s},
    };
    for (const Row& row : rows) {
        const QString text = QString::fromUtf8(row.text);
        const auto found = DateDetector::matches(text, at(wednesday), berlin);
        ASSERT_EQ(found.size(), 1) << row.text;
        const auto& match = found.first();
        const QString matched = QString::fromUtf8(row.matched);
        EXPECT_EQ(match.range.location, text.indexOf(matched)) << row.text;
        EXPECT_EQ(text.mid(match.range.location, match.range.length), matched) << row.text;
        EXPECT_EQ(shown(match.date), row.date ? shown(at(row.date)) : QStringLiteral("none")) << row.text;
        EXPECT_EQ(match.hasTime, row.hasTime) << row.text;
        EXPECT_EQ(match.hasZone, row.hasZone) << row.text;
        EXPECT_EQ(match.duration, row.duration == 0s ? std::nullopt : std::optional(row.duration))
            << row.text;
    }
}

TEST(DateDetector, TextsThatAreNotDatesGiveNoMatch) {
    for (const char* text : {"3/45",   "Friday13",   "you may apply", "May",      "in March",  "24/7 support",
                             "Feb 30", "2026-13-01", "version 1.3/1", "room 12",  "3.5 stars", "meet at 5",
                             "13pm",   "10:75",      "3/1/2026/5",    "17:00:15", "Fri",       "next time",
                             "thirds", "Mayday",     "2026-03-01-7"}) {
        EXPECT_TRUE(DateDetector::matches(QString::fromUtf8(text), at(wednesday), berlin).isEmpty()) << text;
    }
}

TEST(DateDetector, RangesAreUtf16OffsetsAfterEmojiAndCombiningMarks) {
    const QString text = QString::fromUtf8("🎉 Caf\u0065\u0301: due March 5 😀 and 5pm, 申请 tomorrow");
    const auto found = DateDetector::matches(text, at(wednesday), berlin);
    ASSERT_EQ(found.size(), 3);
    const QStringList expected{"March 5", "5pm", "tomorrow"};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(found[k].range.location, text.indexOf(expected[k])) << k;
        EXPECT_EQ(found[k].range.length, expected[k].size()) << k;
    }
    EXPECT_EQ(text.indexOf(QStringLiteral("March 5")), 14);  // the emoji counts two units
}

TEST(DateDetector, NearestYearFollowsNowAcrossTheTurnOfTheYear) {
    // Read at the end of the year, an early month is next year's; read in spring, last year's.
    const auto december =
        DateDetector::matches(QStringLiteral("Jan 10"), at("2026-12-28T09:00:00+01:00"), berlin);
    ASSERT_EQ(december.size(), 1);
    EXPECT_EQ(shown(december[0].date), shown(at("2027-01-10T12:00:00+01:00")));
    const auto spring =
        DateDetector::matches(QStringLiteral("Jan 10"), at("2026-05-01T09:00:00+02:00"), berlin);
    ASSERT_EQ(spring.size(), 1);
    EXPECT_EQ(shown(spring[0].date), shown(at("2026-01-10T12:00:00+01:00")));
}

TEST(DateDetector, TodayIsTheDayInTheGivenZone) {
    // 23:30 in Los Angeles on March 3 is already March 4 in Berlin.
    const Clock::WallTime now = at("2026-03-03T23:30:00-08:00");
    const QTimeZone losAngeles("America/Los_Angeles");
    EXPECT_EQ(shown(DateDetector::matches(QStringLiteral("today"), now, losAngeles)[0].date),
              shown(at("2026-03-03T12:00:00-08:00")));
    EXPECT_EQ(shown(DateDetector::matches(QStringLiteral("today"), now, berlin)[0].date),
              shown(at("2026-03-04T12:00:00+01:00")));
}

TEST(DateDetector, AddingDaysKeepsTheWallTimeAcrossDaylightSavingChanges) {
    const QTimeZone losAngeles("America/Los_Angeles");
    EXPECT_EQ(shown(DateDetector::addingDays(at("2026-10-30T09:00:00-07:00"), 3, losAngeles)),
              shown(at("2026-11-02T09:00:00-08:00")));
    EXPECT_EQ(shown(DateDetector::addingDays(at("2026-03-27T09:00:00+01:00"), 3, berlin)),
              shown(at("2026-03-30T09:00:00+02:00")));
}

// The clock holds 1677-09-21T00:12:43Z to 2262-04-11T23:47:16Z. Every form reads a far
// day as written: one the clock can hold gives its instant, any other (a year below 1000
// among them) a match without a date (never an overflow, never a day near now).
TEST(DateDetector, FarDaysInEveryFormAreTheirOwnDayOrNoDate) {
    struct Day {
        int year, month, day;
        bool held;
    };
    const Day days[] = {
        {1677, 9, 20, false}, {1677, 9, 21, true}, {2262, 4, 11, true},   {2262, 4, 12, false},
        {2300, 3, 3, false},  {2846, 1, 1, false}, {9999, 12, 31, false}, {1, 1, 1, false},
        {999, 12, 31, false}, {1000, 1, 1, false},
    };
    const char* months[] = {"January", "February", "March",     "April",   "May",      "June",
                            "July",    "August",   "September", "October", "November", "December"};
    const QTimeZone utc = QTimeZone::utc();
    for (const Day& d : days) {
        const QString month = QString::fromLatin1(months[d.month - 1]);
        const QString y = QStringLiteral("%1").arg(d.year, 4, 10, QLatin1Char('0')),
                      m = QString::number(d.month), n = QString::number(d.day);
        const QString iso = QDate(d.year, d.month, d.day).toString(Qt::ISODate);
        const QString weekday = QLocale::c().dayName(QDate(d.year, d.month, d.day).dayOfWeek());
        // The form, and the time of day it stands for.
        const std::pair<QString, QTime> forms[] = {
            {month + ' ' + n + ", " + y, QTime(12, 0)},
            {month.left(3) + ". " + n + "th " + y, QTime(12, 0)},
            {n + ' ' + month + ' ' + y, QTime(12, 0)},
            {n + "th of " + month + ' ' + y, QTime(12, 0)},
            {iso, QTime(12, 0)},
            {m + '/' + n + '/' + y, QTime(12, 0)},
            {weekday + ", " + month + ' ' + n + ", " + y, QTime(12, 0)},
            {month + ' ' + n + ", " + y + " at 5pm", QTime(17, 0)},
            {"9:30am on " + iso, QTime(9, 30)},
            {iso + " 10:00 UTC", QTime(10, 0)},
        };
        for (const auto& [form, time] : forms) {
            const QString text = "Please reply by " + form + ".";
            const auto found = DateDetector::matches(text, at(wednesday), utc);
            ASSERT_EQ(found.size(), 1) << text.toStdString();
            EXPECT_EQ(text.mid(found[0].range.location, found[0].range.length), form) << text.toStdString();
            const QString expected =
                d.held ? QDateTime(QDate(d.year, d.month, d.day), time, utc).toString(Qt::ISODate)
                       : QStringLiteral("none");
            EXPECT_EQ(shown(found[0].date), expected) << text.toStdString();
        }
    }
    // Year 0 is no day at all, yet still a match, not a shorter one without its year.
    const auto yearZero = DateDetector::matches(QStringLiteral("by 0000-01-01."), at(wednesday), utc);
    ASSERT_EQ(yearZero.size(), 1);
    EXPECT_EQ(yearZero[0].range.length, 10);
    EXPECT_EQ(shown(yearZero[0].date), QStringLiteral("none"));
    // Within the clock's last day, a time past its end is no date; its first minutes too.
    EXPECT_EQ(
        shown(DateDetector::matches(QStringLiteral("2262-04-11 at 11:30pm"), at(wednesday), utc)[0].date),
        shown(at("2262-04-11T23:30:00Z")));
    EXPECT_EQ(
        shown(DateDetector::matches(QStringLiteral("2262-04-11 at 11:50pm"), at(wednesday), utc)[0].date),
        QStringLiteral("none"));
    EXPECT_EQ(
        shown(DateDetector::matches(QStringLiteral("1677-09-21 at 12:05am"), at(wednesday), utc)[0].date),
        QStringLiteral("none"));
    EXPECT_EQ(shown(DateDetector::addingDays(at("2262-04-10T12:00:00Z"), 2, utc)), QStringLiteral("none"));
}
