/*
 * Builds whole environments over a temporary database and checks what comes out at the far ends:
 * the reminders a fake notifier receives and the rows and tags Home shows. The fakes and the rule
 * runner go in through the setup's extensions, so they must be set before the environment is
 * built. Reminders and reloads arrive through this thread's event loop, so the tests pump it until
 * a condition holds instead of reading results at once. Emails the launch should find are written
 * to the organizer store and waited for before launch is called.
 */
#include "App/Environment/AppEnvironment.h"
#include "Doubles/InMemoryDefaults.h"
#include "Doubles/InMemoryKeychain.h"
#include "EnvironmentEnding.h"
#include "Notes/EmailRules/EmailRuleRunner.h"
#include "Notes/Reminders/FakeNotifier.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <QCoroFuture>

#include <gtest/gtest.h>

namespace vantel {
namespace {

// Pumps this thread's events until the condition holds, or gives up after ten seconds and returns
// false. The condition is tested before the clock, so one that already holds returns true without
// running any event.
bool settlesTo(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(10000);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Outside demo mode the launch starts delivery over the organizer store: a due reminder is
// posted, a click opens Home, and a reminder set from the note window wakes the loop.
TEST(EnvironmentReminders, LaunchStartsDeliveryAndItsButtons) {
    test::TemporaryFolder folder;
    AppEnvironment::LiveSetup setup;
    setup.databasePath = folder.file("Notes/vantel.sqlite");
    setup.defaults = std::make_shared<InMemoryDefaults>();
    setup.outlookKeychain = std::make_shared<InMemoryKeychain>();
    setup.teamsKeychain = std::make_shared<InMemoryKeychain>();
    setup.bridgePort = 0;
    setup.environment = {};
    // The environment takes ownership of the notifier, so this plain pointer is good only while
    // the environment lives. It and the hook are declared before the environment because the
    // factory writes to both by reference.
    test::FakeNotifier* notifier = nullptr;
    std::function<void(const QString&, const std::optional<QUuid>&)> respond;
    setup.extensions.reminderNotifier = [&](auto hook) -> std::unique_ptr<ReminderNotifying> {
        auto made = std::make_unique<test::FakeNotifier>();
        notifier = made.get();
        respond = std::move(hook);
        return made;
    };
    auto environment = AppEnvironment::live(std::move(setup));
    ASSERT_TRUE(environment->threads());
    const MessageIdentity identity = MessageIdentity::rfc(QStringLiteral("acct"), QStringLiteral("m@x"));
    auto stored = environment->threads()->call([identity](OrganizerStore& store) {
        const QUuid email = store.ensureEmail({identity, std::nullopt}, QStringLiteral("Offer"));
        store.setEmailReminder(followUpTime(Clock::system().now()) - std::chrono::minutes(1), email);
        return email;
    });
    // Blocks without pumping events, so the reminder is already in the store when the launch
    // starts delivery.
    stored.waitForFinished();
    const QUuid email = stored.result();

    QStringList shown;
    // Set before the launch so that no window request goes unrecorded; the ids collected here are
    // what the click is checked against.
    environment->windows.show = [&shown](const QString& id) { shown << id; };
    environment->launch(false);
    ASSERT_TRUE(environment->reminderDelivery());
    ASSERT_TRUE(environment->weeklyDigest());
    ASSERT_TRUE(notifier);
    ASSERT_TRUE(settlesTo([&] { return notifier->shown.size() == 1; }));
    EXPECT_EQ(notifier->shown[0].emailID, email);

    // Moves Home off the today section first; otherwise the check after the click could pass
    // without the click having changed anything.
    environment->home().setSection(HomeModel::Section::pinned);
    respond(QStringLiteral("default"), email);
    EXPECT_TRUE(shown.contains(QStringLiteral("home")));
    EXPECT_EQ(environment->home().section(), HomeModel::Section::today);

    // The note window's model sets a reminder due at once: the nudge posts it now.
    NoteReminderModel& model = environment->noteReminder();
    QCoro::waitFor(model.show(identity));
    ASSERT_TRUE(model.isAvailable());
    // Yesterday's date puts the reminder in the past, so it is due as soon as it is stored. It is
    // for the same email as the first one, so the count of two also shows that an email already
    // posted can be posted again.
    QCoro::waitFor(model.remind(FollowUpQuickChoice::onDay(QDateTime::currentDateTimeUtc().addDays(-1)),
                                followUpTime(Clock::system().now()), QTimeZone::systemTimeZone()));
    EXPECT_FALSE(model.failed());
    ASSERT_TRUE(settlesTo([&] { return notifier->shown.size() == 2; }));
    // ...and Home reloads, so its follow-ups show the new time.
    HomeModel& home = environment->home();
    // With no time given, any reminder on this email counts; with one, the reminder must be
    // strictly later, which tells a new time from the one set before it.
    const auto homeHasReminder = [&](std::optional<Clock::WallTime> after) {
        for (const ThreadItem& item : home.followed())
            if (item.id == email && item.remindAt && (!after || *item.remindAt > *after)) return true;
        return false;
    };
    ASSERT_TRUE(settlesTo([&] { return homeHasReminder(std::nullopt); }));

    // A reminder set from Home wakes delivery too.
    ThreadItem row;
    row.id = email;
    const Clock::WallTime soon = Clock::system().now() + std::chrono::seconds(2);
    QCoro::waitFor(home.remind(row, soon));
    EXPECT_FALSE(home.actionFailed());
    // The bound is one second before the moment soon was worked out: two seconds ahead less three.
    // The reminder dated yesterday falls below it, so only the new one passes. There is no pumping
    // here, so Home must already hold the new time when remind finishes.
    EXPECT_TRUE(homeHasReminder(soon - std::chrono::seconds(3)));
    // The reminder lies two seconds ahead, so this waits for it to fall due, well inside the ten
    // seconds allowed.
    ASSERT_TRUE(settlesTo([&] { return notifier->shown.size() == 3; }));
}

// What an email rule changed shows in Home without another change to wake it.
TEST(EnvironmentRules, AnAppliedRuleReloadsHome) {
    test::TemporaryFolder folder;
    AppEnvironment::LiveSetup setup;
    setup.databasePath = folder.file("Notes/vantel.sqlite");
    setup.defaults = std::make_shared<InMemoryDefaults>();
    setup.outlookKeychain = std::make_shared<InMemoryKeychain>();
    setup.teamsKeychain = std::make_shared<InMemoryKeychain>();
    setup.bridgePort = 0;
    setup.environment = {};
    setup.extensions.ruleRunner = &AppEnvironment::standardRuleRunner;
    auto environment = AppEnvironment::live(std::move(setup));
    // The cast gives null both for a missing runner and for one of another type, so the assertion
    // below covers either case.
    auto* runner = dynamic_cast<EmailRuleRunner*>(environment->ruleRunner());
    ASSERT_TRUE(runner);
    // Loads Home once before the rule exists, so the empty tag list is a real reading and the
    // later tag can only come from the rule.
    QCoro::waitFor(environment->home().refresh());
    ASSERT_TRUE(environment->home().tags().empty());

    EmailRule rule;
    rule.id = QUuid::createUuid();
    rule.name = QStringLiteral("Recruiting");
    rule.senderDomain = QStringLiteral("example.com");
    rule.tagName = QStringLiteral("Recruiting");
    environment->emailRules().save(rule);
    MessageSummary summary;
    summary.subject = QStringLiteral("Hello");
    // The address carries a display name and angle brackets, so the rule's domain has to be
    // matched against the address inside them.
    summary.senderAddress = QStringLiteral("Ann <ann@example.com>");
    QCoro::waitFor(runner->run(
        {MessageIdentity::rfc(QStringLiteral("acct"), QStringLiteral("r@x")), std::nullopt}, summary));
    const HomeModel& home = environment->home();
    // Nothing here calls refresh again; the tag has to arrive through the reload that the rule's
    // run sets off.
    ASSERT_TRUE(settlesTo([&] { return home.tags().size() == 1; }));
    EXPECT_EQ(home.tags().at(0).name, "Recruiting");
}

TEST(EnvironmentReminders, DemoModeDeliversNothing) {
    test::TemporaryFolder folder;
    AppEnvironment::DemoSetup setup;
    setup.defaults = std::make_shared<InMemoryDefaults>();
    setup.databasePath = folder.file("demo/vantel.sqlite");
    bool asked = false;
    // A working factory is supplied on purpose: delivery stays off because of demo mode and not
    // for want of a notifier, and the flag shows the factory was not even called.
    setup.extensions.reminderNotifier = [&](auto) -> std::unique_ptr<ReminderNotifying> {
        asked = true;
        return std::make_unique<test::FakeNotifier>();
    };
    auto environment = AppEnvironment::demo(std::move(setup));
    environment->launch(true);
    EXPECT_FALSE(environment->reminderDelivery());
    EXPECT_FALSE(asked);
    test::endEnvironment(environment);
}

}  // namespace
}  // namespace vantel
