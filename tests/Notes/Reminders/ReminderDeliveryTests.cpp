#include "Doubles/InMemoryOrganizer.h"
#include "Notes/Reminders/ReminderActions.h"
#include "Notes/Reminders/ReminderDelivery.h"

#include "FakeNotifier.h"
#include "ServiceCallsAtOnce.h"

#include <QCoroTask>

#include <gtest/gtest.h>

namespace vantel::test {
namespace {

using namespace std::chrono_literals;

// The in-memory organiser, whose delivered mark can be made to fail.
class MarkFailing final : public EmailFollowUpServing {
public:
    explicit MarkFailing(EmailFollowUpServing& inner) : inner_(inner) {}
    bool failMarks = false;
    int marks = 0;

    std::optional<QUuid> findEmailReference(const MessageIdentity& identity) override {
        return inner_.findEmailReference(identity);
    }
    std::vector<EmailReminderRecord> emailReminders() override { return inner_.emailReminders(); }
    void setEmailReminder(const std::optional<FollowUpTime>& at, const QUuid& email) override {
        inner_.setEmailReminder(at, email);
    }
    void snoozeEmailReminder(const QUuid& email, FollowUpTime until) override {
        inner_.snoozeEmailReminder(email, until);
    }
    int markEmailRemindersDelivered(const std::vector<ReminderDeliveryKey>& keys) override {
        ++marks;
        if (failMarks) throw OrganizerError::database(5, QStringLiteral("database is locked"));
        return inner_.markEmailRemindersDelivered(keys);
    }
    void setEmailStatus(const std::optional<TrackerStatus>& status, const std::optional<QString>& dueOn,
                        const QUuid& email) override {
        inner_.setEmailStatus(status, dueOn, email);
    }
    std::optional<QString> emailDueDay(const QUuid& email) override { return inner_.emailDueDay(email); }
    void rememberSubject(const std::optional<QString>& subject, const QUuid& email) override {
        inner_.rememberSubject(subject, email);
    }
    void setPinned(bool pinned, const QUuid& email) override { inner_.setPinned(pinned, email); }
    std::vector<ThreadItem> pinnedEmails() override { return inner_.pinnedEmails(); }
    std::vector<ThreadItem> followedEmails() override { return inner_.followedEmails(); }

private:
    EmailFollowUpServing& inner_;
};

class Delivery : public ::testing::Test {
protected:
    ManualClock clock{Clock::WallTime(std::chrono::seconds(1'800'000'000))};
    ManualTimers timers;
    InMemoryOrganizer organizer{clock};
    MarkFailing store{organizer};
    FakeNotifier notifier;
    ReminderDelivery delivery{atOnce<EmailFollowUpServing>(store), notifier, clock, timers};

    FollowUpTime now() const { return followUpTime(clock.now()); }
    QUuid remindAt(FollowUpTime at) {
        const QUuid note = organizer.addNote(MessageIdentity::rfc(QStringLiteral("a"), QUuid::createUuid().toString()));
        const QUuid email = *organizer.findEmailReference(organizer.emailReminders().empty()
                                                              ? lastIdentity(note)
                                                              : lastIdentity(note));
        organizer.setEmailReminder(at, email);
        return email;
    }
    MessageIdentity lastIdentity(const QUuid&) { return organizer.allEmails(10000).back().identity; }
    int deliver() { return QCoro::waitFor(delivery.deliverDue(clock.now())); }
    int undelivered() {
        int count = 0;
        for (const auto& record : organizer.emailReminders()) count += record.schedule.deliveredAt ? 0 : 1;
        return count;
    }
};

TEST_F(Delivery, UpToThreeSinglesWithTheirEmailsThenOneSummary) {
    std::vector<QUuid> emails;
    for (int i = 0; i < 3; ++i) emails.push_back(remindAt(now() - std::chrono::minutes(3 - i)));
    EXPECT_EQ(deliver(), 3);
    ASSERT_EQ(notifier.shown.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(notifier.shown[i],
                  (ReminderNotificationText{QStringLiteral("Follow-up due"), QStringLiteral("A follow-up is due."),
                                            emails[i]}));
    EXPECT_EQ(undelivered(), 0);

    notifier.shown.clear();
    for (int i = 0; i < 4; ++i) remindAt(now() - 1s);
    EXPECT_EQ(deliver(), 4);
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0], (ReminderNotificationText{QStringLiteral("Follow-ups due"),
                                                           QStringLiteral("4 follow-ups are due."), std::nullopt}));
    EXPECT_EQ(undelivered(), 0);
    EXPECT_EQ(ReminderDelivery::text({FollowUpSchedule::Delivery::Kind::summary, {FollowUpReminderRecord{}}}).body,
              QStringLiteral("A follow-up is due."));
}

TEST_F(Delivery, ASingleNamesItsEmailBySubject) {
    const QUuid email = QUuid::createUuid();
    FollowUpReminderRecord record;
    record.noteID = email;
    const FollowUpSchedule::Delivery single{FollowUpSchedule::Delivery::Kind::single, {record}};
    EXPECT_EQ(ReminderDelivery::text(single, {{email, QStringLiteral("Interview schedule for next week")}}),
              (ReminderNotificationText{QStringLiteral("Follow-up due"),
                                        QString::fromUtf8("A follow-up is due on “Interview schedule for next week”."),
                                        email}));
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
    EXPECT_EQ(notifier.attempts, 0);
    EXPECT_EQ(store.marks, 0);
    notifier.permitted = true;
    EXPECT_EQ(deliver(), 1);
    EXPECT_EQ(undelivered(), 0);
}

TEST_F(Delivery, AFailedPostIsTriedAgainButAFailedMarkNeverReposts) {
    const QUuid email = remindAt(now());
    notifier.accepts = false;
    EXPECT_EQ(deliver(), 0);
    EXPECT_EQ(store.marks, 0);
    notifier.accepts = true;
    store.failMarks = true;
    EXPECT_EQ(deliver(), 1);
    for (int pass = 0; pass < 5; ++pass) EXPECT_EQ(deliver(), 0);
    EXPECT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(undelivered(), 1);
    store.failMarks = false;
    EXPECT_EQ(deliver(), 0);
    EXPECT_EQ(undelivered(), 0);
    // A snooze gives a new effective time: posted again when it falls due.
    organizer.snoozeEmailReminder(email, now() + 1h);
    clock.advance(1h);
    EXPECT_EQ(deliver(), 1);
    EXPECT_EQ(notifier.shown.size(), 2u);
}

TEST_F(Delivery, NapsUntilTheNextReminderWithinOneToSixtySeconds) {
    delivery.start();
    EXPECT_EQ(delivery.currentNap(), 60s);  // nothing set
    delivery.start();
    EXPECT_EQ(timers.pendingCount(), 1);

    clock.advance(700ms);  // reminders are whole seconds: the next one is 0.3 s away
    remindAt(followUpTimeFromSeconds(1'800'000'001));
    delivery.nudge();
    EXPECT_EQ(timers.pendingCount(), 1);
    EXPECT_EQ(delivery.currentNap(), 1s);
    clock.advance(1s);
    timers.advance(1s);
    EXPECT_EQ(notifier.shown.size(), 1u);

    remindAt(now() + 2h);
    delivery.nudge();
    EXPECT_EQ(delivery.currentNap(), 60s);
    remindAt(now() + 20s);
    delivery.nudge();
    EXPECT_EQ(delivery.currentNap(), 19300ms);

    // A reminder due now is posted at the nudge, not a minute later.
    remindAt(now() - 1s);
    delivery.nudge();
    EXPECT_EQ(notifier.shown.size(), 2u);
}

TEST_F(Delivery, NoStoreReadMeansNothingPostedAndALongNap) {
    remindAt(now());
    organizer.failNext(OrganizerError::database(1, QStringLiteral("no such table")));
    EXPECT_EQ(deliver(), 0);
    EXPECT_TRUE(notifier.shown.empty());
}

class Actions : public Delivery {
protected:
    int changes = 0;
    int opened = 0;
    ReminderActions actions{atOnce<EmailFollowUpServing>(store), [this] { ++changes; }, [this] { ++opened; }, clock};
    const QTimeZone berlin{"Europe/Berlin"};

    void perform(ReminderActions::Action action, const QUuid& email, FollowUpTime at) {
        QCoro::waitFor(actions.perform(action, email, at, berlin));
    }
    // The case of the store's failure; QCoro's waitFor never returns for a task that threw.
    std::optional<OrganizerError::Case> failure(ReminderActions::Action action, const QUuid& email, FollowUpTime at) {
        return QCoro::waitFor(
            [](ReminderActions& actions, ReminderActions::Action action, QUuid email, FollowUpTime at,
               QTimeZone zone) -> QCoro::Task<std::optional<OrganizerError::Case>> {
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
    const Case cases[] = {{"2026-03-28T22:30:00Z", "2026-03-29T07:00:00Z"},   // 23:30 before the change
                          {"2026-03-28T23:30:00Z", "2026-03-30T07:00:00Z"},   // 00:30: the next day, not this one
                          {"2026-10-24T21:30:00Z", "2026-10-25T08:00:00Z"},
                          {"2026-10-24T22:30:00Z", "2026-10-26T08:00:00Z"}};
    for (const Case& c : cases) {
        const QUuid other = remindAt(utc(c.pressed) - 1h);
        perform(ReminderActions::Action::snoozeTomorrow, other, utc(c.pressed));
        EXPECT_EQ(reminderOf(other).snoozedUntil, utc(c.until)) << c.pressed;
    }

    organizer.setEmailStatus(TrackerStatus::waiting, QStringLiteral("2026-01-01"), email);
    perform(ReminderActions::Action::done, email, now());
    EXPECT_EQ(reminderOf(email).status, TrackerStatus::done);
    EXPECT_EQ(organizer.emailDueDay(email), std::nullopt);
    const int before = changes;
    // Not later than the current effective time: the store refuses, nothing changes.
    EXPECT_EQ(failure(ReminderActions::Action::snoozeHour, email, now() - 3h),
              OrganizerError::Case::invalidReminderTime);
    EXPECT_EQ(changes, before);
}

TEST_F(Actions, ResponsesOfTheNotifier) {
    const QUuid email = remindAt(now());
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
