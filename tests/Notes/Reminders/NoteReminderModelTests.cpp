/*
 * Checks the reminder model of one shown email against an in-memory organizer and a clock that
 * stands still. Showing an email loads its reminder; an action writes to the organizer, updates
 * the shown values and reports through `didChange`, which a plain load does not. Most tests run
 * service calls at once, so waiting for a task is enough. The overlap test defers them to the
 * event loop, so a load or an action can finish after another email was shown.
 */
#include "Doubles/InMemoryOrganizer.h"
#include "Notes/Reminders/NoteReminderModel.h"

#include "ServiceCallsAtOnce.h"
#include "WatchedFollowUps.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QTimer>

#include <gtest/gtest.h>

namespace vantel::test {
namespace {

using namespace std::chrono_literals;

// Each body runs from the event loop, after the caller went on: loads can overlap.
template <typename Service>
ServiceCalls<Service> later(Service& service) {
    // The promise is shared because the timer's callback runs after this function has returned its
    // future. `service` is held by reference and must outlive the pending calls.
    return [&service](std::function<void(Service&)> body) {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        QTimer::singleShot(0, [&service, body = std::move(body), promise] {
            try {
                body(service);
            } catch (...) {
                // Carries the error to whoever awaits the future; otherwise it would escape into
                // the event loop.
                promise->setException(std::current_exception());
            }
            // Reached after a failure as well, since a future that is not finished would leave its
            // waiter suspended.
            promise->finish();
        });
        return promise->future();
    };
}

// A deferred call can lead to another one, so a single pass may not be enough. Twenty passes of up
// to 5 ms let such chains run out in about 100 ms.
void settle() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

class ReminderModel : public ::testing::Test {
protected:
    // Declared in order of use: the organizer refers to the clock, and the model calls the
    // organizer.
    ManualClock clock{Clock::WallTime(std::chrono::seconds(1'800'000'000))};
    InMemoryOrganizer organizer{clock};
    NoteReminderModel model{atOnce<EmailFollowUpServing>(organizer)};
    int changes = 0;
    const QTimeZone berlin{"Europe/Berlin"};

    ReminderModel() {
        model.didChange = [this] { ++changes; };
    }
    // Files the email under a company, which gives it a stored reference without a note or a
    // reminder.
    MessageIdentity known(const QString& messageID) {
        const MessageIdentity identity = MessageIdentity::rfc(QStringLiteral("acct"), messageID);
        organizer.record({identity, std::nullopt}, MessageLabel{messageID, std::nullopt, std::nullopt},
                         CompanyIdentity{QStringLiteral("acme.com"), QStringLiteral("Acme"), std::nullopt},
                         {});
        return identity;
    }
    // The identity must already be recorded, as by `known`, because the lookup is dereferenced
    // unchecked.
    QUuid idOf(const MessageIdentity& identity) { return *organizer.findEmailReference(identity); }
    void show(const std::optional<MessageIdentity>& identity) { QCoro::waitFor(model.show(identity)); }
    FollowUpTime now() const { return followUpTime(clock.now()); }
};

TEST_F(ReminderModel, AvailableOnlyForAStoredMessageIDEmail) {
    show(MessageIdentity::fingerprint(QStringLiteral("acct"), QStringLiteral("digest")));
    EXPECT_FALSE(model.isAvailable());
    show(MessageIdentity::rfc(QStringLiteral("acct"), QStringLiteral("unknown")));
    EXPECT_FALSE(model.isAvailable());
    const auto filed = known(QStringLiteral("filed"));  // in a company thread, no note
    show(filed);
    EXPECT_TRUE(model.isAvailable());
    EXPECT_EQ(model.remindAt(), std::nullopt);
    show(std::nullopt);
    EXPECT_FALSE(model.isAvailable());
    // Built without service calls, the model stays unavailable even for an email the organizer
    // knows.
    NoteReminderModel without{{}};
    QCoro::waitFor(without.show(filed));
    EXPECT_FALSE(without.isAvailable());
}

TEST_F(ReminderModel, ShowsTheEffectiveTimeAndTheWaitOnlyWithAReminder) {
    const auto email = known(QStringLiteral("a"));
    organizer.setEmailStatus(TrackerStatus::waiting, std::nullopt, idOf(email));
    show(email);
    EXPECT_FALSE(model.waitsForReply());  // waiting without a reminder, as the reply watch leaves it
    organizer.setEmailReminder(followUpTimeFromSeconds(1'800'000'100), idOf(email));
    organizer.snoozeEmailReminder(idOf(email), followUpTimeFromSeconds(1'800'009'000));
    show(email);
    // The snoozed time wins over the original one, 1'800'009'000 instead of 1'800'000'100. The
    // email's waiting status now counts because there is a reminder.
    EXPECT_EQ(model.remindAt(), followUpTimeFromSeconds(1'800'009'000));
    EXPECT_TRUE(model.waitsForReply());
    // The changes were made on the organizer directly, and loading them is not reported as a
    // change.
    EXPECT_EQ(changes, 0);
}

TEST_F(ReminderModel, ReadsOnlyItsOwnEmailsReminder) {
    WatchedFollowUps watched{organizer};
    NoteReminderModel own{atOnce<EmailFollowUpServing>(watched)};
    std::vector<MessageIdentity> emails;
    for (int i = 0; i < 20; ++i) {
        emails.push_back(known(QStringLiteral("m%1").arg(i)));
        // The reminders lie 60 seconds apart, so showing another email's would be noticed: email 7
        // must give 1'800'000'420.
        organizer.setEmailReminder(followUpTimeFromSeconds(1'800'000'000 + 60 * i), idOf(emails.back()));
    }
    for (const int i : {7, 0, 19}) {
        QCoro::waitFor(own.show(emails[i]));
        EXPECT_EQ(own.emailID(), idOf(emails[i]));
        EXPECT_EQ(own.remindAt(), followUpTimeFromSeconds(1'800'000'000 + 60 * i)) << i;
    }
    QCoro::waitFor(own.show(known(QStringLiteral("without"))));
    EXPECT_TRUE(own.isAvailable());
    EXPECT_EQ(own.remindAt(), std::nullopt);
    // Counts reads of the whole reminder list; showing an email must look up its own entry
    // instead.
    EXPECT_EQ(watched.wholeReads, 0);
}

TEST_F(ReminderModel, AReminderOfAnEmailMarkedDoneIsOverAndReloadsShowIt) {
    const auto email = known(QStringLiteral("d"));
    organizer.setEmailReminder(followUpTimeFromSeconds(1'800'000'100), idOf(email));
    show(email);
    EXPECT_EQ(model.remindAt(), followUpTimeFromSeconds(1'800'000'100));
    // "Mark as Done" from the notification, made elsewhere: the next load clears the chip.
    organizer.setEmailStatus(TrackerStatus::done, std::nullopt, idOf(email));
    QCoro::waitFor(model.reload());
    EXPECT_EQ(model.remindAt(), std::nullopt);
    EXPECT_FALSE(model.waitsForReply());
}

TEST_F(ReminderModel, QuickChoicesSetOnlyTheReminder) {
    const auto email = known(QStringLiteral("a"));
    show(email);
    QCoro::waitFor(model.remindIfNoReply(QStringLiteral("Offer"), now(), berlin));
    EXPECT_TRUE(model.waitsForReply());
    const auto threeDays = FollowUpTiming::make(FollowUpQuickChoice::inThreeDays(), now(), berlin);
    // Waiting for a reply sets both a reminder and a due day, taken from the same three-day
    // timing.
    EXPECT_EQ(model.remindAt(), threeDays->remindAt);
    EXPECT_EQ(organizer.emailDueDay(idOf(email)), threeDays->dueOn);

    // A plain reminder moves the time alone; the wait and its due day keep their values from the
    // call before.
    QCoro::waitFor(model.remind(FollowUpQuickChoice::tomorrow(), now(), berlin));
    EXPECT_EQ(model.remindAt(),
              FollowUpTiming::make(FollowUpQuickChoice::tomorrow(), now(), berlin)->remindAt);
    EXPECT_TRUE(model.waitsForReply());  // still waiting, with its due day
    EXPECT_EQ(organizer.emailDueDay(idOf(email)), threeDays->dueOn);
    EXPECT_EQ(changes, 2);

    // A day in the year 10000 is refused. The failure shows in `failed()`, is not counted as a
    // change, and is cleared by the next action that succeeds.
    const QDateTime year10000(QDate(10000, 1, 3), QTime(12, 0), Qt::UTC);
    QCoro::waitFor(model.remind(FollowUpQuickChoice::onDay(year10000), now(), berlin));
    EXPECT_TRUE(model.failed());
    EXPECT_EQ(changes, 2);
    QCoro::waitFor(model.remind(FollowUpQuickChoice::nextWeek(), now(), berlin));
    EXPECT_FALSE(model.failed());
}

TEST_F(ReminderModel, ClearingEndsTheWaitAndMayReleaseTheEmail) {
    const auto email = known(QStringLiteral("a"));
    show(email);
    QCoro::waitFor(model.remindIfNoReply(std::nullopt, now(), berlin));  // no subject: still waits
    EXPECT_TRUE(model.waitsForReply());
    QCoro::waitFor(model.clear());
    EXPECT_FALSE(model.waitsForReply());
    EXPECT_EQ(model.remindAt(), std::nullopt);
    // Clearing removes the due day along with the reminder and the wait, so nothing of the
    // follow-up is left on the email.
    EXPECT_EQ(organizer.emailDueDay(idOf(email)), std::nullopt);
    EXPECT_TRUE(model.isAvailable());  // the thread item keeps the email
    EXPECT_EQ(changes, 2);
}

TEST_F(ReminderModel, FailuresKeepTheShownValues) {
    const auto email = known(QStringLiteral("a"));
    show(email);
    QCoro::waitFor(model.remind(FollowUpQuickChoice::tomorrow(), now(), berlin));
    const auto shown = model.remindAt();
    organizer.failNext(OrganizerError::database(5, QStringLiteral("database is locked")));
    QCoro::waitFor(model.remind(FollowUpQuickChoice::nextWeek(), now(), berlin));
    EXPECT_TRUE(model.failed());
    // The failed action leaves the earlier reminder on show, and showing the email again resets
    // the failure.
    EXPECT_EQ(model.remindAt(), shown);
    show(email);
    EXPECT_FALSE(model.failed());

    // Without a stored email a wait cannot be set; a clear does nothing at all.
    show(MessageIdentity::rfc(QStringLiteral("acct"), QStringLiteral("unknown")));
    QCoro::waitFor(model.clear());
    EXPECT_FALSE(model.failed());
    QCoro::waitFor(model.remindIfNoReply(QStringLiteral("Hi"), now(), berlin));
    EXPECT_TRUE(model.failed());
}

TEST_F(ReminderModel, OnlyTheNewestShownEmailGetsValues) {
    const auto first = known(QStringLiteral("first"));
    const auto second = known(QStringLiteral("second"));
    organizer.setEmailReminder(followUpTimeFromSeconds(1'800'000'500), idOf(first));
    NoteReminderModel slow{later<EmailFollowUpServing>(organizer)};
    int slowChanges = 0;
    slow.didChange = [&] { ++slowChanges; };
    // The tasks are not awaited, so both loads are pending together. The first email has a
    // reminder and the second has none, so a late answer for the first would show up as a time.
    slow.show(first);
    slow.show(second);
    settle();
    EXPECT_EQ(slow.emailID(), idOf(second));
    EXPECT_EQ(slow.remindAt(), std::nullopt);

    // An action for the first email finishing after the window moved on: stored, not shown.
    slow.show(first);
    settle();
    // The action belongs to the first email, although the second is shown before it can finish.
    slow.remind(FollowUpQuickChoice::tomorrow(), now(), berlin);
    slow.show(second);
    settle();
    EXPECT_EQ(slow.emailID(), idOf(second));
    EXPECT_EQ(slow.remindAt(), std::nullopt);
    // The stored change is still reported once, even though its values are not displayed.
    EXPECT_EQ(slowChanges, 1);
    // The first email has the organizer's one reminder, so the front entry is the one the action
    // moved.
    EXPECT_EQ(organizer.emailReminders().front().schedule.remindAt,
              FollowUpTiming::make(FollowUpQuickChoice::tomorrow(), now(), berlin)->remindAt);
}

}  // namespace
}  // namespace vantel::test
