/*
 * Checks when the weekly digest is due, what it says and when it is posted. The due time and the
 * text are tested as plain functions of a time, a zone and a list of applications. The fixture
 * then runs the full check, which goes through the switch, the permission and the applications to
 * the notifier, and stores the time of a successful post in the defaults. That stored time links
 * one check to the next and keeps a week's digest from going out twice.
 */
#include "Notes/Reminders/WeeklyDigest.h"

#include "Doubles/InMemoryDefaults.h"
#include "FakeNotifier.h"

#include <QCoroTask>

#include <gtest/gtest.h>

namespace vantel::test {
namespace {

using namespace std::chrono_literals;

const QTimeZone berlin("Europe/Berlin");

FollowUpTime utc(const char* text) {
    return followUpTimeOf(QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate));
}
// Comparing as text makes a failed check print readable times, and lets an empty one appear as
// "none".
QString iso(std::optional<FollowUpTime> time) {
    return time ? dateTimeOf(*time).toString(Qt::ISODate) : QStringLiteral("none");
}
// Both types count from the same epoch, so the duration can be carried over as it is.
Clock::WallTime wall(FollowUpTime time) {
    return Clock::WallTime(time.time_since_epoch());
}

ApplicationSummary item(ApplicationStage stage, std::optional<FollowUpTime> deadline = std::nullopt) {
    ApplicationSummary summary;
    summary.id = QUuid::createUuid();
    summary.stage = StageRef::builtin(stage);
    if (deadline) summary.deadline = wall(*deadline);
    return summary;
}

TEST(WeeklyDigest, DueAtTheLatestSundayEvening) {
    struct Case {
        const char* at;
        const char* due;
    };
    // Due is 18:00 on Sunday in Berlin. Summer time begins on 29 March 2026, so that is 17:00Z on
    // the 22nd but 16:00Z on the 29th.
    const Case cases[] = {
        {"2026-03-29T15:59:59Z", "2026-03-22T17:00:00Z"},  // Sunday 17:59:59 CEST: last week's
        {"2026-03-29T16:00:00Z", "2026-03-29T16:00:00Z"},  // Sunday 18:00:00 is its own due time
        {"2026-03-30T08:00:00Z", "2026-03-29T16:00:00Z"},  // Monday
        {"2026-03-28T22:00:00Z", "2026-03-22T17:00:00Z"},  // Saturday
    };
    for (const Case& c : cases)
        EXPECT_EQ(iso(WeeklyDigest::lastDue(utc(c.at), berlin)), QString::fromLatin1(c.due)) << c.at;
}

TEST(WeeklyDigest, TextSumsUpTheOpenApplications) {
    const FollowUpTime now = utc("2026-03-29T16:00:00Z");  // Sunday 18:00 in Berlin
    // Midnight in Berlin on the 29th, still in winter time, hence 23:00Z on the day before.
    const FollowUpTime todayStart = utc("2026-03-28T23:00:00Z");
    ApplicationSummary archived = item(ApplicationStage::interview);
    archived.archivedAt = wall(now);
    ApplicationSummary doneStage = item(ApplicationStage::applied);
    doneStage.atDoneStage = true;
    ApplicationSummary custom = item(ApplicationStage::applied);
    custom.stage = StageRef::custom(QUuid::createUuid());
    struct Case {
        const char* name;
        std::vector<ApplicationSummary> items;
        const char* body;  // nullptr: no digest
    };
    // In the first case two applied, one assessment and two interviews make 5 open, and the
    // archived interview adds to neither count. Offers get a part of their own but do not count as
    // open, so an offer alone gives no digest. The deadline window includes its start and excludes
    // its end.
    const Case cases[] = {
        {"the worked example",
         {item(ApplicationStage::applied, now + 24h), item(ApplicationStage::applied),
          item(ApplicationStage::assessment), item(ApplicationStage::interview),
          item(ApplicationStage::interview), archived},
         "5 open applications. 1 at OA, 2 at interview. 1 due this week."},
        {"one open, an offer counted but not open",
         {item(ApplicationStage::applied), item(ApplicationStage::offer)},
         "1 open application. 1 offer."},
        {"offers in the plural",
         {custom, item(ApplicationStage::offer), item(ApplicationStage::offer),
          item(ApplicationStage::rejected), item(ApplicationStage::saved), doneStage},
         "1 open application. 2 offers."},
        {"deadline window: start of today in, a week on and yesterday out",
         {item(ApplicationStage::applied, todayStart), item(ApplicationStage::applied, now + 7 * 24h),
          item(ApplicationStage::applied, todayStart - 1s)},
         "3 open applications. 1 due this week."},
        {"nothing open", {item(ApplicationStage::offer), archived, doneStage}, nullptr},
        {"none at all", {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto text = WeeklyDigest::text(c.items, now, berlin);
        if (!c.body) {
            EXPECT_FALSE(text);
            continue;
        }
        ASSERT_TRUE(text);
        EXPECT_EQ(text->title, QStringLiteral("Your week in Applications"));
        EXPECT_EQ(text->body, QString::fromLatin1(c.body));
        EXPECT_EQ(text->emailID, std::nullopt);
    }
}

class WeeklyDigestChecks : public ::testing::Test {
protected:
    FakeNotifier notifier;
    InMemoryDefaults defaults;
    bool enabled = true;
    std::vector<ApplicationSummary> applications{item(ApplicationStage::applied)};
    // The sources read the fixture's members at each check, so a test can change the switch or the
    // applications between two checks.
    WeeklyDigest digest{
        WeeklyDigest::Sources{[this]() -> QCoro::Task<std::vector<ApplicationSummary>> {
                                  std::vector<ApplicationSummary> copy = applications;
                                  co_return copy;  // a member would be moved from
                              },
                              [this]() { return notifier.allowed(); }, [this] { return enabled; }},
        notifier, defaults, berlin};
    const FollowUpTime due = utc("2026-03-29T16:00:00Z");

    bool check(FollowUpTime at) { return QCoro::waitFor(digest.deliverIfDue(wall(at))); }
    std::optional<QDateTime> lastShown() { return defaults.date(WeeklyDigest::lastShownKey); }
};

TEST_F(WeeklyDigestChecks, PostsOnceWithinTwoDaysOfSundayEvening) {
    struct Case {
        const char* name;
        std::chrono::seconds after;
        bool posted;
    };
    // The limit of two days is 172800 s and is itself already too late. A second before 18:00 the
    // latest due time is still that of 22 March, almost seven days back.
    const Case cases[] = {
        {"a second early: last week's is past two days", -1s, false},
        {"at 18:00:00", 0s, true},
        {"Monday 10:00, 16 hours late", 16h, true},
        {"one second within the limit", 172799s, true},
        {"exactly two days late", 172800s, false},
        {"Tuesday 19:00, 49 hours late", 49h, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the time stored by one case would stop the next from posting.
        defaults.removeObject(WeeklyDigest::lastShownKey);
        notifier.shown.clear();
        EXPECT_EQ(check(due + c.after), c.posted);
        EXPECT_EQ(notifier.shown.size(), c.posted ? 1u : 0u);
        EXPECT_EQ(lastShown().has_value(), c.posted);
    }
}

TEST_F(WeeklyDigestChecks, TheStoredTimeKeepsTheWeekFromPostingTwice) {
    ASSERT_TRUE(check(due + 5min));
    EXPECT_EQ(followUpTimeOf(*lastShown()), due + 5min);  // the check's time, not the due time
    // The stored time, 5 minutes past due, is not before this week's due time, so the week counts
    // as shown.
    EXPECT_FALSE(check(due + 20min));
    // A value that cannot be read as a date counts as no earlier showing, so the digest goes out
    // again.
    defaults.set(WeeklyDigest::lastShownKey, QStringLiteral("not a date"));
    EXPECT_TRUE(check(due + 35min));
    EXPECT_EQ(notifier.shown.size(), 2u);
}

TEST_F(WeeklyDigestChecks, NothingIsWrittenWhenAStepStops) {
    enabled = false;
    EXPECT_FALSE(check(due));
    enabled = true;
    notifier.permitted = false;
    EXPECT_FALSE(check(due));
    // The switch and the permission are checked before posting, so the notifier has not been tried
    // yet.
    EXPECT_EQ(notifier.attempts, 0);
    notifier.permitted = true;
    notifier.accepts = false;
    EXPECT_FALSE(check(due));
    // With the notifier accepting again, the empty list is now the one thing that stops the
    // digest.
    applications.clear();
    notifier.accepts = true;
    EXPECT_FALSE(check(due));
    EXPECT_FALSE(lastShown());
    // Turned back on within the window, the week's digest still goes out.
    applications.push_back(item(ApplicationStage::interview));
    // None of the stopped checks stored a time, so an hour after the due time this one can still
    // post.
    EXPECT_TRUE(check(due + 1h));
    EXPECT_EQ(notifier.shown.at(0).body, QStringLiteral("1 open application. 1 at interview."));
}

}  // namespace
}  // namespace vantel::test
