/*
 * Builds AppEnvironment in three ways and checks what each one wires up: by hand from in-memory
 * doubles, live over a temporary database, and as a demo. The hand-built cases pass through
 * environmentOver, where extension factories supply doubles that append their names to a shared
 * log, so one comparison checks both which services ran and in what order. The live cases open
 * real files, which lets a second environment see what an earlier one left behind. Results of
 * asynchronous work arrive through the main thread's event loop, so tests turn that loop before
 * checking them, and whatever the doubles refer to must outlive the environment.
 */
#include "App/Environment/AppEnvironment.h"
#include "Doubles/InMemoryDefaults.h"
#include "Doubles/InMemoryKeychain.h"
#include "Doubles/InMemoryNoteStore.h"
#include "Mail/Bridge/GmailBridge.h"
#include "Notes/Database/OpenLock.h"
#include "Notes/Stores/NoteStore.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace vantel {
namespace {

using namespace std::chrono_literals;

// Turns the event loop in slices of at most 5 ms until the condition holds. The condition is
// tested before the deadline, so one that is already true succeeds without handling an event, and
// a timeout comes back as false for the caller to assert on.
bool spinUntilReady(const std::function<bool()>& condition, int timeoutMs = 60000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Builds a selection reading by hand, so a test can give the editor a message without a mail
// client. The account is fixed and the subject is derived from the ID: "<b@x>" gives "Subject of
// <b@x>", which a test can check later.
MailObservation reading(const QString& messageID) {
    SelectedMessage message;
    message.messageID = Field<QString>::value(messageID);
    message.accountID = Field<QString>::value(QStringLiteral("ACCT-1"));
    message.subject = Field<QString>::value(QStringLiteral("Subject of ") + messageID);
    return {MailAccess::message(message), 0.01, Clock::system().now()};
}

// Reports no selection each time it is asked, so the monitor has no message of its own to set
// against the readings a test passes straight to the editor.
class StillSelection final : public SelectionSource {
public:
    QCoro::Task<MailObservation> observe(bool) override {
        co_return MailObservation{MailAccess::noSelection(), 0, Clock::system().now()};
    }
};

using Log = std::vector<QString>;

// The later services as the hooks see them: each writes its name into the log.
class Recorder final : public NoteHookAttaching {
public:
    explicit Recorder(Log& log) : log_(log) {}
    void attach(EditorHooks& hooks, NoteEditorModel&) override {
        // Plain assignment drops whatever the hook held before, so this service has to attach
        // ahead of those that wrap the hook; attached later, it would silence them.
        hooks.messageShown = [this](const ResolvedIdentity&, const MessageSummary&) {
            log_.push_back("recorder");
        };
        hooks.noteSaved = [this](const ResolvedIdentity&, const MessageSummary&) {
            log_.push_back("recorder");
        };
    }

private:
    // Held by reference: the log has to be declared before the environment that owns this object,
    // so that it is destroyed after it.
    Log& log_;
};

// Stands in for a service that adds itself behind the hooks already in place. Because each one
// calls its predecessor first, the order in the log is the order in which the services were
// attached.
class Extender final : public NoteHookAttaching {
public:
    Extender(Log& log, QString name, bool alsoSaved)
        : log_(log), name_(std::move(name)), alsoSaved_(alsoSaved) {}
    void attach(EditorHooks& hooks, NoteEditorModel&) override {
        // The init-capture copies the present hook before the assignment replaces it. Capturing
        // the hooks object by reference instead would make the new function call itself.
        hooks.messageShown = [this, earlier = hooks.messageShown](const ResolvedIdentity& i,
                                                                  const MessageSummary& s) {
            // The earlier hook is empty when no recorder was attached, and calling an empty
            // std::function throws std::bad_function_call.
            if (earlier) earlier(i, s);
            log_.push_back(name_);
        };
        // Leaving here keeps noteSaved as it was, which is why "rules" appears among the shown
        // names but not among the saved ones.
        if (!alsoSaved_) return;
        hooks.noteSaved = [this, earlier = hooks.noteSaved](const ResolvedIdentity& i,
                                                            const MessageSummary& s) {
            if (earlier) earlier(i, s);
            log_.push_back(name_);
        };
    }

private:
    Log& log_;
    QString name_;
    bool alsoSaved_;
};

// The two kinds of refresh log different words, so an expected "spotlight" also proves that the
// refresh asked for was refreshSoon and not refreshNow.
class Spotlight final : public SpotlightRefreshing {
public:
    explicit Spotlight(Log& log) : log_(log) {}
    void refreshSoon() override { log_.push_back("spotlight"); }
    void refreshNow() override { log_.push_back("spotlight now"); }

private:
    Log& log_;
};

// Supplies a factory for each of the four services the hook tests follow. The factories keep a
// reference to the log and run later, while the environment is being built, so the log must still
// exist then.
AppEnvironment::Extensions everyService(Log& log) {
    AppEnvironment::Extensions extensions;
    extensions.recorder = [&log](AppEnvironment&) { return std::make_unique<Recorder>(log); };
    extensions.ruleRunner = [&log](AppEnvironment&) {
        return std::make_unique<Extender>(log, "rules", false);
    };
    extensions.spotlight = [&log](AppEnvironment&) { return std::make_unique<Spotlight>(log); };
    extensions.filer = [&log](AppEnvironment&) { return std::make_unique<Extender>(log, "filer", true); };
    return extensions;
}

// Assembles an environment from given parts instead of opening files. A null organizer actor
// stands for a run without an organizer store, and empty extensions leave the optional services
// out.
std::unique_ptr<AppEnvironment> environmentOver(std::shared_ptr<NoteStoring> store,
                                                std::unique_ptr<AppEnvironment::OrganizerActor> threads,
                                                bool readsMail, AppEnvironment::Extensions extensions) {
    AppEnvironment::Given given;
    // Copied rather than moved, because the editor is built from *store a few lines further down
    // and a moved-from pointer would be null there.
    given.noteStore = store;
    given.threads = std::move(threads);
    given.readsMail = readsMail;
    given.editor = std::make_unique<NoteEditorModel>(*store, MessageIdentityService());
    given.monitor = std::make_unique<SelectionMonitor>(std::make_shared<StillSelection>());
    return std::make_unique<AppEnvironment>(std::move(given), std::move(extensions));
}

// An organizer store over a database the note store created.
std::unique_ptr<AppEnvironment::OrganizerActor> organizerAt(const QString& path) {
    // The braces make this a temporary that creates the database and is destroyed at the end of
    // the statement, before the actor is made. With parentheses the line would declare a variable
    // called path instead.
    NoteStore{path};
    return std::make_unique<AppEnvironment::OrganizerActor>(
        [path] { return std::make_unique<OrganizerStore>(path); });
}

// Runs showing, saving and deleting a note against three sets of services. The recorder needs the
// organizer store; the filer needs both that store and permission to read mail; the rules and
// Spotlight run in each of the three rows.
TEST(AppEnvironment, NoteHooksRunInOrderAndSkipAbsentServices) {
    struct Row {
        const char* name;
        bool threads;
        bool readsMail;
        Log shown;
        Log saved;
    };
    // In the first row a save gives recorder, spotlight, filer: the filer wraps the hook last, so
    // the Spotlight refresh must already be part of it by then. In the third row mail may be read,
    // yet the filer is missing because there is no organizer store, and "rules" runs with no
    // earlier hook to call.
    const Row rows[] = {
        {"all services", true, true, {"recorder", "rules", "filer"}, {"recorder", "spotlight", "filer"}},
        {"mail may not be read", true, false, {"recorder", "rules"}, {"recorder", "spotlight"}},
        {"no organizer store", false, true, {"rules"}, {"spotlight"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh folder for each row keeps the organizer data of one row out of the next.
        test::TemporaryFolder folder;
        Log log;
        auto store = std::make_shared<InMemoryNoteStore>();
        auto environment =
            environmentOver(store, row.threads ? organizerAt(folder.file("vantel.sqlite")) : nullptr,
                            row.readsMail, everyService(log));
        EXPECT_EQ(environment->recorder() != nullptr, row.threads);
        EXPECT_EQ(environment->filer() != nullptr, row.threads && row.readsMail);
        NoteEditorModel& editor = environment->editor();

        // The reading is handled asynchronously; the session appearing is the sign that the
        // message has been shown and its hooks can be compared.
        editor.selectionChanged(reading("<a@x>"));
        ASSERT_TRUE(spinUntilReady([&] { return editor.session().has_value(); }));
        EXPECT_EQ(log, row.shown);

        // Cleared between steps so that each comparison covers the names of a single action.
        log.clear();
        editor.setDraft("typed");
        QCoro::waitFor(editor.save());
        EXPECT_EQ(log, row.saved);

        // Deleting is undoable until it is committed, so both steps run before the check. Together
        // they must ask for exactly one refresh, and neither the recorder nor the filer may hear
        // of a save.
        log.clear();
        QCoro::waitFor(editor.deleteNoteUndoably());
        QCoro::waitFor(environment->commitPendingDeletes());
        EXPECT_EQ(log, Log{"spotlight"});
    }
}

TEST(AppEnvironment, WithoutANotesFileTheRuleMarksStayInMemory) {
    // This is a path outside the temporary folders, so a file left there by an earlier run is
    // removed first; otherwise the final check could fail for marks this test did not write.
    const QString beside = RuleMarks::pathBeside(NoteStore::defaultURL());
    QFile::remove(beside);
    auto environment = environmentOver(std::make_shared<InMemoryNoteStore>(), nullptr, false, {});
    // Asking for the applied marks makes the environment use its rule marks before the test looks
    // for a file.
    EXPECT_TRUE(environment->emailRules().applied().isEmpty());
    EXPECT_FALSE(QFile::exists(beside)) << "marks written beside the default notes file";
}

// Follows one deletion through three places: the stored-data model's own count, the request to
// Spotlight, and Home, which has to drop the tag without being told to by the test.
TEST(AppEnvironment, AStoredDataDeleteReloadsHomeAndAsksTheIndex) {
    test::TemporaryFolder folder;
    const QString path = folder.file(QStringLiteral("vantel.sqlite"));
    Log log;
    auto env =
        environmentOver(std::make_shared<InMemoryNoteStore>(), organizerAt(path), false, everyService(log));
    // Blocks until the organizer's thread has stored the tag, so the Home refresh that follows is
    // certain to find it.
    env->threads()
        ->call([](OrganizerStore& store) { store.createTag(QStringLiteral("Work"), std::nullopt); })
        .waitForFinished();
    // Runs a task to its end inside a nested event loop. The wrapper refers to done, loop and task
    // on this stack frame, which is sound because the lambda does not return before the wrapper
    // has finished.
    const auto runs = [](QCoro::Task<void> task) {
        bool done = false;
        QEventLoop loop;
        auto wrapper = [&]() -> QCoro::Task<void> {
            co_await task;
            done = true;
            loop.quit();
        };
        auto running = wrapper();
        // QCoro tasks start at once, so a task that never suspends has finished by now. Its quit()
        // came before exec() and has no effect on it, so entering the loop then would wait for
        // ever.
        if (!done) loop.exec();
    };
    runs(env->home().refresh());
    ASSERT_EQ(env->home().tags().size(), 1u);
    // Forgets what the set-up logged, so that the single "spotlight" expected below can come from
    // the deletion alone.
    log.clear();

    runs(env->storedData().deleteKind(StoredKind::tags));
    EXPECT_EQ(env->storedData().problem(), std::nullopt);
    EXPECT_EQ(env->storedData().count(StoredKind::tags), 0);
    EXPECT_EQ(log, Log{"spotlight"});
    // Home reloads on its own after the deletion has returned, hence the wait. The loop ends
    // quietly on a timeout and leaves the expectation after it to report the failure.
    QDeadlineTimer deadline(60000);
    while (!env->home().tags().empty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(env->home().tags().empty());
}

TEST(AppEnvironment, SelectionReadingsReachTheEditor) {
    auto store = std::make_shared<InMemoryNoteStore>();
    auto environment = environmentOver(store, nullptr, true, {});
    environment->editor().selectionChanged(reading("<b@x>"));
    ASSERT_TRUE(spinUntilReady([&] { return environment->editor().session().has_value(); }));
    EXPECT_EQ(*environment->editor().session()->summary.subject, "Subject of <b@x>");
    // With empty extensions there is no factory for these services, so the environment has none to
    // hand out even though mail may be read.
    EXPECT_FALSE(environment->recorder());
    EXPECT_FALSE(environment->spotlight());
}

// Checks the pace as a pure function of its four inputs, with a fixed "now" so that the boundary
// cases are exact.
TEST(AppEnvironment, PollPaceFollowsWhatIsInFront) {
    const Clock::MonotonicTime now = Clock::MonotonicTime(100s);
    struct Row {
        bool mailFrontmost;
        bool active;
        std::optional<Clock::MonotonicTime> lastActivity;
        std::chrono::nanoseconds interval;
    };
    // The fast pace ends just before three seconds: activity 2999 ms ago gives 150 ms, and exactly
    // 3 s ago gives 300 ms. Mail in front decides before the app's own state does, since {true,
    // true} still gets 150 ms. Away from Mail recent activity does not count: 500 ms while the app
    // is active, 1 s otherwise.
    const Row rows[] = {
        {true, false, now - 1s, 150ms},     {true, true, now - 2999ms, 150ms},
        {true, false, now - 3s, 300ms},     {true, false, now - 5s, 300ms},
        {true, false, std::nullopt, 300ms}, {false, true, now - 1s, 500ms},
        {false, true, std::nullopt, 500ms}, {false, false, now - 1s, 1s},
    };
    for (const Row& row : rows)
        EXPECT_EQ(AppEnvironment::pollInterval({row.mailFrontmost, row.active, row.lastActivity, now}),
                  row.interval)
            << row.mailFrontmost << row.active;
}

// Settings for a live environment that keeps its credentials and preferences in memory, while the
// database at the path is a real file. The defaults are shared with the caller, so a test can
// prepare them or reuse them for a second run.
AppEnvironment::LiveSetup liveSetup(const QString& path, std::shared_ptr<Defaults> defaults) {
    AppEnvironment::LiveSetup setup;
    setup.databasePath = path;
    setup.defaults = std::move(defaults);
    setup.outlookKeychain = std::make_shared<InMemoryKeychain>();
    setup.teamsKeychain = std::make_shared<InMemoryKeychain>();
    // By socket convention port 0 asks the system for any free port, so a test does not depend on
    // a fixed one.
    setup.bridgePort = 0;
    setup.environment = {};
    return setup;
}

TEST(AppEnvironment, LiveOpensBothStoresAndChoosesTheSelectionRoad) {
    test::TemporaryFolder folder;
    const QString path = folder.file("Notes/vantel.sqlite");
    auto defaults = std::make_shared<InMemoryDefaults>();
    {
        // The inner scope ends the first environment before the second opens the same file. The
        // first finds no database and creates one, so hadNotesDatabase is false here and true for
        // the second.
        auto first = AppEnvironment::live(liveSetup(path, defaults));
        EXPECT_FALSE(first->hadNotesDatabase);
        EXPECT_TRUE(first->threads());
        EXPECT_FALSE(first->bridge()->hasHandlers());  // Apple Mail's provider alone
        EXPECT_EQ(first->editor().autosaveDelay(), std::chrono::nanoseconds(1s));
    }
    // The defaults object is shared by both runs; this one setting is what gives the second bridge
    // its handlers.
    defaults->set("GmailOffered", true);
    auto second = AppEnvironment::live(liveSetup(path, defaults));
    EXPECT_TRUE(second->hadNotesDatabase);
    EXPECT_TRUE(second->bridge()->hasHandlers());
}

// A Gmail account seen for the first time gets the key the mail client knows it by:
// the aliases are read when the bridge starts taking Gmail posts, before any key.
TEST(AppEnvironment, LiveReadsTheMailAliasesBeforeAFirstGmailKey) {
    test::TemporaryFolder folder;
    auto defaults = std::make_shared<InMemoryDefaults>();
    defaults->set("GmailOffered", true);
    defaults->set("tobrenz.pref.mail.client", QStringLiteral("gmail"));  // Gmail posts are taken
    // Counts the alias readings, so the test can show that the explicit start further down does
    // not cause another.
    int runs = 0;
    MailAccountAliases::Environment aliases = MailAccountAliases::systemEnvironment(defaults);
    // These three replacements take the real Mail out of the test: it counts as running,
    // permission counts as given, and the script's answer is fixed.
    aliases.isMailRunning = [] { return true; };
    aliases.permission = [] { return MailAutomationAccess::allowed; };
    aliases.run = [&runs](const MailReading&, std::chrono::nanoseconds) {
        ++runs;
        // The answer holds the account ID and its address, parted by the control character 0x1F.
        // The address is in mixed case here and in lower case in the lookup below, so the match
        // has to ignore case.
        return RunnerOutcome::output(QStringLiteral("ACCT-9\x1fSam@Gmail.example"));
    };
    AppEnvironment::LiveSetup setup = liveSetup(folder.file("vantel.sqlite"), defaults);
    setup.aliases = aliases;
    auto environment = AppEnvironment::live(std::move(setup));
    environment->bridge()->startIfNeeded();  // already listening since the build: no second read
    ASSERT_TRUE(environment->bridge()->isListening());
    ASSERT_TRUE(spinUntilReady([&] { return MailAccountAliases::looked(); }));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(GmailBridge::stableKey(QStringLiteral("sam@gmail.example"), *defaults,
                                     [&] { return GmailBridge::storedAliases(*defaults); }),
              QStringLiteral("ACCT-9"));
    // The alias reader is reached through static calls, so its environment outlasts this test,
    // while the run replacement refers to the local counter. Clearing it keeps later tests from
    // calling into a stack frame that is gone.
    MailAccountAliases::setEnvironment({});
}

// Holds the open lock while a live environment starts. The build must still succeed: the note side
// reports why it is unavailable, and the organizer is simply absent.
TEST(AppEnvironment, ALockedDatabaseLeavesAStoreThatExplainsItAndNoOrganizer) {
    test::TemporaryFolder folder;
    const QString path = folder.file("vantel.sqlite");
    NoteStore{path};
    std::unique_ptr<OpenLock> held = OpenLock::acquire(path, 1s);
    ASSERT_TRUE(held);
    AppEnvironment::LiveSetup setup = liveSetup(path, std::make_shared<InMemoryDefaults>());
    // Shortens the wait for a lock this test never gives up while the environment is being built.
    setup.openLockTimeout = 100ms;
    auto environment = AppEnvironment::live(std::move(setup));
    // The flag tells whether the file was there, not whether it could be opened.
    EXPECT_TRUE(environment->hadNotesDatabase);
    EXPECT_FALSE(environment->threads());
    environment->editor().selectionChanged(reading("<c@x>"));
    // Being unavailable and having an error are tested separately, since the editor may be
    // unavailable before the reason is known.
    ASSERT_TRUE(spinUntilReady([&] {
        return environment->editor().unavailable() && environment->editor().unavailable()->error.has_value();
    }));
    EXPECT_EQ(environment->editor().unavailable()->error, NoteStoreError::openLockTimedOut());
}

TEST(AppEnvironment, DemoRunsOnItsOwnDatabaseAndSettings) {
    test::TemporaryFolder folder;
    const QString path = folder.file("vantel-demo-1/vantel.sqlite");
    auto defaults = std::make_shared<InMemoryDefaults>();
    AppEnvironment::DemoSetup setup;
    setup.defaults = defaults;
    setup.databasePath = path;
    bool seeded = false;
    // This coroutine never suspends: the tag is stored by a blocking call before co_return. That
    // is why the flag can be checked straight after demo() returns, with no turn of the event loop
    // between.
    setup.seed = [&seeded](AppEnvironment& environment) -> QCoro::Task<void> {
        seeded = environment.threads() != nullptr;
        if (seeded)
            environment.threads()
                ->call([](OrganizerStore& store) { store.createTag(QStringLiteral("Seeded"), std::nullopt); })
                .waitForFinished();
        co_return;
    };
    auto environment = AppEnvironment::demo(std::move(setup));
    EXPECT_TRUE(seeded);
    // Seeded once Home and the tracker model have reloaded over the seeded store.
    EXPECT_TRUE(spinUntilReady([&] { return environment->isDemoSeeded(); }));
    ASSERT_EQ(environment->home().tags().size(), 1u);
    EXPECT_EQ(environment->home().tags().at(0).name, "Seeded");
    EXPECT_EQ(environment->demoDatabaseURL, path);
    EXPECT_TRUE(QFileInfo::exists(path));
    // A demo must not stop to ask a new user's questions, so set-up, reading consent and the
    // threads offer already count as answered.
    EXPECT_EQ(environment->preferences().setupVersion(), 1);
    EXPECT_EQ(environment->preferences().readingConsent(), ReadingConsent::allowed);
    EXPECT_TRUE(environment->preferences().threadsOfferAnswered());
    EXPECT_EQ(environment->preferences().mailUsage(), MailUsage::jobs);
    // Reads the raw key from the defaults passed in, which proves the demo wrote its settings
    // there and not into some other store.
    EXPECT_EQ(defaults->integer("tobrenz.pref.setup.version"), 1);
    EXPECT_FALSE(environment->outlookConnection());
    EXPECT_FALSE(AppEnvironment::opensSetup(environment->preferences().setupVersion()));

    // A demo database that cannot open stops the demo instead of degrading it.
    test::TemporaryFolder blocked;
    // A plain file takes the place of the folder the database path needs, so that folder cannot be
    // created and opening is bound to fail.
    QFile file(blocked.file("occupied"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    AppEnvironment::DemoSetup broken;
    broken.defaults = std::make_shared<InMemoryDefaults>();
    broken.databasePath = blocked.file("occupied/vantel.sqlite");
    EXPECT_THROW(AppEnvironment::demo(std::move(broken)), AppEnvironment::DemoUnavailable);
}

// No stored version and version 0 both open set-up; from 1 upwards it stays closed. The second
// half checks that a launch acts on this, using new defaults that hold no version.
TEST(AppEnvironment, SetupOpensUntilAVersionIsStored) {
    EXPECT_TRUE(AppEnvironment::opensSetup(std::nullopt));
    EXPECT_TRUE(AppEnvironment::opensSetup(0));
    EXPECT_FALSE(AppEnvironment::opensSetup(1));
    EXPECT_FALSE(AppEnvironment::opensSetup(2));

    auto environment = environmentOver(std::make_shared<InMemoryNoteStore>(), nullptr, true, {});
    QStringList shown;
    environment->windows.show = [&shown](const QString& id) { shown << id; };
    environment->windows.hasSetupWindow = [] { return true; };
    environment->launch(false);
    EXPECT_TRUE(shown.isEmpty());  // on the next turn of the event loop
    ASSERT_TRUE(spinUntilReady([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(shown, QStringList{"setup"});
}

// While this build has no setup window a new user's launch keeps the note window:
// nothing is held for setup, and no setup window is asked for.
TEST(AppEnvironment, WithoutASetupWindowANewUsersLaunchKeepsTheNoteWindow) {
    struct Rows {
        const char* name;
        bool setupWindow;
        bool closesLaunchWindow;
    };
    for (const Rows row : {Rows{"no setup window", false, false}, Rows{"setup window", true, true}}) {
        SCOPED_TRACE(row.name);
        AppEnvironment::Extensions extensions;
        // Supplies a plain app watcher, so that the launch creates the presence object the test
        // questions below.
        extensions.appWatcher = [] { return std::make_unique<AppWatching>(); };
        auto environment = environmentOver(std::make_shared<InMemoryNoteStore>(), nullptr, true, extensions);
        QStringList shown;
        environment->windows.show = [&shown](const QString& id) { shown << id; };
        // Without this assignment the hook keeps the environment's own default, which is the case
        // the first row is about.
        if (row.setupWindow) environment->windows.hasSetupWindow = [] { return true; };
        environment->launch(false);
        QCoreApplication::processEvents();
        ASSERT_TRUE(environment->presence());
        EXPECT_EQ(environment->presence()->closesLaunchWindow(), row.closesLaunchWindow);
        // The two results go together: with no set-up window nothing is shown and the launch
        // window stays; with one, a window is shown and the launch window closes.
        EXPECT_EQ(shown.isEmpty(), !row.setupWindow);
    }
}

}  // namespace
}  // namespace vantel

namespace vantel {
namespace {

// The factory sees the note store's file only when the store opened, and is told a
// demo run from a live one; what it builds starts at once.
TEST(AppEnvironment, AutomaticBackupsAreBuiltAtStepFiveOverTheOpenedStore) {
    // Keeps a copy of the context from each of the three builds: live, locked, demo. The first
    // context holds a pointer to the environment's preferences, so it is compared while that
    // environment still exists.
    std::vector<AppEnvironment::Extensions::AutomaticBackupsContext> seen;
    auto factory = [&seen](const AppEnvironment::Extensions::AutomaticBackupsContext& context) {
        seen.push_back(context);
        AutomaticBackupController::Setup setup;
        // Only the defaults are passed on. The controller therefore has no database, and the
        // failure message it reports serves as evidence that it was started.
        setup.defaults = context.defaults;
        return std::make_unique<AutomaticBackupController>(std::move(setup));
    };
    test::TemporaryFolder folder;
    const QString path = folder.file("vantel.sqlite");
    auto setup = liveSetup(path, std::make_shared<InMemoryDefaults>());
    setup.extensions.automaticBackups = factory;
    auto live = AppEnvironment::live(std::move(setup));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].databasePath, path);
    EXPECT_FALSE(seen[0].demo);
    EXPECT_EQ(seen[0].preferences, &live->preferences());
    ASSERT_TRUE(live->automaticBackups());
    // Started: with no database it reports the notes database (its setup had none).
    EXPECT_EQ(live->automaticBackups()->failureMessage(),
              AutomaticBackupFailure::message(AutomaticBackupFailure::Case::databaseUnavailable));
    // The live environment is ended before the test takes the open lock on the same file.
    live.reset();

    std::unique_ptr<OpenLock> held = OpenLock::acquire(path, 1s);
    auto locked = liveSetup(path, std::make_shared<InMemoryDefaults>());
    locked.openLockTimeout = 100ms;
    locked.extensions.automaticBackups = factory;
    // The environment returned is dropped at once; what matters is the context recorded while it
    // was built, where the missing path tells the factory that the store did not open.
    AppEnvironment::live(std::move(locked));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].databasePath, std::nullopt);
    held.reset();

    AppEnvironment::DemoSetup demo;
    demo.defaults = std::make_shared<InMemoryDefaults>();
    demo.databasePath = folder.file("demo/vantel.sqlite");
    demo.extensions.automaticBackups = factory;
    AppEnvironment::demo(std::move(demo));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[2].demo);
    EXPECT_EQ(seen[2].databasePath, folder.file("demo/vantel.sqlite"));
}

}  // namespace
}  // namespace vantel
