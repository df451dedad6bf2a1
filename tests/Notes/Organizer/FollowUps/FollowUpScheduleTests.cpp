/*
 * Checks how reminder records are planned into deliveries and how local days and quick choices
 * become instants, with the current time passed in so that no test reads a clock. Small helpers
 * turn numbers and ISO text into times, ids and records, and turn results back into UTC text for
 * comparison. Most tests walk a table of named cases through one function under test. The calendar
 * cases use Berlin and Havana because their clock changes fall at different hours, and Havana's
 * touch midnight itself.
 */
#include "Notes/Organizer/FollowUps/FollowUpSchedule.h"

#include <gtest/gtest.h>

namespace vantel {
namespace {

// A text that doesn't parse fails the test with that text but doesn't stop it, so a mistyped table
// entry shows up by itself next to the comparison it spoils.
FollowUpTime utc(const char* text) {
    const QDateTime time = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    EXPECT_TRUE(time.isValid()) << text;
    return followUpTimeOf(time);
}
FollowUpTime seconds(std::int64_t value) {
    return followUpTimeFromSeconds(value);
}
// Converting to UTC lets the expected strings be written with a Z whatever zone the time carries,
// and "none" keeps a missing time readable in a failure message.
QString iso(const std::optional<QDateTime>& time) {
    return time ? time->toUTC().toString(Qt::ISODate) : QStringLiteral("none");
}
QString iso(FollowUpTime time) {
    return iso(dateTimeOf(time));
}

// Pads n with zeros to twelve decimal digits, so id(7) ends in 000000000007. Ids made this way
// sort as text in the order of their numbers, which the ordering cases rely on.
QUuid id(int n) {
    return QUuid(QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

// Times are whole seconds. Without the optional arguments the record is neither snoozed nor
// delivered and has no status, which the plan still treats as able to fall due.
FollowUpReminderRecord reminder(int n, std::int64_t remindAt,
                                std::optional<std::int64_t> snoozed = std::nullopt,
                                std::optional<std::int64_t> delivered = std::nullopt,
                                std::optional<TrackerStatus> status = std::nullopt) {
    FollowUpReminderRecord record{id(n),  seconds(remindAt), std::nullopt, std::nullopt, seconds(0),
                                  status, std::nullopt};
    if (snoozed) record.snoozedUntil = seconds(*snoozed);
    if (delivered) record.deliveredAt = seconds(*delivered);
    return record;
}

// Keeps the order of the records, so a comparison with a list of ids checks the order as well as
// the content.
std::vector<QUuid> ids(const FollowUpSchedule::Delivery& delivery) {
    std::vector<QUuid> result;
    for (const auto& record : delivery.records) result.push_back(record.noteID);
    return result;
}

TEST(ReminderInstant, RoundsDownWithinTheStoredRange) {
    struct Case {
        double seconds;
        std::optional<std::int64_t> expected;
    };
    // Rounding goes down, not toward zero: -0.5 becomes -1 and falls out of range instead of
    // passing as 0. At the top, 253402300799.7 still rounds to the last accepted second, while
    // 253402300800 is one too many. NaN and infinity give no value.
    const Case cases[] = {{0.9, 0},
                          {-0.5, std::nullopt},
                          {253402300799.7, 253402300799},
                          {253402300800.0, std::nullopt},
                          {std::nan(""), std::nullopt},
                          {INFINITY, std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(ReminderInstant::seconds(c.seconds), c.expected) << c.seconds;
    // The same rule holds for times in milliseconds: -500 rounds to second -1 and is refused, 900
    // rounds to second 0.
    EXPECT_EQ(ReminderInstant::seconds(followUpTimeFromMilliseconds(-500)), std::nullopt);
    EXPECT_EQ(ReminderInstant::seconds(followUpTimeFromMilliseconds(900)), 0);
    EXPECT_EQ(ReminderInstant::seconds(followUpTimeFromMilliseconds(253402300799'999)), 253402300799);
    EXPECT_EQ(ReminderInstant::seconds(QDateTime()), std::nullopt);
}

TEST(FollowUpSchedule, PlansDueRemindersAndTheNextOne) {
    const std::int64_t now = 1'000'000;
    using Kind = FollowUpSchedule::Delivery::Kind;
    struct Case {
        const char* name;
        std::vector<FollowUpReminderRecord> records;
        std::vector<int> due;  // in order
        std::optional<std::int64_t> next;
    };
    // A reminder's effective time is its snooze if it has one, else remindAt. It counts as
    // delivered once the mark is no earlier than that time: for now - 5, a mark at now - 5
    // silences it and one at now - 6 doesn't. So a snooze to now - 10 is due again despite a mark
    // at now - 100. A delivered or done reminder doesn't supply the next time either.
    const Case cases[] = {
        {"empty", {}, {}, std::nullopt},
        {"due at now, next a second later", {reminder(1, now), reminder(2, now + 1)}, {1}, now + 1},
        {"delivered for its time", {reminder(1, now - 5, std::nullopt, now - 5)}, {}, std::nullopt},
        {"delivered a second before its time",
         {reminder(1, now - 5, std::nullopt, now - 6)},
         {1},
         std::nullopt},
        {"delivered, future time not counted",
         {reminder(1, now + 5, std::nullopt, now + 5)},
         {},
         std::nullopt},
        {"snooze rules over remindAt", {reminder(1, now - 100, now + 50)}, {}, now + 50},
        {"snoozed into the past", {reminder(1, now - 100, now - 10, now - 100)}, {1}, std::nullopt},
        {"done never due nor next",
         {reminder(1, now - 1, std::nullopt, std::nullopt, TrackerStatus::done),
          reminder(2, now + 9, std::nullopt, std::nullopt, TrackerStatus::done)},
         {},
         std::nullopt},
        {"waiting and open behave alike",
         {reminder(1, now, std::nullopt, std::nullopt, TrackerStatus::waiting),
          reminder(2, now, std::nullopt, std::nullopt, TrackerStatus::open)},
         {1, 2},
         std::nullopt},
        {"ordered by time, then id text",
         {reminder(3, now - 1), reminder(2, now - 1), reminder(1, now - 2), reminder(4, now + 7),
          reminder(5, now + 3)},
         {1, 2, 3},
         now + 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan = FollowUpSchedule::plan(c.records, seconds(now));
        std::vector<QUuid> expected;
        for (int n : c.due) expected.push_back(id(n));
        std::vector<QUuid> got;
        for (const auto& delivery : plan.deliveries) {
            // No case here has more than three due reminders, and up to that number each gets a
            // delivery of its own.
            EXPECT_EQ(delivery.kind, Kind::single);
            EXPECT_EQ(delivery.records.size(), 1u);
            got.push_back(delivery.records.front().noteID);
        }
        EXPECT_EQ(got, expected);
        // The next time is the earliest one still ahead: with reminders at now + 7 and now + 3 it
        // is now + 3.
        EXPECT_EQ(plan.nextDueAt, c.next ? std::optional(seconds(*c.next)) : std::nullopt);
    }
}

// One more due reminder than the largest case above switches the plan from single deliveries to
// one summary.
TEST(FollowUpSchedule, FourDueBecomeOneOrderedSummary) {
    const std::int64_t now = 500;
    const auto plan = FollowUpSchedule::plan(
        {reminder(4, 400), reminder(2, 100), reminder(3, 100), reminder(1, 300), reminder(5, 900)},
        seconds(now));
    ASSERT_EQ(plan.deliveries.size(), 1u);
    EXPECT_EQ(plan.deliveries[0].kind, FollowUpSchedule::Delivery::Kind::summary);
    // Ids 2 and 3 share time 100 and are ordered by id, followed by 1 at 300 and 4 at 400. Id 5 at
    // 900 lies after now, so it is left out and becomes the next time.
    EXPECT_EQ(ids(plan.deliveries[0]), (std::vector<QUuid>{id(2), id(3), id(1), id(4)}));
    EXPECT_EQ(plan.nextDueAt, seconds(900));
}

TEST(FollowUpSchedule, EqualTimesOrderByUpperCaseIdText) {
    // Qt orders QUuid by variant first; the text order must win.
    const QUuid a(QStringLiteral("{0000000a-0000-0000-c000-000000000000}"));
    const QUuid b(QStringLiteral("{0000000b-0000-0000-0000-000000000000}"));
    // The later id goes in first, so a plan that merely kept the input order would fail too.
    auto first = reminder(0, 10);
    first.noteID = b;
    auto second = reminder(0, 10);
    second.noteID = a;
    const auto plan = FollowUpSchedule::plan({first, second}, seconds(10));
    ASSERT_EQ(plan.deliveries.size(), 2u);
    EXPECT_EQ(plan.deliveries[0].records[0].noteID, a);
    EXPECT_EQ(plan.deliveries[1].records[0].noteID, b);
}

TEST(FollowUpCalendar, SkippedTimesMoveToTheGapsEndAndRepeatedOnesTakeTheFirst) {
    const QTimeZone berlin("Europe/Berlin");
    const QTimeZone havana("America/Havana");
    struct Case {
        const QTimeZone* zone;
        QDate date;
        QTime time;
        const char* expected;
    };
    // In Berlin's spring gap the clock jumps from 02:00 to 03:00, so 02:30 doesn't exist and
    // becomes the gap's end, 01:00 UTC. In autumn 02:30 occurs twice, and the first reading, at
    // UTC+2, gives 00:30 UTC. Havana's changes do the same to 00:00 and 00:30, which matters to
    // code that looks for the start of a day.
    const Case cases[] = {
        {&berlin, {2026, 3, 29}, {2, 30}, "2026-03-29T01:00:00Z"},  // gap: 03:00 CEST, not 03:30
        {&berlin, {2026, 3, 29}, {3, 0}, "2026-03-29T01:00:00Z"},
        {&berlin, {2026, 10, 25}, {2, 30}, "2026-10-25T00:30:00Z"},  // repeated: the CEST reading
        {&havana, {2026, 3, 8}, {0, 0}, "2026-03-08T05:00:00Z"},     // midnight skipped: 01:00
        {&havana, {2026, 3, 8}, {0, 30}, "2026-03-08T05:00:00Z"},
        {&havana, {2026, 11, 1}, {0, 0}, "2026-11-01T04:00:00Z"},  // midnight repeated: the first
        {&havana, {2026, 11, 1}, {0, 30}, "2026-11-01T04:30:00Z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(iso(FollowUpCalendar::at(c.date, c.time, *c.zone)), QString::fromLatin1(c.expected))
            << c.zone->id().constData() << ' ' << c.date.toString(Qt::ISODate).toStdString() << ' '
            << c.time.toString().toStdString();
}

TEST(FollowUpSchedule, NextMondayIsMidnightOfTheComingMonday) {
    const QTimeZone berlin("Europe/Berlin");
    const QTimeZone havana("America/Havana");
    struct Case {
        const QTimeZone* zone;
        const char* now;
        const char* expected;
    };
    // The result is a local midnight, not a fixed number of hours ahead. From Monday 23 March,
    // 15:00 in Berlin, it is 30 March 00:00 at UTC+2, or 22:00 UTC on the 29th. A Monday never
    // yields itself.
    const Case cases[] = {
        {&berlin, "2026-03-23T14:00:00Z", "2026-03-29T22:00:00Z"},  // Monday 15:00 CET: a week on, in CEST
        {&berlin, "2026-03-29T21:00:00Z", "2026-03-29T22:00:00Z"},  // Sunday 23:00: the next day
        {&berlin, "2026-03-25T09:00:00Z", "2026-03-29T22:00:00Z"},  // Wednesday
        {&berlin, "2026-10-25T00:30:00Z", "2026-10-25T23:00:00Z"},  // repeated Sunday hour
        {&havana, "2026-03-08T05:00:00Z", "2026-03-09T04:00:00Z"},  // Sunday begun at 01:00
        {&havana, "2026-03-08T04:59:00Z", "2026-03-09T04:00:00Z"},  // Saturday 23:59
        {&havana, "2026-11-01T05:30:00Z", "2026-11-02T05:00:00Z"},  // second 00:30 of Sunday
    };
    for (const Case& c : cases)
        EXPECT_EQ(iso(FollowUpSchedule::nextMonday(utc(c.now), *c.zone)), QString::fromLatin1(c.expected))
            << c.now;
}

TEST(FollowUpTiming, QuickChoicesGiveTheDayAndNineOClock) {
    const QTimeZone berlin("Europe/Berlin");
    const QTimeZone havana("America/Havana");
    using Choice = FollowUpQuickChoice;
    struct Case {
        const char* name;
        const QTimeZone* zone;
        Choice choice;
        const char* now;
        const char* dueOn;
        const char* remindAt;
    };
    // Days are counted on the local calendar, since adding 24 hours can miss. Havana's 7 March
    // 23:30 plus 24 hours is 9 March 00:30, skipping the 8th, and Berlin's 25 October 00:30 plus
    // 24 hours is still the 25th. A picked instant counts by its local day as well: 4 May 23:30
    // UTC is already 5 May in Berlin. A reminder for today may lie before now.
    const Case cases[] = {
        // "Tomorrow Morning" is the tomorrow rule's 09:00.
        {"23:30 before the spring change", &berlin, Choice::tomorrow(), "2026-03-28T22:30:00Z", "2026-03-29",
         "2026-03-29T07:00:00Z"},
        {"00:30 on the spring change", &berlin, Choice::tomorrow(), "2026-03-28T23:30:00Z", "2026-03-30",
         "2026-03-30T07:00:00Z"},
        {"23:30 before the autumn change", &berlin, Choice::tomorrow(), "2026-10-24T21:30:00Z", "2026-10-25",
         "2026-10-25T08:00:00Z"},
        {"00:30 on the autumn change", &berlin, Choice::tomorrow(), "2026-10-24T22:30:00Z", "2026-10-26",
         "2026-10-26T08:00:00Z"},
        {"Havana 23:30 before midnight is skipped", &havana, Choice::tomorrow(), "2026-03-08T04:30:00Z",
         "2026-03-08", "2026-03-08T13:00:00Z"},
        {"Havana second 00:30", &havana, Choice::tomorrow(), "2026-11-01T05:30:00Z", "2026-11-02",
         "2026-11-02T14:00:00Z"},
        {"in three days over the change", &berlin, Choice::inThreeDays(), "2026-03-27T12:00:00Z",
         "2026-03-30", "2026-03-30T07:00:00Z"},
        {"next week from a Monday", &berlin, Choice::nextWeek(), "2026-03-23T14:00:00Z", "2026-03-30",
         "2026-03-30T07:00:00Z"},
        {"a day today after nine is due at once", &berlin,
         Choice::onDay(QDateTime::fromString(QStringLiteral("2026-05-04T16:00:00Z"), Qt::ISODate)),
         "2026-05-04T15:00:00Z", "2026-05-04", "2026-05-04T07:00:00Z"},
        {"a day picked late in the evening keeps its local day", &berlin,
         Choice::onDay(QDateTime::fromString(QStringLiteral("2026-05-04T23:30:00Z"), Qt::ISODate)),
         "2026-05-01T10:00:00Z", "2026-05-05", "2026-05-05T07:00:00Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto timing = FollowUpTiming::make(c.choice, utc(c.now), *c.zone);
        // Fatal on purpose, because the lines below dereference the timing.
        ASSERT_TRUE(timing);
        EXPECT_EQ(timing->dueOn, QString::fromLatin1(c.dueOn));
        EXPECT_EQ(iso(timing->remindAt), QString::fromLatin1(c.remindAt));
    }
}

TEST(FollowUpTiming, NothingBeyondTheReminderRange) {
    const QTimeZone zone("Europe/Berlin");
    // This day lies past the last second a reminder can hold, so no timing comes back. An invalid
    // date gives none either.
    const QDateTime year10000(QDate(10000, 1, 3), QTime(12, 0), Qt::UTC);
    EXPECT_FALSE(
        FollowUpTiming::make(FollowUpQuickChoice::onDay(year10000), utc("2026-01-01T00:00:00Z"), zone));
    EXPECT_FALSE(
        FollowUpTiming::make(FollowUpQuickChoice::onDay(QDateTime()), utc("2026-01-01T00:00:00Z"), zone));
    // Choices compare by kind and picked day, even for a day that can't be scheduled.
    EXPECT_EQ(FollowUpQuickChoice::onDay(year10000), FollowUpQuickChoice::onDay(year10000));
    EXPECT_FALSE(FollowUpQuickChoice::tomorrow() == FollowUpQuickChoice::nextWeek());
}

}  // namespace
}  // namespace vantel
