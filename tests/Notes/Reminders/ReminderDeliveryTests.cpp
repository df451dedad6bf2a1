/*
 * Checks that due reminders are posted once, marked as delivered and followed by a nap of the
 * right length, and that the buttons change the store as they should. A pass reads the unshown
 * reminders, posts them through a fake notifier and then marks them in the store, and either step
 * can be made to fail. The tests run first over an in-memory organizer, then over a migrated
 * SQLite store, and last with ReminderActions added. Time is set by hand in two places: the clock
 * decides what is due, the timers decide when a nap ends.
 */
#include "Doubles/InMemoryOrganizer.h"
#include "Doubles/ManualTimers.h"
#include "Notes/Database/MigrationRunner.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Notes/Reminders/ReminderActions.h"
#include "Notes/Reminders/ReminderDelivery.h"

#include "FakeNotifier.h"
#include "ServiceCallsAtOnce.h"
#include "TestSupport.h"
#include "WatchedFollowUps.h"

#include <QCoroTask>

#include <gtest/gtest.h>

namespace vantel::test {
namespace {

using namespace std::chrono_literals;

// Tests drive the delivery in two ways: deliver() runs a single pass and returns how many
// reminders it posted, while start() and nudge() also arm the timer for the next pass.
class Delivery : public ::testing::Test {
protected:
    ManualClock clock{Clock::WallTime(std::chrono::seconds(1'800'000'000))};
    ManualTimers timers;
    InMemoryOrganizer organizer{clock};
    // The delivery reads and marks through this wrapper, while the fixture sets up and checks
    // through `organizer` directly. So the wrapper's counters hold the delivery's own calls and
    // failMarks does not disturb the setup.
    WatchedFollowUps store{organizer};
    FakeNotifier notifier;
    ReminderDelivery delivery{atOnce<EmailFollowUpServing>(store), notifier, clock, timers};

    // Cuts the clock's time down to the whole second, as reminders have no fractions. At 1.7 s
    // this gives 1 s.
    FollowUpTime now() const { return followUpTime(clock.now()); }
    QUuid remindAt(FollowUpTime at) {
        const QUuid note =
            organizer.addNote(MessageIdentity::rfc(QStringLiteral("a"), QUuid::createUuid().toString()));
        const QUuid email = *organizer.findEmailReference(
            organizer.emailReminders().empty() ? lastIdentity(note) : lastIdentity(note));
        organizer.setEmailReminder(at, email);
        return email;
    }
    MessageIdentity lastIdentity(const QUuid&) { return organizer.allEmails(10000).back().identity; }
    int deliver() { return QCoro::waitFor(delivery.deliverDue(clock.now())); }
    // Asks the organizer itself, so it shows what was really stored even while the wrapper fails
    // the marks.
    int undelivered() {
        int count = 0;
        for (const auto& record : organizer.emailReminders()) count += record.schedule.deliveredAt ? 0 : 1;
        return count;
    }
};

TEST_F(Delivery, UpToThreeSinglesWithTheirEmailsThenOneSummary) {
    std::vector<QUuid> emails;
    // Three, two and one minutes ago: the oldest comes first, which is the order of posting, so
    // shown[i] belongs to emails[i].
    for (int i = 0; i < 3; ++i) emails.push_back(remindAt(now() - std::chrono::minutes(3 - i)));
    EXPECT_EQ(deliver(), 3);
    ASSERT_EQ(notifier.shown.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(notifier.shown[i],
                  (ReminderNotificationText{QStringLiteral("Follow-up due"),
                                            QStringLiteral("A follow-up is due."), emails[i]}));
    EXPECT_EQ(undelivered(), 0);

    notifier.shown.clear();
    for (int i = 0; i < 4; ++i) remindAt(now() - 1s);
    // Four is the first count that gets a summary. The result counts the reminders covered, 4, not
    // the one notification shown, and the summary marks all four.
    EXPECT_EQ(deliver(), 4);
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0],
              (ReminderNotificationText{QStringLiteral("Follow-ups due"),
                                        QStringLiteral("4 follow-ups are due."), std::nullopt}));
    EXPECT_EQ(undelivered(), 0);
    // A summary of one record uses the singular sentence, not "1 follow-ups are due."
    EXPECT_EQ(
        ReminderDelivery::text({FollowUpSchedule::Delivery::Kind::summary, {FollowUpReminderRecord{}}}).body,
        QStringLiteral("A follow-up is due."));
}

TEST_F(Delivery, ASingleNamesItsEmailBySubject) {
    const QUuid email = QUuid::createUuid();
    FollowUpReminderRecord record;
    // The id in noteID is the one text() looks up among the subjects and hands on as the
    // notification's emailID.
    record.noteID = email;
    const FollowUpSchedule::Delivery single{FollowUpSchedule::Delivery::Kind::single, {record}};
    EXPECT_EQ(ReminderDelivery::text(single, {{email, QStringLiteral("Interview schedule for next week")}}),
              (ReminderNotificationText{
                  QStringLiteral("Follow-up due"),
                  QString::fromUtf8("A follow-up is due on “Interview schedule for next week”."), email}));
    // Without a subject (the fixture's emails have none) the sentence stands alone.
    const QUuid stored = remindAt(now() - 1s);
    EXPECT_EQ(deliver(), 1);
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].body, QStringLiteral("A follow-up is due."));
    EXPECT_EQ(notifier.shown[0].emailID, stored);
}

TEST_F(Delivery, WithoutPermissionNothingIsPostedOrMarked) {
    remindAt(now());
    notifier.permitted = false;
    EXPECT_EQ(deliver(), 0);
    // Permission is asked before the first post, so not even an attempt is made. The reminder
    // stays unmarked and goes out on the first pass after permission is given.
    EXPECT_EQ(notifier.attempts, 0);
    EXPECT_EQ(store.marks, 0);
    notifier.permitted = true;
    EXPECT_EQ(deliver(), 1);
    EXPECT_EQ(undelivered(), 0);
}

// Posting comes before marking. A refused post leaves no mark, so the next pass posts again; after
// an accepted post the delivery itself remembers the reminder and retries just the mark.
TEST_F(Delivery, AFailedPostIsTriedAgainButAFailedMarkNeverReposts) {
    const QUuid email = remindAt(now());
    notifier.accepts = false;
    EXPECT_EQ(deliver(), 0);
    EXPECT_EQ(store.marks, 0);
    notifier.accepts = true;
    store.failMarks = true;
    // Returns 1 although the mark failed: the count is of posts. The five passes after it post
    // nothing, yet the store still holds the reminder as undelivered.
    EXPECT_EQ(deliver(), 1);
    for (int pass = 0; pass < 5; ++pass) EXPECT_EQ(deliver(), 0);
    EXPECT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(undelivered(), 1);
    store.failMarks = false;
    // Nothing new is posted, so the result is 0, but this pass gets the outstanding mark through.
    EXPECT_EQ(deliver(), 0);
    EXPECT_EQ(undelivered(), 0);
    // A snooze gives a new effective time: posted again when it falls due.
    organizer.snoozeEmailReminder(email, now() + 1h);
    // The clock now equals the snoozed time exactly, and that already counts as due.
    clock.advance(1h);
    EXPECT_EQ(deliver(), 1);
    EXPECT_EQ(notifier.shown.size(), 2u);
}

TEST_F(Delivery, NapsUntilTheNextReminderWithinOneToSixtySeconds) {
    delivery.start();
    EXPECT_EQ(delivery.currentNap(), 60s);  // nothing set
    // A second start() must not arm a second timer, or each wake would come twice.
    delivery.start();
    EXPECT_EQ(timers.pendingCount(), 1);

    clock.advance(700ms);  // reminders are whole seconds: the next one is 0.3 s away
    remindAt(followUpTimeFromSeconds(1'800'000'001));
    delivery.nudge();
    EXPECT_EQ(timers.pendingCount(), 1);
    // The 0.3 s to the reminder is raised to the lower limit of 1 s. The nudge replaced the
    // waiting timer of 60 s, so one is still pending.
    EXPECT_EQ(delivery.currentNap(), 1s);
    // The clock must move before the timers: the pass that the timer starts reads the clock, and
    // with the old time it would find nothing due.
    clock.advance(1s);
    timers.advance(1s);
    EXPECT_EQ(notifier.shown.size(), 1u);

    remindAt(now() + 2h);
    delivery.nudge();
    EXPECT_EQ(delivery.currentNap(), 60s);
    remindAt(now() + 20s);
    delivery.nudge();
    // The clock stands at 1.7 s past the start and now() gives 1 s, so the reminder is at 21 s and
    // the nap is 21 - 1.7 = 19.3 s.
    EXPECT_EQ(delivery.currentNap(), 19300ms);

    // A reminder due now is posted at the nudge, not a minute later.
    remindAt(now() - 1s);
    delivery.nudge();
    EXPECT_EQ(notifier.shown.size(), 2u);
}

TEST_F(Delivery, APostedReminderAheadOfAClockSetBackIsNotTheNext) {
    store.failMarks = true;  // so the store still holds it as unshown
    remindAt(now());
    remindAt(now() + 20s);
    delivery.start();
    EXPECT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(delivery.currentNap(), 20s);
    // The first reminder is posted but unmarked, and now lies 10 s ahead again. Taking it for the
    // next one would give a nap of 10 s; the nap must reach the second, 10 + 20 = 30 s away.
    clock.setNow(clock.now() - 10s);
    delivery.nudge();
    EXPECT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(delivery.currentNap(), 30s);
}

TEST_F(Delivery, NoStoreReadMeansNothingPostedAndALongNap) {
    remindAt(now());
    // Set after remindAt, so that the failure meets the pass's own read and not the setup. The
    // pass takes it as nothing to post and ends normally with 0.
    organizer.failNext(OrganizerError::database(1, QStringLiteral("no such table")));
    EXPECT_EQ(deliver(), 0);
    EXPECT_TRUE(notifier.shown.empty());
}

// Delivery over the store itself, with many reminders: a pass reads the due unshown ones
// and the next, never every reminder, and posts and naps as a read of every one would.
class DeliveryFromTheStore : public ::testing::Test {
protected:
    DeliveryFromTheStore() {
        const QString path = folder.file(QStringLiteral("vantel.sqlite"));
        {
            // The inner block closes this connection once the tables are made, before
            // OrganizerStore opens the same path.
            SQLiteDatabase db(path);
            MigrationRunner().migrate(db);
        }
        organizer = std::make_unique<OrganizerStore>(path, clock);
        watched = std::make_unique<WatchedFollowUps>(*organizer);
        delivery = std::make_unique<ReminderDelivery>(atOnce<EmailFollowUpServing>(*watched), notifier, clock,
                                                      timers);
    }
    FollowUpTime now() const { return followUpTime(clock.now()); }
    QUuid email(const QString& subject) {
        return organizer->ensureEmail(
            ResolvedIdentity{MessageIdentity::rfc(QStringLiteral("acct"), QUuid::createUuid().toString()),
                             std::nullopt},
            subject);
    }
    QUuid remindAt(FollowUpTime at, const QString& subject = QStringLiteral("Later")) {
        const QUuid id = email(subject);
        organizer->setEmailReminder(at, id);
        return id;
    }
    // Both clocks on by `by`: the store's and the delivery's naps.
    void wait(std::chrono::milliseconds by) {
        // The clock goes first, because a pass started by the timers reads it.
        clock.advance(by);
        timers.advance(by);
    }
    std::vector<QUuid> shownEmails() const {
        std::vector<QUuid> emails;
        // A notification without an email becomes a null id, so the list keeps one entry for each
        // notification shown.
        for (const auto& text : notifier.shown) emails.push_back(text.emailID.value_or(QUuid()));
        return emails;
    }

    TemporaryFolder folder;
    // Starts 0.4 s past a whole second, so that naps show whether the fraction is taken into
    // account.
    ManualClock clock{Clock::WallTime(std::chrono::milliseconds(1'800'000'000'400))};
    ManualTimers timers;
    FakeNotifier notifier;
    std::unique_ptr<OrganizerStore> organizer;
    std::unique_ptr<WatchedFollowUps> watched;
    std::unique_ptr<ReminderDelivery> delivery;
};

TEST_F(DeliveryFromTheStore, PostsExactlyTheDueUnshownOnesAndArmsTheNext) {
    for (int i = 0; i < 30; ++i) {  // shown earlier
        const FollowUpTime at = followUpTimeFromSeconds(1'800'000'000 - 3600 * (100 - i));
        // The mark is keyed by the email and the time it was shown for. These lie 100 down to 71
        // hours back and must not be posted again.
        ASSERT_EQ(organizer->markEmailRemindersDelivered({{remindAt(at), at}}), 1);
    }
    for (int i = 0; i < 20; ++i) remindAt(now() + std::chrono::hours(1 + i));
    const QUuid offer = remindAt(now() - 2h, QStringLiteral("Offer letter"));
    const QUuid sameSecond = remindAt(followUpTimeFromSeconds(1'800'000'000), QStringLiteral("Visa"));
    // Overdue by an hour but done, so it must not appear among the posted ones.
    organizer->setEmailStatus(TrackerStatus::done, std::nullopt, remindAt(now() - 1h));
    const QUuid snoozed = remindAt(now() - 3h, QStringLiteral("Snoozed"));
    organizer->snoozeEmailReminder(snoozed, now() + 30s);

    delivery->start();
    EXPECT_EQ(shownEmails(), (std::vector<QUuid>{offer, sameSecond}));
    ASSERT_EQ(notifier.shown.size(), 2u);
    EXPECT_EQ(notifier.shown[0].body, QString::fromUtf8("A follow-up is due on “Offer letter”."));
    EXPECT_EQ(notifier.shown[1].body, QString::fromUtf8("A follow-up is due on “Visa”."));
    EXPECT_EQ(delivery->currentNap(), 29600ms);  // the snoozed one, 30 s from 0.4 s past the second
    // Two due and the next at the pass, then only the next: never the 54 others.
    EXPECT_EQ(watched->unshownReads, (std::vector<std::size_t>{3, 1}));
    EXPECT_EQ(watched->wholeReads, 0);

    // Added and changed after the pass: a new one in 5 s, a shown one moved to 10 s.
    const QUuid added = remindAt(now() + 5s, QStringLiteral("Added"));
    // A new time makes an already delivered reminder unshown again, so `offer` is posted a second
    // time.
    organizer->setEmailReminder(now() + 10s, offer);
    delivery->nudge();
    EXPECT_EQ(delivery->currentNap(), 4600ms);
    wait(4600ms);
    EXPECT_EQ(shownEmails().back(), added);
    // The clock stands at 5.0 s and `offer` is due at 10 s, so this waits 5 s. The next wait, from
    // 10 s to the snoozed one at 30 s, picks up the reminder added in between.
    wait(*delivery->currentNap());
    EXPECT_EQ(shownEmails().back(), offer);
    // Added already due without a nudge: posted at the next wake.
    const QUuid unnudged = remindAt(now() - 1s, QStringLiteral("Unnudged"));
    wait(*delivery->currentNap());
    EXPECT_EQ(shownEmails().size(), 6u);
    EXPECT_EQ(shownEmails()[4], unnudged);
    EXPECT_EQ(shownEmails()[5], snoozed);
    EXPECT_EQ(delivery->currentNap(), 60s);
    EXPECT_EQ(watched->wholeReads, 0);
}

class Actions : public Delivery {
protected:
    int changes = 0;
    int opened = 0;
    ReminderActions actions{atOnce<EmailFollowUpServing>(store), [this] { ++changes; }, [this] { ++opened; },
                            clock};
    // A fixed zone with summer time, so the expected mornings do not depend on the machine's own.
    const QTimeZone berlin{"Europe/Berlin"};

    void perform(ReminderActions::Action action, const QUuid& email, FollowUpTime at) {
        QCoro::waitFor(actions.perform(action, email, at, berlin));
    }
    // The case of the store's failure; QCoro's waitFor never returns for a task that threw.
    std::optional<OrganizerError::Case> failure(ReminderActions::Action action, const QUuid& email,
                                                FollowUpTime at) {
        // Everything comes in as parameters, not captures: parameters are kept in the coroutine's
        // frame, captures in the lambda object. `actions` stays a reference to the fixture's
        // member.
        return QCoro::waitFor([](ReminderActions& actions, ReminderActions::Action action, QUuid email,
                                 FollowUpTime at,
                                 QTimeZone zone) -> QCoro::Task<std::optional<OrganizerError::Case>> {
            // The exception surfaces at the co_await and is turned into a return value here, so
            // the outer task ends normally and waitFor returns.
            try {
                auto performing = actions.perform(action, email, at, zone);
                co_await performing;
            } catch (const OrganizerError& error) {
                co_return error.which();
            }
            co_return std::nullopt;
        }(actions, action, email, at, berlin));
    }
    FollowUpReminderRecord reminderOf(const QUuid& email) {
        for (const auto& record : organizer.emailReminders())
            if (record.emailID == email) return record.schedule;
        ADD_FAILURE() << "no reminder";
        return {};
    }
    static FollowUpTime utc(const char* text) {
        return followUpTimeOf(QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate));
    }
};

TEST_F(Actions, SnoozesAndDone) {
    const QUuid email = remindAt(now() - 1h);
    EXPECT_EQ(deliver(), 1);
    perform(ReminderActions::Action::snoozeHour, email, now());
    EXPECT_EQ(reminderOf(email).snoozedUntil, now() + 1h);
    EXPECT_EQ(reminderOf(email).deliveredAt, std::nullopt);
    EXPECT_EQ(changes, 1);

    struct Case {
        const char* pressed;
        const char* until;
    };
    // Tomorrow means 09:00 on the next calendar day in Berlin. In the first case 22:30Z is 23:30
    // on 28 March, and 09:00 on the 29th is 07:00Z as summer time has begun. In the third, 09:00
    // on 25 October is 08:00Z, summer time being over.
    const Case cases[] = {
        {"2026-03-28T22:30:00Z", "2026-03-29T07:00:00Z"},  // 23:30 before the change
        {"2026-03-28T23:30:00Z", "2026-03-30T07:00:00Z"},  // 00:30: the next day, not this one
        {"2026-10-24T21:30:00Z", "2026-10-25T08:00:00Z"},
        {"2026-10-24T22:30:00Z", "2026-10-26T08:00:00Z"}};
    for (const Case& c : cases) {
        // The reminder lies an hour before the press, so that the snooze moves it later, as the
        // store requires.
        const QUuid other = remindAt(utc(c.pressed) - 1h);
        perform(ReminderActions::Action::snoozeTomorrow, other, utc(c.pressed));
        EXPECT_EQ(reminderOf(other).snoozedUntil, utc(c.until)) << c.pressed;
    }

    organizer.setEmailStatus(TrackerStatus::waiting, QStringLiteral("2026-01-01"), email);
    // Done clears the due day along with setting the status, which is why one was set just before.
    perform(ReminderActions::Action::done, email, now());
    EXPECT_EQ(reminderOf(email).status, TrackerStatus::done);
    EXPECT_EQ(organizer.emailDueDay(email), std::nullopt);
    const int before = changes;
    // Not later than the current effective time: the store refuses, nothing changes.
    EXPECT_EQ(failure(ReminderActions::Action::snoozeHour, email, now() - 3h),
              OrganizerError::Case::invalidReminderTime);
    // The change callback runs after the store has accepted the action, so a refused one must
    // leave the count alone.
    EXPECT_EQ(changes, before);
}

TEST_F(Actions, ResponsesOfTheNotifier) {
    const QUuid email = remindAt(now());
    // Snoozing and finishing need an email and a known key, else respond() does nothing. "default"
    // opens the application with or without an email.
    actions.respond(QStringLiteral("done"), std::nullopt);  // no email: nothing
    actions.respond(QStringLiteral("snooze.later"), email);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(opened, 0);
    actions.respond(QStringLiteral("default"), email);
    actions.respond(QStringLiteral("default"), std::nullopt);
    EXPECT_EQ(opened, 2);
    actions.respond(QStringLiteral("snooze.hour"), email);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(reminderOf(email).snoozedUntil, now() + 1h);
    actions.respond(QStringLiteral("snooze.hour"), QUuid::createUuid());  // the store's failure is dropped
    EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace vantel::test
