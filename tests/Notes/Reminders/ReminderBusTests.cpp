// Delivery, the session-bus notifier and the buttons against a real bus and a fake server.
#include "Doubles/InMemoryOrganizer.h"
#include "Doubles/ManualTimers.h"
#include "Notes/Reminders/ReminderActions.h"
#include "Notes/Reminders/ReminderDelivery.h"
#include "Platform/Notifications/SystemReminderNotifier.h"

#include "FakeNotificationServer.h"
#include "ServiceCallsAtOnce.h"

#include <QCoroTask>

#include <gtest/gtest.h>

namespace vantel::test {
namespace {

using namespace std::chrono_literals;

// Joins ReminderDelivery, SystemReminderNotifier and ReminderActions over a private session bus,
// so a test can go the whole way from a stored reminder to a D-Bus call, and from a button's
// signal back to the store.
class ReminderBus : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and the test body is not run, so no test meets the null
        // notifier and delivery.
        if (!bus.isConnected()) GTEST_SKIP() << "no dbus-daemon";
        notifier = std::make_unique<SystemReminderNotifier>(bus.connection());
        // Counted before it is passed on, so `responses` tells a signal dropped in the notifier
        // from one that the actions ignored.
        notifier->onResponse = [this](const QString& key, const std::optional<QUuid>& email) {
            ++responses;
            actions.respond(key, email);
        };
        delivery = std::make_unique<ReminderDelivery>(atOnce<EmailFollowUpServing>(organizer), *notifier,
                                                      clock, timers);
    }
    void startServer(const QString& capabilities = QStringLiteral("body actions")) {
        server = std::make_unique<FakeNotificationServer>(bus, capabilities);
        ASSERT_TRUE(server->isRunning());
    }
    QUuid remindAt(FollowUpTime at) {
        organizer.addNote(MessageIdentity::rfc(QStringLiteral("a"), QUuid::createUuid().toString()));
        // The random message ID gives each call an email of its own, which is then taken from the
        // end of allEmails.
        const QUuid email = organizer.allEmails(10000).back().id;
        organizer.setEmailReminder(at, email);
        return email;
    }
    FollowUpTime now() const { return followUpTime(clock.now()); }
    int deliver() { return QCoro::waitFor(delivery->deliverDue(clock.now())); }
    std::optional<FollowUpReminderRecord> reminderOf(const QUuid& email) {
        for (const auto& record : organizer.emailReminders())
            if (record.emailID == email) return record.schedule;
        return std::nullopt;
    }
    // Notify's id for the n-th call (the fake numbers them from 1).
    static uint idOf(int n) { return uint(n); }

    // Members are destroyed from the last to the first: delivery goes before the notifier it was
    // given, and both notifier and server go before the bus they were built on.
    PrivateSessionBus bus;
    ManualClock clock{Clock::WallTime(std::chrono::seconds(1'800'000'000))};
    ManualTimers timers;
    InMemoryOrganizer organizer{clock};
    int changes = 0;
    int opened = 0;
    int responses = 0;
    ReminderActions actions{atOnce<EmailFollowUpServing>(organizer), [this] { ++changes; },
                            [this] { ++opened; }, clock};
    std::unique_ptr<FakeNotificationServer> server;
    std::unique_ptr<SystemReminderNotifier> notifier;
    std::unique_ptr<ReminderDelivery> delivery;
};

TEST_F(ReminderBus, ThreeSinglesWithButtonsThenOneSummaryWithoutThem) {
    startServer();
    std::vector<QUuid> emails;
    for (int i = 0; i < 3; ++i) emails.push_back(remindAt(now() - std::chrono::minutes(3 - i)));
    EXPECT_EQ(deliver(), 3);
    QStringList calls = server->notifyCalls();
    ASSERT_EQ(calls.size(), 3);
    for (const QString& call : calls) {
        // Notify's first arguments are the application's name, the id to replace and the icon's
        // name. An id of 0 replaces nothing, so each reminder gets a notification of its own.
        EXPECT_TRUE(call.contains(QStringLiteral("\"Vantel\" 0 \"vantel\"")))
            << call.toStdString();  // with its icon
        EXPECT_TRUE(call.contains(QStringLiteral("\"Follow-up due\" \"A follow-up is due.\"")))
            << call.toStdString();
        // Actions travel as one flat list, key and label in turn. The key is what ActionInvoked
        // sends back and what respond() receives.
        EXPECT_TRUE(call.contains(
            QStringLiteral("[\"default\", \"Open\", \"snooze.hour\", \"Snooze 1 Hour\", "
                           "\"snooze.tomorrow\", \"Tomorrow Morning\", \"done\", \"Mark as Done\"]")))
            << call.toStdString();
        EXPECT_TRUE(call.contains(QStringLiteral("desktop-entry"))) << call.toStdString();
    }

    for (int i = 0; i < 4; ++i) remindAt(now() - 1s);
    EXPECT_EQ(deliver(), 4);
    calls = server->notifyCalls();
    // The fake keeps the earlier calls: three singles and one summary make 4, with the summary at
    // calls[3]. The 4 from deliver() counts reminders instead.
    ASSERT_EQ(calls.size(), 4);
    EXPECT_TRUE(calls[3].contains(
        QStringLiteral("\"Follow-ups due\" \"4 follow-ups are due.\" [\"default\", \"Open\"]")))
        << calls[3].toStdString();
}

TEST_F(ReminderBus, WithoutAThemeIconTheIconGoesAsPixels) {
    startServer();
    // The length is given because the data holds zero bytes: without it QByteArray would stop at
    // the first one.
    SystemReminderNotifier::Image image{2, 1, 8, QByteArray("\xff\x00\x00\xff\x00\xff\x00\xff", 8)};
    notifier->setImage(image);
    remindAt(now());
    EXPECT_EQ(deliver(), 1);
    const QStringList calls = server->notifyCalls();
    ASSERT_EQ(calls.size(), 1);
    // No icon name to look up, and the pixels in the hint.
    EXPECT_TRUE(calls[0].contains(QStringLiteral("\"Vantel\" 0 \"\""))) << calls[0].toStdString();
    EXPECT_TRUE(calls[0].contains(QStringLiteral("image-data"))) << calls[0].toStdString();
}

TEST_F(ReminderBus, AServerWithoutActionsGetsNoButtons) {
    startServer(QStringLiteral("body"));
    remindAt(now());
    EXPECT_EQ(deliver(), 1);
    const QStringList calls = server->notifyCalls();
    ASSERT_EQ(calls.size(), 1);
    // The bracket straight after "Open" is the proof, as a further button would put a comma there.
    EXPECT_TRUE(calls[0].contains(QStringLiteral("[\"default\", \"Open\"]"))) << calls[0].toStdString();
}

TEST_F(ReminderBus, ButtonsAndClicksDoWhatTheySay) {
    startServer();
    const QUuid first = remindAt(now() - 2s);
    const QUuid second = remindAt(now() - 1s);
    EXPECT_EQ(deliver(), 2);

    // "us" is the signal's D-Bus signature: an unsigned 32-bit id, then the key as a string. The
    // older reminder is posted first, so id 1 belongs to `first` and id 2 to `second`.
    server->emitSignal(QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                       {idOf(1), QStringLiteral("snooze.hour")});
    ASSERT_TRUE(spinUntil([&] { return changes == 1; }));
    // The hour runs from the press, not from the reminder's time two seconds earlier. The
    // delivered mark is cleared so that the reminder can be posted again.
    EXPECT_EQ(reminderOf(first)->snoozedUntil, now() + 1h);
    EXPECT_EQ(reminderOf(first)->deliveredAt, std::nullopt);

    server->emitSignal(QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                       {idOf(2), QStringLiteral("done")});
    ASSERT_TRUE(spinUntil([&] { return changes == 2; }));
    EXPECT_EQ(reminderOf(second)->status, TrackerStatus::done);

    // Id 2 still answers after its "done": a response does not make the notifier forget a
    // notification, closing it does.
    server->emitSignal(QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                       {idOf(2), QStringLiteral("default")});
    ASSERT_TRUE(spinUntil([&] { return opened == 1; }));

    // A closed notification, or one of an earlier run, answers nothing.
    server->emitSignal(QStringLiteral("NotificationClosed"), QStringLiteral("uu"), {idOf(1), 2u});
    server->emitSignal(QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                       {idOf(1), QStringLiteral("default")});
    server->emitSignal(QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                       {99u, QStringLiteral("default")});
    // The same signal from another bus name is not heard either.
    QDBusConnection stranger = bus.stranger();
    // Path, interface and member are the real ones and id 2 is still open, so the sender is all
    // that sets this signal apart.
    QDBusMessage forged = QDBusMessage::createSignal(
        FakeNotificationServer::path, FakeNotificationServer::service, QStringLiteral("ActionInvoked"));
    forged << idOf(2) << QStringLiteral("default");
    ASSERT_TRUE(stranger.send(forged));
    // A last real click proves the signals before it were delivered and dropped.
    server->emitSignal(QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                       {idOf(2), QStringLiteral("default")});
    ASSERT_TRUE(spinUntil([&] { return opened == 2; }));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_EQ(opened, 2);
    // The snooze, the "done" and two "default" clicks make 4. The signals for the closed id 1, for
    // id 99 and from the stranger did not reach onResponse.
    EXPECT_EQ(responses, 4);
}

TEST_F(ReminderBus, WithoutAServerNothingIsPostedOrMarked) {
    const QUuid email = remindAt(now());
    EXPECT_FALSE(QCoro::waitFor(notifier->allowed()));
    EXPECT_EQ(deliver(), 0);
    EXPECT_EQ(reminderOf(email)->deliveredAt, std::nullopt);
    startServer();
    // The notifier was built before the server ran and now answers differently, so it does not
    // hold on to the first answer. The unmarked reminder is still there to post.
    EXPECT_TRUE(QCoro::waitFor(notifier->allowed()));
    EXPECT_EQ(deliver(), 1);
    EXPECT_TRUE(reminderOf(email)->deliveredAt);
}

}  // namespace
}  // namespace vantel::test
