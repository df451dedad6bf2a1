/*
 * Turns lines of note text into calendar events, writes events as iCalendar text and hands the
 * file to an opener behind a confirmation alert. The cases share one fixed instant and the Berlin
 * zone, so "Tuesday" or "tomorrow" gives the same date on whatever day they run. The iCalendar
 * text is compared byte for byte and also parsed by Python's icalendar module, which has to be
 * installed for /usr/bin/python3. Recording fakes take the place of the opener and the alerts, so
 * a case can script the button pressed and then look at the files handed over.
 */
#include "Notes/Calendar/CalendarHandOff.h"

#include "Support/Sha256.h"
#include "Support/Uuid.h"
#include "TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

namespace vantel {
namespace {

using namespace std::chrono_literals;

// A zone with summer time, so the offset depends on the date: one hour ahead of UTC in early March
// 2026, two hours from 29 March. 3pm on 3 March is 14:00Z, while noon on 12 May is 10:00Z.
const QTimeZone berlin("Europe/Berlin");

// Text passed here must end in Z. Without it Qt::ISODate reads the text as local time, and the
// expected values would shift with the machine's zone.
Clock::WallTime utc(const char* text) {
    const QDateTime time = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    return Clock::WallTime(std::chrono::milliseconds(time.toMSecsSinceEpoch()));
}
// Relative words count from this Monday: "Tuesday" and "tomorrow" are 3 March, "Friday" is 6
// March.
const Clock::WallTime now = utc("2026-03-02T09:00:00Z");  // Monday 10:00 in Berlin

// The date words, list or heading marks and emphasis are cut from the line, and what remains is
// the title. A line that is nothing but a date gets the title "Event".
TEST(CalendarHandOff, ReadsTheLinesDateAndTitle) {
    // Start and end are UTC text. For an all-day event they are two local midnights, the end being
    // the midnight after the day.
    struct Case {
        const char* line;
        const char* title;
        const char* start;
        const char* end;
        bool allDay;
    };
    // A time without an end lasts one hour, and a range such as 3-5pm brings its own end. Friday
    // as a whole day starts at Berlin midnight, 2026-03-05T23:00Z, and "Friday midnight" is that
    // same start of Friday. A zone in the text overrides Berlin: 9am at UTC+05:30 is 03:30Z. March
    // 31 falls after the clocks change, so its midnight is 22:00Z and not 23:00Z.
    const Case cases[] = {
        {"Interview Tuesday 3pm", "Interview", "2026-03-03T14:00:00Z", "2026-03-03T15:00:00Z", false},
        {"- [ ] Call the recruiter on Friday", "Call the recruiter", "2026-03-05T23:00:00Z",
         "2026-03-06T23:00:00Z", true},
        {"## **Dentist** 12 May at noon", "Dentist", "2026-05-12T10:00:00Z", "2026-05-12T11:00:00Z", false},
        {"  tomorrow  ", "Event", "2026-03-02T23:00:00Z", "2026-03-03T23:00:00Z", true},
        {"Call 3-5pm tomorrow", "Call", "2026-03-03T14:00:00Z", "2026-03-03T16:00:00Z", false},
        {"Sync at 17:00 UTC", "Sync", "2026-03-02T17:00:00Z", "2026-03-02T18:00:00Z", false},
        {"Deploy Friday midnight", "Deploy", "2026-03-05T23:00:00Z", "2026-03-06T00:00:00Z", false},
        {"Standup 9am UTC+05:30", "Standup", "2026-03-02T03:30:00Z", "2026-03-02T04:30:00Z", false},
        {"Rent due March 31", "Rent due", "2026-03-30T22:00:00Z", "2026-03-31T22:00:00Z",
         true},  // over the change
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto event = CalendarHandOff::event(QString::fromUtf8(c.line), now, berlin);
        // The event is an optional, so the case has to stop here when it is empty; the lines below
        // dereference it.
        ASSERT_TRUE(event);
        EXPECT_EQ(event->title, QString::fromUtf8(c.title));
        EXPECT_EQ(event->start, utc(c.start));
        EXPECT_EQ(event->end, utc(c.end));
        EXPECT_EQ(event->allDay, c.allDay);
    }
    // Text without a date and text of blanks both give an empty optional, not an event with a
    // default day.
    EXPECT_FALSE(CalendarHandOff::event(QStringLiteral("Nothing to see"), now, berlin));
    EXPECT_FALSE(CalendarHandOff::event(QStringLiteral("   "), now, berlin));
}

// The clock ends at 2262-04-11T23:47:16Z: a day past it is no date, and an end past it
// stays at the start, as when the calendar cannot add the day.
TEST(CalendarHandOff, FarDaysAreNoDateAndEndsPastTheClockStayAtTheStart) {
    // With UTC the written day and the clock's day are the same, so the limit is not moved by a
    // zone offset.
    const QTimeZone zone = QTimeZone::utc();
    EXPECT_FALSE(CalendarHandOff::event(QStringLiteral("Renew by 2300-03-03"), now, zone));
    EXPECT_FALSE(CalendarHandOff::event(QStringLiteral("Party 9999-12-31 at 5pm"), now, zone));
    // 11:30pm is still before the limit of 23:47:16, but the usual one-hour end would be 00:30 on
    // 12 April, past it. The end then falls back to the start.
    const auto late = CalendarHandOff::event(QStringLiteral("Launch 2262-04-11 at 11:30pm"), now, zone);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->start, utc("2262-04-11T23:30:00Z"));
    EXPECT_EQ(late->end, late->start);
    // Midnight on 11 April can be stored and the following midnight cannot, so the whole-day event
    // also ends where it starts.
    const auto lastDay = CalendarHandOff::event(QStringLiteral("Launch 2262-04-11"), now, zone);
    ASSERT_TRUE(lastDay);
    EXPECT_EQ(lastDay->start, utc("2262-04-11T00:00:00Z"));
    EXPECT_EQ(lastDay->end, lastDay->start);
}

// Written with lower-case hex letters to show that the file's UID is in upper case: 0a1b2c3d comes
// out as 0A1B2C3D.
const QUuid first(QStringLiteral("{0a1b2c3d-0000-4000-8000-000000000001}"));
const QUuid second(QStringLiteral("{0a1b2c3d-0000-4000-8000-000000000002}"));

// Builds the text that both the byte comparison and the Python reader check, so the two cases
// judge the same output.
QString handOff() {
    // The title holds what iCalendar text has to escape: a comma, a semicolon, a backslash and
    // line breaks. LF and CRLF each become a single \n escape, and the control characters 0x07,
    // 0x7F and U+0085 are dropped.
    const CalendarEvent timed{
        QStringLiteral("Interview, round 2; bring CV \\ notes\nand\r\nlaptop\x07\x7f\u0085!"),
        utc("2026-03-03T14:00:00Z"), utc("2026-03-03T15:00:00Z"), false};
    // The instant is noon UTC on 31 January, so the day after it rolls into February. The 80 x's
    // bring the SUMMARY line to 97 characters, and the expected text keeps it on one line.
    const CalendarEvent monthEnd = CalendarHandOff::allDay(
        QStringLiteral("Deadline ") + QString(80, QLatin1Char('x')), utc("2026-01-31T12:00:00Z"), berlin);
    return CalendarHandOff::ics({{timed, first}, {monthEnd, second}}, now, berlin);
}

TEST(CalendarHandOff, WritesTheFileByteForByte) {
    // Lines end in CRLF. DTSTAMP is the time passed as now. The timed event is written in UTC with
    // a Z, the all-day one as plain dates whose DTEND is the day after: 20260131 to 20260201.
    const QString expected = QStringLiteral(
        "BEGIN:VCALENDAR\r\n"
        "VERSION:2.0\r\n"
        "PRODID:-//Vantel//Calendar Hand-off//EN\r\n"
        "BEGIN:VEVENT\r\n"
        "UID:0A1B2C3D-0000-4000-8000-000000000001@calendar.vantel.invalid\r\n"
        "DTSTAMP:20260302T090000Z\r\n"
        "DTSTART:20260303T140000Z\r\n"
        "DTEND:20260303T150000Z\r\n"
        "SUMMARY:Interview\\, round 2\\; bring CV \\\\ notes\\nand\\nlaptop!\r\n"
        "END:VEVENT\r\n"
        "BEGIN:VEVENT\r\n"
        "UID:0A1B2C3D-0000-4000-8000-000000000002@calendar.vantel.invalid\r\n"
        "DTSTAMP:20260302T090000Z\r\n"
        "DTSTART;VALUE=DATE:20260131\r\n"
        "DTEND;VALUE=DATE:20260201\r\n"
        "SUMMARY:Deadline "
        "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\r\n"
        "END:VEVENT\r\n"
        "END:VCALENDAR\r\n");
    EXPECT_EQ(handOff(), expected);
}

// What python3-icalendar reads back: one object per event.
QJsonArray readBack(const QString& ics) {
    test::TemporaryFolder folder;
    QFile file(folder.file(QStringLiteral("events.ics")));
    // EXPECT and not ASSERT, because the fatal form returns without a value and does not compile
    // in a function that returns one.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ics.toUtf8());
    // Closing flushes the bytes to disk; Python opens the file by path and could otherwise read it
    // short.
    file.close();
    // The word 'date ' in front marks an all-day value. The script tests for datetime and not for
    // date because datetime is a subclass of date, so a test for date would match both. Timed
    // values are converted to UTC for comparison.
    const QString script = QStringLiteral(
        "import json, sys, datetime, icalendar\n"
        "cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())\n"
        "out = []\n"
        "def when(v):\n"
        "    d = v.dt\n"
        "    if isinstance(d, datetime.datetime):\n"
        "        return d.astimezone(datetime.timezone.utc).strftime('%Y-%m-%dT%H:%M:%SZ')\n"
        "    return 'date ' + d.isoformat()\n"
        "for e in cal.walk('VEVENT'):\n"
        "    out.append({'uid': str(e['UID']), 'start': when(e['DTSTART']), 'end': when(e['DTEND']),\n"
        "                'summary': str(e['SUMMARY'])})\n"
        "print(json.dumps(out))\n");
    QProcess python;
    // The script and the path travel as separate arguments without a shell, so quotes and spaces
    // in them need no escaping.
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, file.fileName()});
    // False after 30 seconds or when Python cannot be started. The exit code and the output mean
    // something only once the process has ended.
    EXPECT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // Output that is not JSON gives an empty array, which the size checks in the callers then
    // report.
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

TEST(CalendarHandOff, AnICalendarReaderReadsItBack) {
    const QJsonArray events = readBack(handOff());
    // Stops here on a wrong count, since the lines below index both events.
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0][QStringLiteral("uid")].toString(),
              QStringLiteral("0A1B2C3D-0000-4000-8000-000000000001@calendar.vantel.invalid"));
    EXPECT_EQ(events[0][QStringLiteral("start")].toString(), QStringLiteral("2026-03-03T14:00:00Z"));
    EXPECT_EQ(events[0][QStringLiteral("end")].toString(), QStringLiteral("2026-03-03T15:00:00Z"));
    // Reading back undoes the escapes: the comma, semicolon and backslash are plain again, and the
    // former CRLF is a lone line feed.
    EXPECT_EQ(events[0][QStringLiteral("summary")].toString(),
              QStringLiteral("Interview, round 2; bring CV \\ notes\nand\nlaptop!"));
    EXPECT_EQ(events[1][QStringLiteral("start")].toString(), QStringLiteral("date 2026-01-31"));
    EXPECT_EQ(events[1][QStringLiteral("end")].toString(), QStringLiteral("date 2026-02-01"));
}

// An item can give one event for its deadline and one for a date field. Both need a UID that stays
// the same from one export to the next, so that a calendar updates the event it has and does not
// add another.
TEST(TrackerCalendar, DueDatesAndFieldDatesWithStableIdentities) {
    ApplicationSummary acme;
    acme.id = first;
    acme.companyName = QStringLiteral("Acme");
    acme.role = QStringLiteral("Intern");
    acme.deadline = utc("2026-03-10T12:00:00Z");
    ApplicationSummary globex;
    globex.id = second;
    globex.companyName = QStringLiteral("Globex");
    globex.role = QStringLiteral("Analyst");
    const QUuid field(QStringLiteral("{11111111-2222-4333-8444-555555555555}"));
    // The second date belongs to an item that is not in the list passed in, so it is left out: two
    // events are expected, not three.
    const std::vector<ItemFieldDate> dates{
        {second, field, QStringLiteral("Interview"), utc("2026-03-12T09:00:00Z")},
        {QUuid::createUuid(), field, QStringLiteral("Other"), utc("2026-03-13T09:00:00Z")}};
    const auto ics = TrackerCalendar::ics({acme, globex}, QStringLiteral("Applications"), dates, now, berlin);
    ASSERT_TRUE(ics);
    EXPECT_EQ(TrackerCalendar::eventCount({acme, globex}, dates), 2);
    // An hour later DTSTAMP reads T100000Z instead of T090000Z. Putting the old hour back must
    // give the very same text, which proves that nothing else depends on the time of export.
    EXPECT_EQ(TrackerCalendar::ics({acme, globex}, QStringLiteral("Applications"), dates, now + 1h, berlin)
                  ->replace(QStringLiteral("T100000Z"), QStringLiteral("T090000Z")),
              *ics);  // handed over again: the same events, the same UIDs

    // A field event's identity comes from the item and the field together, so two date fields of
    // one item do not share a UID. The deadline event uses the item's own id.
    const QUuid fieldEvent =
        TrackerCalendar::stableID(uuidString(second) + QLatin1Char('|') + uuidString(field));
    // The id is the first 16 bytes of the SHA-256 digest, taken as they are, without setting UUID
    // version bits. Changing the hashed text or the cut would give field events new UIDs, and
    // calendars would list them a second time.
    EXPECT_EQ(fieldEvent.toRfc4122(),
              Sha256::digest((uuidString(second) + QLatin1Char('|') + uuidString(field)).toUtf8()).left(16));
    const QJsonArray events = readBack(*ics);
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0][QStringLiteral("uid")].toString(), uuidString(first) + CalendarHandOff::uidSuffix);
    EXPECT_EQ(events[0][QStringLiteral("summary")].toString(),
              QStringLiteral("Acme \u00b7 Intern (Applications)"));
    EXPECT_EQ(events[0][QStringLiteral("start")].toString(), QStringLiteral("date 2026-03-10"));
    EXPECT_EQ(events[1][QStringLiteral("uid")].toString(),
              uuidString(fieldEvent) + CalendarHandOff::uidSuffix);
    EXPECT_EQ(events[1][QStringLiteral("summary")].toString(),
              QStringLiteral("Globex \u00b7 Analyst \u2014 Interview (Applications)"));

    // Globex has no deadline and no field dates are passed, so there is no file at all rather than
    // one without events.
    EXPECT_FALSE(TrackerCalendar::ics({globex}, QStringLiteral("Applications"), {}, now, berlin));
}

}  // namespace
}  // namespace vantel

namespace vantel {
namespace {

// Keeps the paths it is given instead of launching an application, which lets a case read the
// handed-over files afterwards.
struct RecordingOpener final : CalendarOpening {
    void open(const QString& path) override { opened << path; }
    QStringList opened;
};

TEST(CalendarHandOff, OpensAnOwnerOnlyFileOrNothing) {
    test::TemporaryFolder folder;
    RecordingOpener opener;
    const QString events = folder.file(QStringLiteral("Vantel Events"));
    ASSERT_TRUE(CalendarHandOff::open(QStringLiteral("BEGIN:VCALENDAR\r\n"), opener, events));
    // The same text again must go to a new file, since the calendar may still be reading the first
    // one.
    ASSERT_TRUE(CalendarHandOff::open(QStringLiteral("BEGIN:VCALENDAR\r\n"), opener, events));
    ASSERT_EQ(opener.opened.size(), 2);
    EXPECT_NE(opener.opened[0], opener.opened[1]);
    EXPECT_TRUE(opener.opened[0].endsWith(QStringLiteral(".ics")));
    // Qt reports the owner's bits and the current user's bits separately. Mode 0600 on a file
    // owned by the user running the test shows as both pairs.
    EXPECT_EQ(QFile::permissions(opener.opened[0]),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    QFile written(opener.opened[0]);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("BEGIN:VCALENDAR\r\n"));

    // A plain file stands where a folder would be needed, so creating "sub" beneath it fails, even
    // for root, whom permission bits would not stop.
    QFile blocker(folder.file(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(
        CalendarHandOff::open(QStringLiteral("x"), opener, blocker.fileName() + QStringLiteral("/sub")));
    // The failed call did not reach the opener: the count is still the two from above.
    EXPECT_EQ(opener.opened.size(), 2);
}

// Answers each alert with the next scripted button and keeps what it was asked.
struct ScriptedAlerts final : Alerting {
    int ask(const Alert& alert) override {
        asked.push_back(alert);
        // With no answer left the result is 0, the first button, which accepts. A case that wants
        // Cancel has to script its 1.
        if (answers.empty()) return 0;
        const int answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    std::vector<Alert> asked;
    std::vector<int> answers;
};

// The answers and the recorded alerts are changed between offers, while the asking value keeps
// referring to the same fakes.
TEST(CalendarHandOff, OfferAsksThenHandsOverAFreshEventOrExplains) {
    test::TemporaryFolder folder;
    RecordingOpener opener;
    ScriptedAlerts alerts;
    ManualClock clock(now);
    // The alert spells out the date in this locale, so it is fixed here and not taken from the
    // machine.
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const CalendarAsking asking{alerts, opener, clock,
                                berlin, us,     folder.file(QStringLiteral("Vantel Events"))};

    alerts.answers = {1};  // Cancel
    EXPECT_FALSE(CalendarHandOff::offer(QStringLiteral("Interview Tuesday 3pm"), asking));
    ASSERT_EQ(alerts.asked.size(), 1u);
    EXPECT_EQ(alerts.asked[0].message, QStringLiteral("Add \u201CInterview\u201D to Calendar?"));
    // Some locale data puts a narrow no-break space, U+202F, before PM. It is turned into a plain
    // space so that both spellings pass.
    EXPECT_EQ(
        alerts.asked[0].explanation.replace(QChar(0x202F), QLatin1Char(' ')),
        QStringLiteral(
            "Tuesday, March 3, 2026 at 3:00 PM\n\nCalendar opens and asks which calendar to add it to."));
    EXPECT_EQ(alerts.asked[0].buttons, (QStringList{"Open in Calendar", "Cancel"}));
    EXPECT_TRUE(opener.opened.isEmpty()) << "nothing is written on Cancel";

    // One accepting answer for each of the two offers that follow.
    alerts.answers = {0, 0};
    ASSERT_TRUE(CalendarHandOff::offer(QStringLiteral("Interview Tuesday 3pm"), asking));
    ASSERT_TRUE(CalendarHandOff::offer(QStringLiteral("Interview Tuesday 3pm"), asking));
    ASSERT_EQ(opener.opened.size(), 2);
    QStringList uids;
    for (const QString& path : opener.opened) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QJsonArray events = readBack(QString::fromUtf8(file.readAll()));
        ASSERT_EQ(events.size(), 1);
        EXPECT_EQ(events[0][QStringLiteral("summary")].toString(), QStringLiteral("Interview"));
        uids << events[0][QStringLiteral("uid")].toString();
    }
    // A note line has no lasting identity, so each offer makes a new UID, unlike the tracker
    // events.
    EXPECT_NE(uids[0], uids[1]) << "the same line twice is two events";

    // Earlier alerts are cleared so that the size check counts the next offer alone.
    alerts.asked.clear();
    EXPECT_FALSE(CalendarHandOff::offer(QStringLiteral("Nothing to see"), asking));
    ASSERT_EQ(alerts.asked.size(), 1u);
    EXPECT_EQ(alerts.asked[0], CalendarHandOff::noDate());
    EXPECT_EQ(CalendarHandOff::noDate().explanation,
              QStringLiteral(
                  "Put the caret on a line such as \u201CInterview Tuesday 3pm\u201D, then choose Add to "
                  "Calendar again."));

    // An all-day event shows no time; a folder that cannot be made ends in the failure alert.
    QFile blocker(folder.file(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The same fakes with a folder that cannot be created, because its parent is a plain file.
    const CalendarAsking blocked{alerts, opener, clock,
                                 berlin, us,     blocker.fileName() + QStringLiteral("/sub")};
    alerts.asked.clear();
    // The first answer accepts the confirmation, the second dismisses the failure alert.
    alerts.answers = {0, 0};
    EXPECT_FALSE(CalendarHandOff::offer(QStringLiteral("Call the recruiter on Friday"), blocked));
    ASSERT_EQ(alerts.asked.size(), 2u);
    EXPECT_TRUE(alerts.asked[0].explanation.startsWith(QStringLiteral("Friday, March 6, 2026\n\n")));
    EXPECT_EQ(alerts.asked[1].message, QStringLiteral("Couldn't hand this to Calendar"));
    EXPECT_EQ(alerts.asked[1].explanation,
              QStringLiteral("Vantel couldn't write the calendar file. Nothing was added."));
    EXPECT_EQ(opener.opened.size(), 2);
}

TEST(TrackerCalendar, OfferCountsTheDatesOrSaysThereAreNone) {
    test::TemporaryFolder folder;
    RecordingOpener opener;
    ScriptedAlerts alerts;
    ManualClock clock(now);
    const CalendarAsking asking{alerts, opener,    clock,
                                berlin, QLocale(), folder.file(QStringLiteral("Events"))};
    ApplicationSummary acme;
    acme.id = first;
    acme.companyName = QStringLiteral("Acme");
    acme.role = QStringLiteral("Intern");

    // Without a date there is nothing to confirm: one alert explains, and no file is written.
    TrackerCalendar::offer({acme}, QStringLiteral("Applications"), {}, asking);
    ASSERT_EQ(alerts.asked.size(), 1u);
    EXPECT_EQ(alerts.asked[0].message, QStringLiteral("No due dates in Applications"));
    EXPECT_EQ(alerts.asked[0].explanation,
              QStringLiteral("Set a due date on an item first, then try again."));

    struct Case {
        std::vector<ItemFieldDate> dates;
        bool deadline;
        QString message;
    };
    const QUuid field = QUuid::createUuid();
    // One date for the offered item and one for an item that is not offered. The second must not
    // be counted.
    const ItemFieldDate own{first, field, QStringLiteral("Interview"), utc("2026-03-12T09:00:00Z")};
    const ItemFieldDate stranger{second, field, QStringLiteral("Interview"), utc("2026-03-12T09:00:00Z")};
    // The foreign date comes first in one case and last in the other, so its position cannot
    // matter. The first case counts the field date alone, which gives the singular; the second
    // adds the deadline, which gives 2 and the plural.
    for (const Case& c :
         std::vector<Case>{{{stranger, own}, false, "Add 1 due date from Applications to Calendar?"},
                           {{own, stranger}, true, "Add 2 due dates from Applications to Calendar?"}}) {
        SCOPED_TRACE(c.message.toStdString());
        // The deadline stays on acme after the loop, and the Cancel check at the end relies on it.
        if (c.deadline) acme.deadline = utc("2026-03-10T12:00:00Z");
        alerts.asked.clear();
        alerts.answers = {0};
        opener.opened.clear();
        TrackerCalendar::offer({acme}, QStringLiteral("Applications"), c.dates, asking);
        ASSERT_EQ(alerts.asked.size(), 1u);
        EXPECT_EQ(alerts.asked[0].message, c.message);
        EXPECT_EQ(alerts.asked[0].explanation,
                  QStringLiteral("Calendar opens and asks which calendar to add them to. Adding them again "
                                 "later updates them."));
        EXPECT_EQ(opener.opened.size(), 1);
    }
    alerts.asked.clear();
    alerts.answers = {1};
    opener.opened.clear();
    // No field dates are passed, but the deadline set in the loop still leads to the confirmation,
    // which is then cancelled.
    TrackerCalendar::offer({acme}, QStringLiteral("Applications"), {}, asking);
    EXPECT_TRUE(opener.opened.isEmpty()) << "Cancel writes nothing";
}

}  // namespace
}  // namespace vantel
