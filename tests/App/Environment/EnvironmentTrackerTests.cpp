// The environment's tracker model over the real organizer store: an email filed through
// the store reaches the model's groups, and a stage move through the model survives a
// restart.
#include "App/Environment/AppEnvironment.h"
#include "Doubles/InMemoryDefaults.h"
#include "Doubles/InMemoryKeychain.h"
#include "Notes/Database/OpenLock.h"
#include "Notes/Stores/NoteStore.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

namespace vantel {
namespace {

// Pumps this thread's events in slices of at most five milliseconds until the condition holds, and
// returns false once the timeout has passed. Model reloads and coroutines resume on this loop, so
// a plain blocking wait would keep them from finishing.
bool spinUntil(const std::function<bool()>& condition, int timeoutMs = 60000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Each call makes new defaults and keychains, so two environments at the same path share nothing
// but the database file. Left at their default, the extensions hold no factories, and the optional
// parts built by them stay absent.
std::unique_ptr<AppEnvironment> liveAt(const QString& path, AppEnvironment::Extensions extensions = {}) {
    AppEnvironment::LiveSetup setup;
    setup.extensions = std::move(extensions);
    setup.databasePath = path;
    setup.defaults = std::make_shared<InMemoryDefaults>();
    setup.outlookKeychain = std::make_shared<InMemoryKeychain>();
    setup.teamsKeychain = std::make_shared<InMemoryKeychain>();
    setup.bridgePort = 0;
    setup.environment = {};
    return AppEnvironment::live(std::move(setup));
}

TEST(EnvironmentTracker, AFiledEmailAppearsAndAStageMoveSurvivesARestart) {
    test::TemporaryFolder folder;
    const QString path = folder.file("Notes/vantel.sqlite");
    // Kept outside the block so the item filed by the first environment can be looked for in the
    // second.
    QUuid item;
    {
        // The block ends this environment before the next one opens the same file, so what the
        // second shows was read from the database and not left over in memory.
        auto environment = liveAt(path);
        ASSERT_TRUE(environment->threads());
        InternshipsModel& model = environment->internships();
        InternshipReading reading;
        reading.company = CompanyIdentity{"acme.com", "Acme", std::nullopt};
        reading.role = "Engineer";
        const ResolvedIdentity email{MessageIdentity::rfc("acct", "job@acme.com"), std::nullopt};
        // The lambda borrows the email and the reading by reference, which holds only because the
        // future is waited for before either goes out of scope.
        auto filing = environment->threads()->call([&](OrganizerStore& store) {
            return store.file(email, reading, MessageLabel{"Your application", std::nullopt, std::nullopt});
        });
        filing.waitForFinished();
        item = filing.result().value();

        // The email was filed straight through the store, not through the model, so the model is
        // asked to read again. The reading finishes later, hence the wait for a group.
        model.refreshSoon();
        ASSERT_TRUE(spinUntil([&] { return !model.groups().empty(); }));
        EXPECT_EQ(model.groups()[0].name, "Acme");
        EXPECT_EQ(model.trackerID(), TrackerInfo::internshipsID());

        bool moved = false;
        // The lambda is kept in a named variable because the coroutine reaches its captures
        // through the lambda object; a temporary would be gone by the time it resumed. The same
        // holds for the other coroutine lambdas below.
        auto moving = [&]() -> QCoro::Task<void> {
            co_await model.setStage(item, StageRef::builtin(ApplicationStage::interview));
            moved = true;
        };
        auto running = moving();
        ASSERT_TRUE(spinUntil([&] { return moved; }));
        EXPECT_FALSE(model.actionFailed());
    }
    auto environment = liveAt(path);
    InternshipsModel& model = environment->internships();
    model.refreshSoon();
    ASSERT_TRUE(spinUntil([&] { return !model.unfiltered().empty(); }));
    EXPECT_EQ(model.unfiltered()[0].id, item);
    EXPECT_EQ(model.unfiltered()[0].stage, StageRef::builtin(ApplicationStage::interview));
}

TEST(EnvironmentTracker, TheFilerFilesAGmailMessageOnceAndTheTrackerShowsIt) {
    test::TemporaryFolder folder;
    AppEnvironment::Extensions extensions;
    // Only the filer's factory is set; without it trackerFiler would be null, as a later test
    // checks.
    extensions.filer = &AppEnvironment::standardFiler;
    auto environment = liveAt(folder.file("vantel.sqlite"), std::move(extensions));
    TrackerFiler* filer = environment->trackerFiler();
    ASSERT_TRUE(filer);
    ASSERT_TRUE(environment->gmailFilers().filer);
    EXPECT_EQ(filer->consent(), ReadingConsent::unasked);

    GmailMessage message;
    message.messageId = "<offer-1@mail.gmail.com>";
    message.subject = "Summer 2026 internship application received";
    message.from = "Acme Careers <careers@acme.com>";
    message.date = "Tue, 01 Dec 2026 09:30:15 +0000";
    message.account = "sam@gmail.com";
    message.body = "Thank you for applying to the Software Engineering Intern role at Acme.";
    environment->gmailFilers().deliver(message, true);  // held back: reading is not allowed yet
    // Gives anything the delivery queued a chance to run before the tracker is checked for being
    // empty.
    QCoreApplication::processEvents();
    EXPECT_TRUE(environment->internships().unfiltered().empty());

    environment->preferences().setReadingConsent(ReadingConsent::allowed);
    // The same message goes in twice with one message id. Filing it again must neither add a
    // second application nor raise the email count above one.
    environment->gmailFilers().deliver(message, true);
    environment->gmailFilers().deliver(message, true);
    InternshipsModel& model = environment->internships();
    ASSERT_TRUE(spinUntil([&] { return !model.unfiltered().empty(); }));
    ASSERT_EQ(model.unfiltered().size(), 1u);
    EXPECT_EQ(model.unfiltered()[0].companyName, "Acme");
    EXPECT_EQ(model.unfiltered()[0].emailCount, 1);
    QString text;
    const auto exporting = [&]() -> QCoro::Task<void> {
        auto making = model.csv();
        text = co_await making;
    };
    auto running = exporting();
    ASSERT_TRUE(spinUntil([&] { return !text.isEmpty(); }));
    // The line break before the name shows that Acme starts a row after the first line, and the
    // comma that it fills the first column whole.
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nAcme,")));
}

TEST(EnvironmentTracker, NoFilerWithoutItsFactoryOrAStore) {
    test::TemporaryFolder folder;
    // No extensions are passed, so there is no filer factory, and both the filer and the Gmail
    // hook that would call it stay empty.
    auto environment = liveAt(folder.file("vantel.sqlite"));
    EXPECT_FALSE(environment->trackerFiler());
    EXPECT_FALSE(environment->gmailFilers().filer);
}

TEST(EnvironmentTracker, WithoutAnOrganizerStoreTheModelLoadsNothing) {
    using namespace std::chrono_literals;
    test::TemporaryFolder folder;
    const QString path = folder.file("vantel.sqlite");
    // A temporary that creates the database and is destroyed at the end of this statement, so the
    // store is closed again before the lock is taken.
    NoteStore{path};
    // Held to the end of the test and declared before the environment, so the lock is still taken
    // for as long as the environment exists.
    std::unique_ptr<OpenLock> held = OpenLock::acquire(path, 1s);
    ASSERT_TRUE(held);
    AppEnvironment::LiveSetup setup;
    setup.databasePath = path;
    setup.defaults = std::make_shared<InMemoryDefaults>();
    setup.outlookKeychain = std::make_shared<InMemoryKeychain>();
    setup.teamsKeychain = std::make_shared<InMemoryKeychain>();
    setup.bridgePort = 0;
    setup.environment = {};
    // The lock is never released during the test, so a short timeout lets the environment give up
    // after a tenth of a second.
    setup.openLockTimeout = 100ms;
    auto environment = AppEnvironment::live(std::move(setup));
    ASSERT_FALSE(environment->threads());
    InternshipsModel& model = environment->internships();
    EXPECT_FALSE(model.store());
    model.refreshSoon();
    QCoreApplication::processEvents();
    EXPECT_TRUE(model.trackers().empty());
    // For this model a missing store is not a failed load: the refresh leaves the trackers empty
    // and raises no error.
    EXPECT_FALSE(model.failed());
    EXPECT_FALSE(environment->trackerMenu()) << "no tracker menu without a store";
}

TEST(EnvironmentTracker, AnEmailFiledFromTheTrackerMenuReachesTheTrackerPagesAndHome) {
    test::TemporaryFolder folder;
    AppEnvironment::Extensions extensions;
    extensions.trackerMenu = &AppEnvironment::standardTrackerMenu;
    auto environment = liveAt(folder.file("vantel.sqlite"), std::move(extensions));
    TrackerMenuModel* menu = environment->trackerMenu();
    ASSERT_TRUE(menu);
    bool done = false, added = false;
    auto filing = [&]() -> QCoro::Task<void> {
        // Named before the await: g++ 12 mishandles temporaries in a co_await.
        auto showing = menu->show(ResolvedIdentity{MessageIdentity::rfc("acct", "jo@acme.com"), std::nullopt},
                                  MessageLabel{"Hello", std::nullopt, std::nullopt},
                                  CompanyIdentity{"acme.com", "Acme", std::nullopt});
        co_await showing;
        // No email is passed here; the menu files the one given to show, which is why show has to
        // finish first.
        auto adding = menu->addNew(TrackerInfo::internshipsID(), "Engineer", "Acme");
        added = co_await adding;
        done = true;
    };
    auto running = filing();
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_TRUE(added);
    // The write also reaches the menu through the stored-data watch; when that reload starts
    // after the action's own, the newer one is the one that writes the item, a moment later.
    ASSERT_TRUE(spinUntil([&] { return menu->currentItem().has_value(); }));
    // The hook reloads the tracker pages, then Home.
    InternshipsModel& model = environment->internships();
    // Nothing in the test asks either model to refresh, so both lists can fill only if the menu's
    // write reaches them. Waiting for both together leaves the order of the two reloads open.
    ASSERT_TRUE(
        spinUntil([&] { return !model.groups().empty() && !environment->home().applications().empty(); }));
    EXPECT_EQ(model.groups()[0].applications[0].role, "Engineer");

    // The first environment is still alive, so this one gets a database file of its own.
    auto noExtensions = liveAt(folder.file("other.sqlite"));
    EXPECT_FALSE(noExtensions->trackerMenu()) << "no tracker menu without its factory";
}

}  // namespace
}  // namespace vantel
