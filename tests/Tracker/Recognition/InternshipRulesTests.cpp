/*
 * Checks how job emails are read by fixed rules, and how a second, smart reader fills what the
 * rules leave open. Most tests are tables: each row is a small hand-built email with the stage,
 * role, deadline or yes/no answer expected from one rule function. The reader tests run its
 * coroutine to the end with waitFor, using a fake smart reader that counts its calls and a clock
 * set by hand. The current time and the time zone are passed in, so expected deadlines don't
 * depend on the machine that runs the tests.
 */
#include "Tracker/Recognition/InternshipReader.h"
#include "Tracker/Recognition/InternshipRules.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QDateTime>

using namespace vantel;
using S = ApplicationStage;

namespace {

// A null argument leaves its field unset, which is not the same as "", which sets an empty text.
// So mail(nullptr) is an email without any subject.
EmailText mail(const char* subject, const char* body = nullptr, const char* sender = nullptr) {
    EmailText email;
    if (subject) email.subject = QString::fromUtf8(subject);
    if (body) email.body = QString::fromUtf8(body);
    if (sender) email.senderLine = QString::fromUtf8(sender);
    return email;
}

// The text must end in Z or an offset such as -08:00. Qt reads ISO text without one as local time,
// and the result would then change with the machine's zone.
Clock::WallTime at(const char* iso) {
    return Clock::WallTime(std::chrono::milliseconds(
        QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toMSecsSinceEpoch()));
}

}  // namespace

TEST(InternshipRules, StagesFollowTheirOrder) {
    struct Row {
        EmailText email;
        std::optional<S> stage;
    };
    // Where several stages match, their order decides. A rejection in the body beats "interview"
    // in the subject, and "Next round" gives interview although the body offers a place. "OA"
    // counts only in capitals, so "oa" and "Oa" give no stage.
    const Row rows[] = {
        {mail("Your interview with us", "we regret to inform you that we chose others"), S::rejected},
        {mail("Next round", "we are pleased to offer you a place"), S::interview},
        {mail("Your OA link"), S::assessment},
        {mail("Your oa link"), std::nullopt},
        {mail("Oa"), std::nullopt},
        {mail("Thanks for applying!"), S::applied},
        {mail(nullptr), std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(InternshipRules::stage(row.email), row.stage)
            << row.email.subject.value_or("").toStdString();
    // The first row's rejection phrase gives no stage here because it comes after 20,000 other
    // characters: text that far into the body is not used.
    QString body = QString(20000, QLatin1Char('x')) + QStringLiteral(" we regret to inform you");
    EmailText late = mail("Hello");
    late.body = body;
    EXPECT_EQ(InternshipRules::stage(late), std::nullopt);
}

TEST(InternshipRules, TestsOfSendersAndWords) {
    struct Row {
        EmailText email;
        // The expected answers of two separate tests, mightBeApplication and isApplication.
        // Neither follows from the other: "Next steps" passes only the first, and "Update" from
        // greenhouse.io passes only the second.
        bool might;
        bool full;
    };
    // Sender and words work together. The same "final round" mail passes the full test from
    // greenhouse.io but not from acme.com. LinkedIn passes with "thank you for applying" but not
    // with "Interview invitation", and the university sender fails even with "Application
    // received". A rental application passes the first test on its wording, but not the full one.
    const Row rows[] = {
        {mail("Application received", nullptr, "Career Office <jobs@cs.stanford.edu>"), false, false},
        {mail("Interview invitation", "Your interview", "LinkedIn <jobs@linkedin.com>"), false, false},
        {mail("Application received", "thank you for applying", "LinkedIn <jobs@linkedin.com>"), true, true},
        {mail("Your rental application", "application received", "Homes <a@homes.com>"), true, false},
        {mail("Your rental application", "application received for the internship", "Acme <a@greenhouse.io>"),
         true, true},
        {mail("Summer 2026 Internship Program", "Join us", "Acme <a@acme.com>"), true, false},
        {mail("Summer 2026 internship application received", "", "Acme <a@acme.com>"), true, true},
        {mail("Update", "final round next week", "Recruiting <jobs@acme.com>"), false, false},
        {mail("Update", "final round next week", "Recruiting <jobs@greenhouse.io>"), false, true},
        {mail("Next steps", nullptr, "Someone <x@example.org>"), true, false},
        {mail("Next steps", nullptr, "Glassdoor <x@glassdoor.com>"), false, false},
        {mail(nullptr), false, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(InternshipRules::mightBeApplication(row.email), row.might)
            << row.email.subject.value_or("").toStdString();
        EXPECT_EQ(InternshipRules::isApplication(row.email), row.full)
            << row.email.subject.value_or("").toStdString();
    }
}

TEST(InternshipRules, RolesAreFoundAndRecased) {
    struct Row {
        EmailText email;
        std::optional<QString> role;
    };
    // "Internship" at the end of a role becomes "Intern". Only the first letter of each word is
    // raised and the rest is kept, so "software ENGINEER ii" becomes "Software ENGINEER Ii". A
    // role in the subject wins over one in the body, and a run of seven words before "role" is no
    // role.
    const Row rows[] = {
        {mail("Thank you for applying for the Software Engineering Internship"),
         "Software Engineering Intern"},
        {mail("Data Scientist Intern - Summer 2026"), "Data Scientist Intern"},
        {mail("Acme | Software Engineer Intern"), "Software Engineer Intern"},
        {mail("Thank you for your interest in the Data Analyst position"), "Data Analyst"},
        {mail("Position: software ENGINEER ii"), "Software ENGINEER Ii"},
        {mail("Data Analyst Intern - 2026", "Thank you for applying for the Marketing Internship"),
         "Data Analyst Intern"},
        {mail("for one two three four five six seven role"), std::nullopt},
    };
    // The failure message dereferences the subject, so each row in this table needs one.
    for (const Row& row : rows)
        EXPECT_EQ(InternshipRules::role(row.email), row.role) << row.email.subject->toStdString();
    // The reader takes a leading company name off the role. It keeps "Acme Intern" whole, where
    // only "Intern" would be left.
    EXPECT_EQ(InternshipReader::role(QStringLiteral("Acme Software Engineer Intern"), QStringLiteral("Acme")),
              "Software Engineer Intern");
    EXPECT_EQ(InternshipReader::role(QStringLiteral("Acme Intern"), QStringLiteral("Acme")), "Acme Intern");
}

TEST(InternshipRules, DeadlinesAcrossZonesAndDaylightSaving) {
    const QTimeZone berlin("Europe/Berlin");
    const QTimeZone la("America/Los_Angeles");
    // Now: Monday 2 November 2026, after both autumn changes.
    const Clock::WallTime now = at("2026-11-02T10:00:00-08:00");
    struct Row {
        const char* body;
        // Null leaves the mail undated.
        const char* sent;
        QTimeZone zone;
        // Null means that no deadline is expected.
        const char* deadline;
    };
    // Periods count from the mail's date: 3 days from 1 November 09:00 is 4 November 09:00, but
    // from 19 October it is 22 October, already past, so there is none. A day without a time means
    // noon in the given zone. "Friday" in a mail of Monday 2 November is the 6th, while in one of
    // 20 October it is the 23rd and past. "March 3" without a year is the next one, in 2027, at
    // Berlin's winter offset.
    const Row rows[] = {
        {"Please complete the assessment within 3 days", "2026-11-01T09:00:00-08:00", la,
         "2026-11-04T09:00:00-08:00"},
        {"Please complete the assessment within 3 days", "2026-10-19T09:00:00-07:00", la, nullptr},
        {"Reply within 48 hours", "2026-11-02T08:00:00-08:00", la, "2026-11-04T08:00:00-08:00"},
        {"Submit by Friday", "2026-11-02T08:00:00-08:00", la, "2026-11-06T12:00:00-08:00"},
        {"Submit by Friday", "2026-10-20T08:00:00-07:00", la, nullptr},
        {"Submit by March 3", "2026-10-20T08:00:00-07:00", berlin, "2027-03-03T12:00:00+01:00"},
        {"Application deadline: March 3", nullptr, berlin, nullptr},
        // The cue starts 41 units before the date: not taken; 40 units: taken.
        {"Submit 012345678901234567890123456789012 March 3", nullptr, berlin, nullptr},
        {"Submit 01234567890123456789012345678901 March 3", nullptr, berlin, "2027-03-03T12:00:00+01:00"},
        {"\xF0\x9F\x8E\x89 due 11/20, or by Nov 10", nullptr, berlin, "2026-11-10T12:00:00+01:00"},
    };
    for (const Row& row : rows) {
        EmailText email = mail(nullptr, row.body);
        // For an undated mail the date is worked out from now, which is how an undated "March 3"
        // still becomes 2027-03-03.
        if (row.sent) email.date = at(row.sent);
        const auto found = InternshipRules::deadline(email, now, row.zone);
        EXPECT_EQ(found, row.deadline ? std::optional(at(row.deadline)) : std::nullopt)
            << row.body << " " << (row.sent ? row.sent : "");
    }
}

// Far dates in a job email: a day the clock cannot hold is no deadline (before, 2262-04-12
// overflowed, 2846-01-01 wrapped round to 2261, and "March 3, 2300" lost its year).
TEST(InternshipRules, FarDatesAreNoDeadline) {
    const QTimeZone utc = QTimeZone::utc();
    const Clock::WallTime now = at("2026-11-02T10:00:00Z");
    struct Row {
        const char* body;
        const char* sent;
        const char* deadline;
    };
    // The limits are those of a signed 64-bit count of nanoseconds from 1970, which ends on
    // 2262-04-11 at 23:47 UTC. Noon on that day still fits and noon on the next does not. An
    // unusable date doesn't end the search: with "March 3, 2300 or by 2027-01-05" the second date
    // is taken. From 1 April 2262, 999 hours (over 41 days) and 30 days both run past the end.
    const Row rows[] = {
        {"Please reply by 2262-04-12", nullptr, nullptr},
        {"Please reply by 2846-01-01", nullptr, nullptr},
        {"Please reply by 9999-12-31", nullptr, nullptr},
        {"Apply by March 3, 2300", nullptr, nullptr},
        {"Submit by 12/31/9999 at 5pm", nullptr, nullptr},
        {"Please reply by April 12th 2262", nullptr, nullptr},
        {"Please reply by 2262-04-11", nullptr, "2262-04-11T12:00:00Z"},
        {"Apply by March 3, 2300 or by 2027-01-05", nullptr, "2027-01-05T12:00:00Z"},
        // A year below 1000 is no date, never the day's next January.
        {"Apply by January 1, 0001", nullptr, nullptr},
        {"Apply by 1 January 0999", nullptr, nullptr},
        {"Apply by 0000-01-01", nullptr, nullptr},
        {"Submit by 1/1/0999", nullptr, nullptr},
        {"Apply by January 1, 0001 or by 2027-01-05", nullptr, "2027-01-05T12:00:00Z"},
        // Counting on from a far mail date past the clock's end gives no candidate.
        {"Reply within 999 hours", "2262-04-01T00:00:00Z", nullptr},
        {"Reply within 30 days", "2262-04-01T00:00:00Z", nullptr},
        // A mail dated at the clock's first day is old, not a wrapped-round recent one.
        {"Submit by Friday", "1677-09-22T00:00:00Z", nullptr},
    };
    for (const Row& row : rows) {
        EmailText email = mail(nullptr, row.body);
        if (row.sent) email.date = at(row.sent);
        EXPECT_EQ(InternshipRules::deadline(email, now, utc),
                  row.deadline ? std::optional(at(row.deadline)) : std::nullopt)
            << row.body;
    }
}

TEST(InternshipRules, AsksAreLimitedToThree) {
    const EmailText email =
        mail("Assessment", "Please schedule, send your transcript and confirm your attendance");
    // The request that belongs to the stage comes first, then those found in the text. With three
    // in the list, confirming attendance is left out.
    EXPECT_EQ(InternshipRules::asks(email, S::assessment),
              (QStringList{"Complete the online assessment", "Pick an interview time", "Send documents"}));
    // Nothing in "Hi" asks for anything, so the request comes from the stage alone.
    EXPECT_EQ(InternshipRules::asks(mail("Hi"), S::offer), QStringList{"Reply to the offer"});
}

namespace {
// Gives back whatever answer the test set last and counts the calls, so a test can tell a reader
// that was not asked from one whose answer was not used.
class FakeSmart final : public SmartReader {
public:
    std::optional<SmartReading> answer;
    int asked = 0;
    QCoro::Task<std::optional<SmartReading>> read(const EmailText&) override {
        ++asked;
        co_return answer;
    }
};
}  // namespace

TEST(InternshipReader, SmartReaderFillsOnlyGaps) {
    ManualClock clock(at("2026-11-02T10:00:00Z"));
    auto smart = std::make_shared<FakeSmart>();
    bool enabled = true;
    // The switch is a callback that reads the local variable by reference. Setting it to false
    // further down therefore works on the same reader, and the variable has to outlive it.
    InternshipReader reader(smart, [&] { return enabled; }, clock, [] { return QTimeZone::utc(); });
    // Not a job email: nothing is asked.
    EXPECT_EQ(QCoro::waitFor(reader.read(mail("Lunch?", "see you"))), std::nullopt);
    EXPECT_EQ(smart->asked, 0);
    // A stage missing: the model fills it, and the requests follow its stage; a bad company
    // and a past deadline are dropped.
    smart->answer = SmartReading{QStringLiteral("  GreenHouse "), QStringLiteral("Analyst"), S::assessment,
                                 at("2026-11-01T00:00:00Z")};
    // The gmail.com sender names no employer and the text gives no stage, which leaves gaps for
    // the smart reader.
    const EmailText email = mail("Summer 2026 internship application", "hello", "x@gmail.com");
    auto reading = QCoro::waitFor(reader.read(email));
    ASSERT_TRUE(reading);
    EXPECT_TRUE(reading->usedSmartReader);
    // A job platform's name is not accepted as the company, whatever its capitals or the spaces
    // around it.
    EXPECT_EQ(reading->company, std::nullopt);
    EXPECT_EQ(reading->stage, S::assessment);
    EXPECT_EQ(reading->role, "Analyst");
    // The answer's deadline, 1 November, lies a day before the clock's time.
    EXPECT_EQ(reading->deadline, std::nullopt);
    EXPECT_EQ(reading->asks, QStringList{"Complete the online assessment"});
    enabled = false;
    reading = QCoro::waitFor(reader.read(email));
    ASSERT_TRUE(reading);
    // Switched off, the reader still returns a reading, made from the rules alone.
    EXPECT_FALSE(reading->usedSmartReader);
}

TEST(InternshipReader, SmartReaderIsAskedOnlyForGapsAndAnEmptyAnswerChangesNothing) {
    ManualClock clock(at("2026-11-02T10:00:00Z"));
    auto smart = std::make_shared<FakeSmart>();
    // These values differ from what the rules find in the first mail, so any use of them would
    // show in the checks.
    smart->answer =
        SmartReading{QStringLiteral("Other"), QStringLiteral("Other role"), S::offer, std::nullopt};
    InternshipReader reader(smart, [] { return true; }, clock, [] { return QTimeZone::utc(); });
    // Company, role and stage all found by the rules: not asked, and no deadline appears.
    const auto full =
        QCoro::waitFor(reader.read(mail("Thank you for applying for the Data Science Internship",
                                        "We received your application.", "Acme <careers@acme.com>")));
    ASSERT_TRUE(full);
    // A missing deadline alone is no gap worth asking about: the rules found none here, and the
    // smart reader was still not called.
    EXPECT_EQ(smart->asked, 0);
    EXPECT_FALSE(full->usedSmartReader);
    EXPECT_EQ(full->role, "Data Science Intern");
    EXPECT_EQ(full->deadline, std::nullopt);
    // An answer with nothing usable: used, and every field as the rules left it.
    smart->answer =
        SmartReading{QStringLiteral("jobs@acme.com"), QStringLiteral(" \n"), std::nullopt, std::nullopt};
    // The answer now set holds an email address as company and only white space as role, and
    // neither may fill a gap.
    const EmailText gaps = mail("Summer 2026 internship application", "hello", "x@gmail.com");
    const auto reading = QCoro::waitFor(reader.read(gaps));
    ASSERT_TRUE(reading);
    // The counter runs through the whole test, so 1 also confirms that the first mail caused no
    // call.
    EXPECT_EQ(smart->asked, 1);
    EXPECT_TRUE(reading->usedSmartReader);
    auto rulesOnly = reader.readByRules(gaps);
    ASSERT_TRUE(rulesOnly);
    // The flag says that an answer came back, not that it changed anything. Setting it on the
    // rules' own reading lets one comparison cover all the other fields.
    rulesOnly->usedSmartReader = true;
    EXPECT_EQ(*reading, *rulesOnly);
}
