/*
 * Checks what TodaySummary::make builds for a given moment and time zone: which emails and tracked
 * items land in which section, in what order, and where the day and week limits fall. Small
 * helpers build rows whose ids derive from a number, so an assertion can name the row it expects
 * by building it again. The tests are mostly tables: a loop fills a row from each case, calls make
 * with a fixed now and the Berlin zone, and compares ids or sizes. The last test covers
 * deadlineTitle, which works on one item and a tracker list without a summary.
 */
#include "Home/Lists/TodaySummary.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace vantel {
namespace {

using namespace std::chrono_literals;

// Berlin, so days are 23 and 25 hours long around its DST changes.
const QTimeZone berlin("Europe/Berlin");

// The strings end in Z and are read as UTC, so the moments in the tables do not shift with the
// zone of the machine running the tests.
Clock::WallTime utc(const char* iso) {
    const QDateTime moment = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
    return Clock::WallTime(std::chrono::milliseconds(moment.toMSecsSinceEpoch()));
}

ThreadItem email(int n) {
    ThreadItem item;
    // The number is padded with zeros to twelve decimal digits and fills the last group, so
    // email(1) ends in 000000000001. The same n gives the same id again, which lets assertions
    // write email(2).id without keeping the row.
    item.id = QUuid(QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0')));
    item.title = QStringLiteral("Email %1").arg(n);
    return item;
}

// The default stage, interview, counts as active, so tests that are not about stages get items
// that may show deadlines, dates and quiet. The ids start with 1 where those of email start with
// 0, so the two kinds cannot match by accident.
ApplicationSummary application(int n, ApplicationStage stage = ApplicationStage::interview) {
    ApplicationSummary item;
    item.id = QUuid(QStringLiteral("10000000-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0')));
    item.companyName = QStringLiteral("Company %1").arg(n);
    item.role = QStringLiteral("Role");
    item.stage = StageRef::builtin(stage);
    return item;
}

// The row order is kept, so comparing the result checks the sorting as well as the membership.
std::vector<QUuid> ids(const std::vector<ThreadItem>& rows) {
    std::vector<QUuid> out;
    for (const ThreadItem& row : rows) out.push_back(row.id);
    return out;
}

std::vector<QUuid> ids(const std::vector<ApplicationSummary>& rows) {
    std::vector<QUuid> out;
    for (const ApplicationSummary& row : rows) out.push_back(row.id);
    return out;
}

// Which of the three email sections hold the email, as letters: "r", "d", "w".
std::string sectionsOf(const TodaySummary& summary, const QUuid& id) {
    std::string out;
    const auto has = [&](const std::vector<ThreadItem>& rows) {
        return std::any_of(rows.begin(), rows.end(), [&](const ThreadItem& row) { return row.id == id; });
    };
    // An email held by two sections gives a string such as "rd". The expected values have one
    // letter at most, so a double entry fails the comparison.
    if (has(summary.reminders)) out += 'r';
    if (has(summary.due)) out += 'd';
    if (has(summary.waitingLong)) out += 'w';
    return out;
}

// 09:00 on 31 March 2024 in Berlin, the 23-hour day: today began at 00:00 CET
// (23:00 UTC the day before) and tomorrow begins at 00:00 CEST, 23 hours later.
const Clock::WallTime springNow = utc("2024-03-31T07:00:00Z");
const Clock::WallTime springTomorrow = utc("2024-03-31T22:00:00Z");

// The cases fix an order of precedence. Done hides the email from the three sections; then a
// reminder decides alone, showing the email if it falls before tomorrow and hiding it otherwise;
// then a due day of today or earlier wins; long waiting comes last.
TEST(TodaySummary, FollowedEmailLandsInOneSectionAtMost) {
    const Clock::WallTime now = springNow;
    struct Case {
        const char* name;
        std::optional<TrackerStatus> status;
        std::optional<Clock::WallTime> remindAt;
        std::optional<QString> dueOn;
        std::optional<Clock::WallTime> statusSince;
        std::string sections;
    };
    const auto waited = [&](std::chrono::seconds s) { return std::optional<Clock::WallTime>(now - s); };
    // The waiting limit is strict: 604,800 seconds is exactly 7 days and stays out, while 604,801
    // is in. Waiting also needs a known start and the waiting status itself, as the last three
    // rows show.
    const Case cases[] = {
        {"done, whatever else", TrackerStatus::done, now - 1h, "2024-03-30", waited(30 * 24h), ""},
        {"reminder at 23:00 today", TrackerStatus::open, utc("2024-03-31T21:00:00Z"), {}, {}, "r"},
        {"reminder a second before tomorrow", {}, springTomorrow - 1s, {}, {}, "r"},
        {"reminder overdue since days", TrackerStatus::open, now - 72h, {}, {}, "r"},
        {"reminder tomorrow keeps overdue and long waiting out", TrackerStatus::waiting, springTomorrow,
         "2024-03-01", waited(30 * 24h), ""},
        {"reminder today and due today", TrackerStatus::open, now + 1h, "2024-03-31", {}, "r"},
        {"due yesterday and waiting 10 days",
         TrackerStatus::waiting,
         {},
         "2024-03-30",
         waited(10 * 24h),
         "d"},
        {"due today", TrackerStatus::open, {}, "2024-03-31", {}, "d"},
        {"due today without a status", {}, {}, "2024-03-31", {}, "d"},
        {"due tomorrow", TrackerStatus::open, {}, "2024-04-01", {}, ""},
        {"waiting exactly 7 days", TrackerStatus::waiting, {}, {}, waited(604'800s), ""},
        {"waiting 7 days and a second", TrackerStatus::waiting, {}, {}, waited(604'801s), "w"},
        {"waiting without a start", TrackerStatus::waiting, {}, {}, {}, ""},
        {"open for weeks", TrackerStatus::open, {}, {}, waited(30 * 24h), ""},
        {"no status for weeks", {}, {}, {}, waited(30 * 24h), ""},
    };
    for (const Case& c : cases) {
        ThreadItem item = email(1);
        item.status = c.status;
        item.remindAt = c.remindAt;
        item.dueOn = c.dueOn;
        item.statusSince = c.statusSince;
        // The same email goes in as pinned and as followed, so one call shows that the pinned list
        // ignores the precedence rules: even the done email stays there.
        const TodaySummary summary = TodaySummary::make({item}, {item}, {}, {}, now, berlin);
        EXPECT_EQ(sectionsOf(summary, item.id), c.sections) << c.name;
        EXPECT_EQ(ids(summary.pinned), std::vector<QUuid>{item.id}) << c.name << ": pinned passes through";
    }
}

TEST(TodaySummary, DayAndWeekBoundsFollowTheZoneToTheSecond) {
    // Today's start and tomorrow's start on both DST days and on a plain one, worked out by
    // hand; the week limit is now plus 604,800 s, whatever the wall clock does meanwhile.
    struct Case {
        const char* name;
        Clock::WallTime now, startOfToday, startOfTomorrow;
    };
    // Berlin is at UTC+1 in winter and UTC+2 in summer. On 27 October 2024 the day starts at 22:00
    // UTC the evening before and ends at 23:00 UTC, which makes 25 hours. In the third case now is
    // 20:00 local time, and the week limit falls at 21:00 local time on 5 April, because the
    // seconds are counted and not the clock hours.
    const Case cases[] = {
        {"23-hour day", springNow, utc("2024-03-30T23:00:00Z"), springTomorrow},
        {"25-hour day", utc("2024-10-27T08:00:00Z"), utc("2024-10-26T22:00:00Z"),
         utc("2024-10-27T23:00:00Z")},
        {"week crossing the spring change", utc("2024-03-29T19:00:00Z"), utc("2024-03-28T23:00:00Z"),
         utc("2024-03-29T23:00:00Z")},
        {"plain day", utc("2024-06-12T12:00:00Z"), utc("2024-06-11T22:00:00Z"), utc("2024-06-12T22:00:00Z")},
    };
    for (const Case& c : cases) {
        std::vector<ThreadItem> followed;
        // One reminder falls in the last second of today and one at the first moment of tomorrow,
        // so the day's end is exclusive and just followed[0] may appear.
        const Clock::WallTime reminders[] = {c.startOfTomorrow - 1s, c.startOfTomorrow};
        for (int i = 0; i < 2; ++i) {
            ThreadItem item = email(i);
            item.remindAt = reminders[i];
            followed.push_back(item);
        }
        std::vector<ApplicationSummary> items;
        std::vector<ItemFieldDate> fields;
        // The four moments sit just outside and exactly on each limit. Both limits are inclusive,
        // so indexes 1 and 2 stay; a deadline earlier today still shows, although it is already
        // past.
        const Clock::WallTime moments[] = {c.startOfToday - 1s, c.startOfToday, c.now + 604'800s,
                                           c.now + 604'801s};
        for (int i = 0; i < 4; ++i) {
            ApplicationSummary item = application(i);
            item.deadline = moments[i];
            items.push_back(item);
            // The field date repeats the deadline's moment for the same item, so both lists are
            // held to the same window.
            fields.push_back({item.id, QUuid::createUuid(), QStringLiteral("Interview"), moments[i]});
        }
        const TodaySummary summary = TodaySummary::make({}, followed, items, fields, c.now, berlin);
        EXPECT_EQ(ids(summary.reminders), std::vector<QUuid>{followed[0].id}) << c.name;
        EXPECT_EQ(ids(summary.deadlines), (std::vector<QUuid>{items[1].id, items[2].id})) << c.name;
        // This has to be an ASSERT, since the next lines index into the list and would read past
        // its end if it were shorter.
        ASSERT_EQ(summary.fieldDates.size(), 2u) << c.name;
        EXPECT_EQ(summary.fieldDates[0].item.id, items[1].id) << c.name;
        EXPECT_EQ(summary.fieldDates[1].item.id, items[2].id) << c.name;
    }
}

TEST(TodaySummary, SectionsSortStablyAndPinnedStaysAsGiven) {
    const Clock::WallTime now = springNow;
    std::vector<ThreadItem> followed;
    // The change is applied before the copy into followed, so the stored row carries it. The order
    // of the add calls is the input order that ties must keep.
    const auto add = [&](int n, auto change) {
        ThreadItem item = email(n);
        change(item);
        followed.push_back(item);
    };
    add(1, [&](ThreadItem& e) { e.remindAt = now - 1h; });
    add(2, [&](ThreadItem& e) { e.remindAt = now - 5h; });
    add(3, [&](ThreadItem& e) { e.remindAt = now - 1h; });  // ties with 1, stays after it
    add(4, [&](ThreadItem& e) { e.dueOn = QStringLiteral("2024-03-31"); });
    add(5, [&](ThreadItem& e) { e.dueOn = QStringLiteral("2024-01-02"); });
    add(6, [&](ThreadItem& e) { e.dueOn = QStringLiteral("2024-03-31"); });
    const auto waiting = [&](std::chrono::hours h) {
        // The inner lambda copies h because h is a parameter of the outer one and is gone by the
        // time add calls the returned function.
        return [=](ThreadItem& e) {
            e.status = TrackerStatus::waiting;
            e.statusSince = now - h;
        };
    };
    add(7, waiting(9 * 24h));
    add(8, waiting(20 * 24h));

    ThreadItem doneAndPinned = email(9);
    doneAndPinned.status = TrackerStatus::done;
    // Emails 6, 9 and 1, in an order that no sort by number would give. Email 9 is done and is not
    // among the followed ones, so the list can match only if it is passed through untouched.
    const std::vector<ThreadItem> pinned{followed[5], doneAndPinned, followed[0]};

    const TodaySummary summary = TodaySummary::make(pinned, followed, {}, {}, now, berlin);
    EXPECT_EQ(summary.pinned, pinned);
    // Oldest reminder first: email 2 from 5 hours ago, then 1 and 3, which tie at 1 hour and keep
    // their input order. The due list likewise puts 2 January before the two emails due today, and
    // waitingLong puts 20 days before 9.
    EXPECT_EQ(ids(summary.reminders), (std::vector<QUuid>{email(2).id, email(1).id, email(3).id}));
    EXPECT_EQ(ids(summary.due), (std::vector<QUuid>{email(5).id, email(4).id, email(6).id}));
    EXPECT_EQ(ids(summary.waitingLong), (std::vector<QUuid>{email(8).id, email(7).id}));
}

TEST(TodaySummary, OnlyActiveItemsShowDeadlinesDatesAndQuiet) {
    const Clock::WallTime now = springNow;
    const Clock::WallTime soon = now + 24h;
    struct Case {
        const char* name;
        ApplicationStage stage;
        std::optional<Clock::WallTime> lastEmailAt;
        bool archived, atDoneStage;
        bool active;
    };
    // Silence ends an application at the applied stage somewhere between 29 and 31 days, but 20
    // quiet days leave one at interview active. Offer, rejected, a done stage and archiving each
    // make the item inactive by themselves.
    const Case cases[] = {
        {"applied, heard 29 days ago", ApplicationStage::applied, now - 29 * 24h, false, false, true},
        {"applied, unheard for 31 days", ApplicationStage::applied, now - 31 * 24h, false, false, false},
        {"offer", ApplicationStage::offer, {}, false, false, false},
        {"rejected", ApplicationStage::rejected, {}, false, false, false},
        {"at a done stage", ApplicationStage::interview, {}, false, true, false},
        {"archived", ApplicationStage::interview, now - 20 * 24h, true, false, false},
        {"interview, quiet for 20 days", ApplicationStage::interview, now - 20 * 24h, false, false, true},
    };
    for (const Case& c : cases) {
        ApplicationSummary item = application(1, c.stage);
        item.lastEmailAt = c.lastEmailAt;
        // The deadline and the field date both lie 24 hours ahead, well inside the week, so
        // nothing but the item's being active decides whether they show.
        item.deadline = soon;
        if (c.archived) item.archivedAt = now - 1h;
        item.atDoneStage = c.atDoneStage;
        const ItemFieldDate field{item.id, QUuid::createUuid(), QStringLiteral("Start"), soon};
        const TodaySummary summary = TodaySummary::make({}, {}, {item}, {field}, now, berlin);
        EXPECT_EQ(summary.deadlines.size(), c.active ? 1u : 0u) << c.name;
        EXPECT_EQ(summary.fieldDates.size(), c.active ? 1u : 0u) << c.name;
        // Worked out from the case, not listed in it: the rows heard 29 and 20 days ago are quiet,
        // while the archived row, also at 20 days, is not because it is inactive.
        const bool quiet = c.active && c.lastEmailAt && now - *c.lastEmailAt >= 14 * 24h;
        EXPECT_EQ(summary.quiet.size(), quiet ? 1u : 0u) << c.name;
    }
}

TEST(TodaySummary, QuietCountsWholeDaysFromTheLastEmail) {
    const Clock::WallTime now = springNow;
    struct Case {
        const char* name;
        Clock::WallTime lastEmailAt;
        bool quiet;
    };
    // The limit is inclusive at 14 days, and one second less counts as 13 whole days. An email
    // dated in the future gives a negative age, which must not count as quiet.
    const Case cases[] = {
        {"13 days 23 hours", now - (14 * 24h - 1h), false},
        {"14 days less a second", now - (14 * 24h - 1s), false},
        {"14 days", now - 14 * 24h, true},
        {"in the future", now + 30 * 24h, false},
    };
    for (const Case& c : cases) {
        ApplicationSummary item = application(1);
        item.lastEmailAt = c.lastEmailAt;
        EXPECT_EQ(TodaySummary::make({}, {}, {item}, {}, now, berlin).quiet.size(), c.quiet ? 1u : 0u)
            << c.name;
    }

    std::vector<ApplicationSummary> items;
    // The longest silence comes first: 40 days at index 1, 20 at index 3, then the two at 15 in
    // input order, 0 before 2.
    for (int days : {15, 40, 15, 20}) {
        ApplicationSummary item = application(static_cast<int>(items.size()));
        item.lastEmailAt = now - days * 24h;
        items.push_back(item);
    }
    EXPECT_EQ(ids(TodaySummary::make({}, {}, items, {}, now, berlin).quiet),
              (std::vector<QUuid>{items[1].id, items[3].id, items[0].id, items[2].id}));
}

TEST(TodaySummary, FieldDatesNeedTheirItemAndKeepTheFirstOfADuplicate) {
    const Clock::WallTime now = springNow;
    ApplicationSummary item = application(1);
    // Both items share an id and differ in role, so the comparisons with item below show that the
    // first one is used.
    ApplicationSummary duplicate = item;
    duplicate.role = QStringLiteral("Second copy");
    const QUuid fieldA("{aaaaaaaa-0000-0000-0000-00000000000a}");
    const QUuid fieldB("{bbbbbbbb-0000-0000-0000-00000000000b}");
    // The orphan has the earliest date but belongs to an item that is not passed in, so it is
    // dropped. The call in 2 hours then comes before the start in 48, the reverse of the input.
    const std::vector<ItemFieldDate> values{
        {item.id, fieldA, QStringLiteral("Start"), now + 48h},
        {application(2).id, fieldA, QStringLiteral("Orphan"), now + 1h},
        {item.id, fieldB, QStringLiteral("Call"), now + 2h},
    };
    const TodaySummary summary = TodaySummary::make({}, {}, {item, duplicate}, values, now, berlin);
    ASSERT_EQ(summary.fieldDates.size(), 2u);
    EXPECT_EQ(summary.fieldDates[0], (TodayFieldDate{values[2], item}));
    EXPECT_EQ(summary.fieldDates[1], (TodayFieldDate{values[0], item}));
    // The id joins the item's id and the field's id with a bar, without braces and with the
    // letters in upper case. Both halves are needed, as one item can have several dates.
    EXPECT_EQ(summary.fieldDates[0].id(),
              QStringLiteral("10000000-0000-0000-0000-000000000001|BBBBBBBB-0000-0000-0000-00000000000B"));
}

TEST(TodaySummary, EmptyInputsGiveSevenEmptyLists) {
    // The comparison covers the whole summary, so a list that is filled without input would fail
    // here.
    EXPECT_EQ(TodaySummary::make({}, {}, {}, {}, springNow, berlin), TodaySummary{});
}

TEST(TodaySummary, DeadlineTitleNamesOnlyTheUsersOwnTrackers) {
    ApplicationSummary item = application(1);
    item.companyName = QStringLiteral("Acme");
    item.role = QStringLiteral("Intern");
    const QUuid own = QUuid::createUuid();
    const std::vector<TrackerInfo> trackers{
        {TrackerInfo::internshipsID(), QStringLiteral("Internships"), true, {}},
        {own, QStringLiteral("Grants"), false, {}}};
    struct Case {
        QUuid tracker;
        QString title;
    };
    // Internships is in the tracker list and still adds no third part, and an id missing from the
    // list adds none either. Only Grants is appended to the company and role.
    const Case cases[] = {
        {TrackerInfo::internshipsID(), QStringLiteral("Acme \u00B7 Intern")},
        {QUuid::createUuid(), QStringLiteral("Acme \u00B7 Intern")},
        {own, QStringLiteral("Acme \u00B7 Intern \u00B7 Grants")},
    };
    for (const Case& c : cases) {
        item.trackerID = c.tracker;
        EXPECT_EQ(TodaySummary::deadlineTitle(item, trackers), c.title);
    }
}

}  // namespace
}  // namespace vantel
