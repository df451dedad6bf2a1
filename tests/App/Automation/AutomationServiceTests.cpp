/*
 * Drives the automation service over a private D-Bus daemon: a request leaves on the
 * "vantel-caller" connection, passes through the daemon and reaches the service on
 * "vantel-service". Caller and service share the test's process, so waiting is done by running the
 * event loop and not by blocking. The hooks handed to the service read the fixture's fields when
 * they run, so a test changes the target, selection, editor or caller's uid between calls and the
 * next call sees it. Tests that call the service need start() to succeed first and skip otherwise.
 * The AutomationClient tests check how command lines become calls, texts and exit statuses.
 */
#include "App/Automation/AutomationClient.h"
#include "App/Automation/AutomationService.h"
#include "Doubles/InMemoryNoteStore.h"
#include "Notes/Database/MigrationRunner.h"
#include "Notes/Stores/NoteStore.h"
#include "Notes/Stores/NoteStoreActor.h"
#include "PrivateSessionBus.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

namespace vantel::test {
namespace {

// A private session bus, the service on one connection of it and a caller on another.
class AutomationServiceTest : public ::testing::Test {
protected:
    // Starts the daemon and takes the first line it prints as its address. If it doesn't start or
    // print within 30 seconds for each step, the address stays empty, and the tests read that as a
    // reason to skip.
    AutomationServiceTest() {
        daemon.start(QStringLiteral("dbus-daemon"), privateSessionBusArguments());
        if (daemon.waitForStarted(30000) && daemon.waitForReadyRead(30000))
            address = QString::fromUtf8(daemon.readLine()).trimmed();
        const QString path = folder.file(QStringLiteral("vantel.sqlite"));
        {
            // Scoped so that the tables are in place and this database object is gone before the
            // organizer's factory opens the same file.
            SQLiteDatabase db(path);
            MigrationRunner().migrate(db);
        }
        // The path is captured by value because the factory can run after this constructor's
        // locals are gone.
        organizer = std::make_unique<ScriptActions::Organizer>(
            [path] { return std::make_unique<OrganizerStore>(path); });
    }
    // Takes things down from the service outwards: the host the service was built on, then the two
    // connections, then the daemon they speak through.
    ~AutomationServiceTest() override {
        host.reset();
        // QtDBus keeps connections by name for the whole process. Without these two lines the next
        // test's connectToBus() would get this test's dead connection back instead of one to its
        // own daemon.
        QDBusConnection::disconnectFromBus(QStringLiteral("vantel-service"));
        QDBusConnection::disconnectFromBus(QStringLiteral("vantel-caller"));
        daemon.kill();
        // kill() doesn't wait, so this gives the process time to end before the QProcess is
        // destroyed.
        daemon.waitForFinished(3000);
    }

    // Registers the service with hooks tied to this fixture. False means there is no bus address
    // or the registration failed. The hooks capture this, which is why the destructor drops the
    // host while the fields still exist.
    bool start() {
        if (address.isEmpty()) return false;
        AutomationService::Hooks hooks;
        // Runs when the service asks for its actions, so the store and editor are taken as they
        // stand then. A test may set either one after start().
        hooks.actions = [this] {
            auto read = [this] { return target; };
            return std::make_shared<ScriptActions>(
                read, std::make_unique<QuickCaptureModel>(read, *store, editor), organizer.get());
        };
        // Counts and finishes without suspending. The count tells a test how many calls got as far
        // as refreshing the selection.
        hooks.refreshSelection = [this]() -> QCoro::Task<void> {
            ++refreshes;
            co_return;
        };
        hooks.selection = [this] { return selection; };
        // Records the alert as "message|informative", then holds the caller for up to two seconds
        // as a modal alert would.
        hooks.alert = [this](const QString& message, const QString& informative) {
            alerts << message + u'|' + informative;
            // An alert runs its own loop until dismissed, as the application's does: the call
            // must have been answered before it, or its caller waits on the alert.
            QElapsedTimer shown;
            shown.start();
            // pending is null when call() isn't waiting, and then the loop is skipped. Otherwise
            // it runs until the reply has arrived or two seconds have passed.
            while (pending && !pending->isFinished() && shown.elapsed() < 2000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            // Still unanswered after the wait: the alert was raised before the reply went out.
            if (pending && !pending->isFinished()) ++alertsHoldingAnAnswer;
        };
        // Ignores the bus name it is asked about and answers from the field, so one process can
        // pose as another user, or as a caller with no known uid.
        hooks.callerUid = [this](const QString&) { return callerUid; };
        // Knows two commands and returns false for others. The token is read from the environment
        // while the command runs, so a record such as "capture|a1b2_c3" shows what the command
        // itself would have found there.
        hooks.runCommand = [this](const QString& command) {
            if (command != QStringLiteral("home") && command != QStringLiteral("capture")) return false;
            commands << command + u'|' + qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
            return true;
        };
        host = std::make_unique<AutomationHost>();
        auto* service = new AutomationService(host.get(), std::move(hooks));
        return service->registerOn(QDBusConnection::connectToBus(address, QStringLiteral("vantel-service")));
    }
    // Calls a method and waits for its answer: the error name and message, or "ok" and the values.
    QString call(const QString& method, const QVariantList& arguments = {}, QVariantList* values = nullptr) {
        // Asking again by the same name returns the connection already open, so repeated calls in
        // a test come from one bus name.
        QDBusConnection caller = QDBusConnection::connectToBus(address, QStringLiteral("vantel-caller"));
        QDBusMessage request =
            QDBusMessage::createMethodCall(AutomationService::serviceName, AutomationService::objectPath,
                                           AutomationService::interfaceName, method);
        request.setArguments(arguments);
        // Asynchronous because the service answers from this same process: blocking here would
        // stop the loop that has to run it. After 10 seconds without a reply the call finishes
        // with an error, so the loop below ends.
        QDBusPendingCall answer = caller.asyncCall(request, 10000);
        // Lets the alert hook see whether this call has been answered. It points at a local, so it
        // is cleared before returning.
        pending = &answer;
        while (!answer.isFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        pending = nullptr;
        const QDBusMessage reply = answer.reply();
        if (reply.type() == QDBusMessage::ErrorMessage)
            return reply.errorName() + u'|' + reply.errorMessage();
        // Left untouched when the call fails.
        if (values) *values = reply.arguments();
        return QStringLiteral("ok");
    }
    // Reads the note for sel@x in account acct from the in-memory store, whatever target or store
    // point to by then. Empty when nothing has been saved for it.
    std::optional<QString> note() {
        auto stored = QCoro::waitFor(notes.note(ResolvedIdentity{
            MessageIdentity::rfc(QStringLiteral("acct"), QStringLiteral("sel@x")), std::nullopt}));
        return stored ? std::optional(stored->content) : std::nullopt;
    }

    QProcess daemon;
    QString address;
    // Declared before the organizer, so it is destroyed after it and outlasts the user of the
    // database inside it.
    TemporaryFolder folder;
    std::unique_ptr<ScriptActions::Organizer> organizer;
    InMemoryNoteStore notes;
    // A pointer, so a test can put another store in place of the in-memory one.
    NoteStoring* store = &notes;
    NoteEditorModel* editor = nullptr;  // the note window's model, when a test shows one
    // Starts with the identity that note() looks up, so a note added through the bus can be read
    // back without further setup.
    ScriptActions::Target target = QuickCaptureModel::Ready{
        ResolvedIdentity{MessageIdentity::rfc(QStringLiteral("acct"), QStringLiteral("sel@x")), std::nullopt},
        QStringLiteral("Offer")};
    AutomationService::Selection selection;
    std::optional<uint> callerUid = ::getuid();
    QStringList alerts;
    QDBusPendingCall* pending = nullptr;  // the call made now
    int alertsHoldingAnAnswer = 0;
    QStringList commands;  // each run with the activation token held when it ran
    int refreshes = 0;
    std::unique_ptr<AutomationHost> host;
};

// Runs the event loop until the condition holds, up to five seconds.
bool eventually(const std::function<bool()>& condition) {
    QElapsedTimer waited;
    waited.start();
    // The condition is tested before any events run, so one that already holds returns at once.
    while (!condition()) {
        if (waited.elapsed() > 5000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The error name with the separator call() puts after it; a test appends the sentence it expects.
const QString failed = QStringLiteral("app.vantel.Vantel.Error.Failed|");

// Shows that an email method refreshes the selection, then either acts or answers with a readable
// sentence as a D-Bus error.
TEST_F(AutomationServiceTest, EmailMethodsRefreshThenAnswerWithTheSentence) {
    if (!start()) GTEST_SKIP() << "no private session bus";
    EXPECT_EQ(call(QStringLiteral("AddNote"), {QStringLiteral("from the bus")}), QStringLiteral("ok"));
    EXPECT_EQ(note(), QStringLiteral("from the bus"));
    EXPECT_EQ(call(QStringLiteral("TagSelectedEmail"), {QStringLiteral("Recruiting")}), QStringLiteral("ok"));
    EXPECT_EQ(
        call(QStringLiteral("AddToTracker"), {QStringLiteral("Nope"), QStringLiteral("Intern"), QString()}),
        failed + QStringLiteral("There's no tracker named Nope."));
    // Two successes and the unknown tracker make three: the failing call refreshed too.
    EXPECT_EQ(refreshes, 3);

    // Takes effect on the next call, because the actions read the target through the hook. Its
    // sentence comes back as the error's message.
    target =
        QuickCaptureModel::Unavailable{QStringLiteral("Select one email in Mail Stand-in, not several.")};
    EXPECT_EQ(call(QStringLiteral("AddNote"), {QStringLiteral("x")}),
              failed + QStringLiteral("Select one email in Mail Stand-in, not several."));
    // An empty day is a valid argument, so this call gets as far as the missing email.
    EXPECT_EQ(call(QStringLiteral("AddReminder"), {QString()}),
              failed + QStringLiteral("Select one email in Mail Stand-in, not several."));
    // The target is still unavailable, yet the answer is about the argument: a bad day is reported
    // ahead of the selection.
    EXPECT_TRUE(call(QStringLiteral("AddReminder"), {QStringLiteral("someday")})
                    .startsWith(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs|")));

    QVariantList values;
    EXPECT_EQ(call(QStringLiteral("TodaysDeadlines"), {}, &values), QStringLiteral("ok"));
    // An empty day still returns one value, an empty list. The assertion stops the test before
    // values[0] could be read out of range.
    ASSERT_EQ(values.size(), 1);
    EXPECT_EQ(values[0].toStringList(), QStringList());
}

TEST_F(AutomationServiceTest, AnotherUsersCallIsRefusedBeforeAnything) {
    if (!start()) GTEST_SKIP() << "no private session bus";
    // A uid that differs from the one this process runs under.
    callerUid = ::getuid() + 1;
    for (const char* method : {"AddNote", "TodaysDeadlines", "OpenToday", "SaveJob"}) {
        // AddNote gets its text, so its refusal can't be put down to a missing argument.
        const QVariantList arguments = QString::fromLatin1(method) == QStringLiteral("AddNote")
                                           ? QVariantList{QStringLiteral("x")}
                                           : QVariantList{};
        EXPECT_TRUE(call(QString::fromLatin1(method), arguments)
                        .startsWith(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied|")))
            << method;
    }
    callerUid.reset();  // a caller whose uid the bus does not know
    EXPECT_TRUE(call(QStringLiteral("AddNote"), {QStringLiteral("x")})
                    .startsWith(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied|")));
    // No note and no refresh: the refusal came before both.
    EXPECT_EQ(note(), std::nullopt);
    EXPECT_EQ(refreshes, 0);
}

TEST_F(AutomationServiceTest, TheSelectionServiceAnswersAtOnceAndAlertsLater) {
    if (!start()) GTEST_SKIP() << "no private session bus";
    // Whitespace counts as no text. This is known before any work starts, so it comes back as the
    // call's own error and raises no alert.
    selection.text = QStringLiteral(" \n\t ");
    EXPECT_EQ(call(QStringLiteral("AddSelectionToNote")), failed + QStringLiteral("There's no text to add."));
    EXPECT_TRUE(alerts.isEmpty());

    // Stored without the spaces around it, as "picked text".
    selection.text = QStringLiteral("  picked text ");
    EXPECT_EQ(call(QStringLiteral("AddSelectionToNote")), QStringLiteral("ok"));
    // The reply doesn't wait for the note to be stored, so the test has to.
    ASSERT_TRUE(eventually([this] { return note().has_value(); }));
    EXPECT_EQ(note(), QStringLiteral("picked text"));

    // The call still answers "ok" here, since the missing email is found after the reply. The
    // failure reaches the user as an alert instead.
    target = QuickCaptureModel::Unavailable{QStringLiteral("Select one email in Mail Stand-in first.")};
    EXPECT_EQ(call(QStringLiteral("AddSelectionToNote")), QStringLiteral("ok"));
    ASSERT_TRUE(eventually([this] { return !alerts.isEmpty(); }));
    EXPECT_EQ(
        alerts,
        QStringList{QStringLiteral("Vantel couldn't add the text|Select one email in Mail Stand-in first.")});
    // Had the alert come first, its hook would have run for two seconds and counted one here.
    EXPECT_EQ(alertsHoldingAnAnswer, 0);
}

TEST_F(AutomationServiceTest, AFailedSelectionAddLeavesTheNoteOnScreenAsTheUserLeftIt) {
    // The note window shows the email, with the user's unsaved typing; the selection makes
    // the note too long for the store.
    if (!start()) GTEST_SKIP() << "no private session bus";
    NoteEditorModel window(notes, MessageIdentityService());
    // Without autosave the typed text stays unsaved until a call saves it.
    window.setAutosaveDelay(std::nullopt);
    // From here on the service's actions are given this window. It is a local, so the pointer is
    // cleared at the end of the test.
    editor = &window;
    SelectedMessage message;
    message.messageID = Field<QString>::value(QStringLiteral("shown@x"));
    message.accountID = Field<QString>::value(QStringLiteral("acct"));
    const MailObservation observation{MailAccess::message(message), 0.1, Clock::system().now()};
    // Made from the same observation the window is shown, so the service and the window agree on
    // which email is meant.
    target = QuickCaptureModel::targetOf(observation);
    const ResolvedIdentity identity = std::get<QuickCaptureModel::Ready>(target).identity;
    // Saved before the window is told of the email, so that loading finds "Stored".
    QCoro::waitFor(notes.save(QStringLiteral("Stored"), identity));
    window.selectionChanged(observation);
    ASSERT_TRUE(eventually([&] { return window.hasSavedNote() && !window.isLoading(); }));
    // Set after loading has finished, so the load can't replace the typing.
    window.setDraft(QStringLiteral("Stored\ntyped"));
    QStringList drafts;
    // Records the draft at each change signal, so text that was put in and taken out again would
    // still be noticed.
    QObject::connect(&window, &NoteEditorModel::changed, [&] { drafts << window.draft(); });

    // Fills the store's limit by itself; joined to the text already there, it goes over.
    selection.text = QString(NoteStore::maxContentScalars, u'x');
    EXPECT_EQ(call(QStringLiteral("AddSelectionToNote")), QStringLiteral("ok"));
    ASSERT_TRUE(eventually([this] { return !alerts.isEmpty(); }));
    EXPECT_EQ(alerts,
              QStringList{QStringLiteral("Vantel couldn't add the text|Vantel couldn't save the note.")});
    EXPECT_EQ(window.draft(), QStringLiteral("Stored\ntyped"));
    EXPECT_TRUE(window.isDirty()) << "the typing is still the user's to save";
    EXPECT_EQ(window.operationError(), std::nullopt);
    // What is left after this would be a draft that differed from the user's, even for a moment.
    drafts.removeAll(QStringLiteral("Stored\ntyped"));
    EXPECT_EQ(drafts.size(), 0) << "the draft never took the selection";
    // The failed add didn't save the user's typing on the side either.
    EXPECT_EQ(QCoro::waitFor(notes.note(identity))->content, QStringLiteral("Stored"));

    // Saved, the selection reaches the draft after the typing.
    alerts.clear();
    // Short enough to store. The typing is saved with it: "Stored\ntyped" and "picked" become
    // three lines.
    selection.text = QStringLiteral("picked");
    EXPECT_EQ(call(QStringLiteral("AddSelectionToNote")), QStringLiteral("ok"));
    ASSERT_TRUE(eventually([&] { return window.draft() == QStringLiteral("Stored\ntyped\npicked"); }));
    EXPECT_EQ(QCoro::waitFor(notes.note(identity))->content, QStringLiteral("Stored\ntyped\npicked"));
    EXPECT_TRUE(alerts.isEmpty());
    editor = nullptr;
}

TEST_F(AutomationServiceTest, NotesAddedAtOnceToTheNoteOnScreenAreEachStoredOnce) {
    // The note window shows the email, its saves going through the store's worker thread,
    // so every call after the first waits for the save before it.
    if (!start()) GTEST_SKIP() << "no private session bus";
    // Uses a database file of its own, apart from the organizer's.
    NoteStoreActor actor(std::make_unique<NoteStore>(folder.file(QStringLiteral("notes.sqlite"))));
    // The service's actions and the window must save through the same actor for their saves to
    // meet.
    store = &actor;
    NoteEditorModel window(actor, MessageIdentityService());
    window.setAutosaveDelay(std::nullopt);
    editor = &window;
    SelectedMessage message;
    message.messageID = Field<QString>::value(QStringLiteral("shown@x"));
    message.accountID = Field<QString>::value(QStringLiteral("acct"));
    const MailObservation observation{MailAccess::message(message), 0.1, Clock::system().now()};
    target = QuickCaptureModel::targetOf(observation);
    const ResolvedIdentity identity = std::get<QuickCaptureModel::Ready>(target).identity;
    window.selectionChanged(observation);
    // Nothing is stored for this email yet, so the test waits for the window's session and not for
    // a saved note.
    ASSERT_TRUE(eventually([&] { return window.session() && !window.isLoading(); }));

    QDBusConnection caller = QDBusConnection::connectToBus(address, QStringLiteral("vantel-caller"));
    QStringList expected;
    // Twenty rounds of eight calls give 160 lines. The eight calls of a round are sent without
    // waiting for one another; the next round starts once they have finished.
    for (int round = 0; round < 20; ++round) {
        std::vector<QDBusPendingCall> calls;
        for (int i = 0; i < 8; ++i) {
            const QString line = QStringLiteral("round %1 call %2").arg(round).arg(i);
            expected << line;
            QDBusMessage request =
                QDBusMessage::createMethodCall(AutomationService::serviceName, AutomationService::objectPath,
                                               AutomationService::interfaceName, QStringLiteral("AddNote"));
            request.setArguments({line});
            calls.push_back(caller.asyncCall(request, 10000));
        }
        ASSERT_TRUE(eventually([&] {
            return std::all_of(calls.begin(), calls.end(),
                               [](const auto& call) { return call.isFinished(); });
        }));
        // Finished may also mean failed or timed out, so each reply's type is checked.
        for (const QDBusPendingCall& call : calls)
            EXPECT_EQ(call.reply().type(), QDBusMessage::ReplyMessage)
                << call.reply().errorMessage().toStdString();
    }
    const std::optional<Note> stored = QCoro::waitFor(actor.note(identity));
    ASSERT_TRUE(stored);
    // No line sent contains a line break, so splitting gives one entry for each added text.
    QStringList lines = stored->content.split(u'\n');
    EXPECT_EQ(lines.size(), expected.size());
    // Sorted because the order of the additions isn't part of the check. A lost line or a doubled
    // one still makes the lists differ.
    lines.sort();
    expected.sort();
    EXPECT_EQ(lines, expected) << "each line once";
    // The window ends up showing what was stored, with nothing left to save.
    EXPECT_EQ(window.draft(), stored->content);
    EXPECT_FALSE(window.isDirty());
    // Both pointers name locals of this test and are put back before those are destroyed.
    editor = nullptr;
    store = &notes;
}

TEST(AutomationClient, VerbLines) {
    using Call = AutomationClient::Call;
    // Each row holds a command line, program name included, and the call it should become. No call
    // results from a missing text, an extra word, an unknown day or a URL. Values are translated
    // on the way: "in-3-days" is sent as "inThreeDays", "quick-note" as the command "capture", and
    // a tracker line without its third value gets an empty string.
    const std::pair<QStringList, std::optional<Call>> rows[] = {
        {{"vantel", "add-note", "a line"}, Call{"AddNote", {QStringLiteral("a line")}}},
        {{"vantel", "add-note"}, std::nullopt},
        {{"vantel", "remind"}, Call{"AddReminder", {QString()}}},
        {{"vantel", "remind", "in-3-days"}, Call{"AddReminder", {QStringLiteral("inThreeDays")}}},
        {{"vantel", "remind", "next-week"}, Call{"AddReminder", {QStringLiteral("nextWeek")}}},
        {{"vantel", "remind", "someday"}, std::nullopt},
        {{"vantel", "add-to-tracker", "Applications", "Intern"},
         Call{"AddToTracker", {QStringLiteral("Applications"), QStringLiteral("Intern"), QString()}}},
        {{"vantel", "add-to-tracker", "T", "I", "C"},
         Call{"AddToTracker", {QStringLiteral("T"), QStringLiteral("I"), QStringLiteral("C")}}},
        {{"vantel", "tag", "Recruiting"}, Call{"TagSelectedEmail", {QStringLiteral("Recruiting")}}},
        {{"vantel", "deadlines", "extra"}, std::nullopt},
        {{"vantel", "save-job"}, Call{"SaveJob", {}}},
        {{"vantel", "vantel://connect"}, std::nullopt},
        {{"vantel", "open-home"}, Call{"RunCommand", {QStringLiteral("home")}}},
        {{"vantel", "search"}, Call{"RunCommand", {QStringLiteral("search")}}},
        {{"vantel", "open-note"}, Call{"RunCommand", {QStringLiteral("note")}}},
        {{"vantel", "quick-note"}, Call{"RunCommand", {QStringLiteral("capture")}}},
        {{"vantel", "backup"}, Call{"RunCommand", {QStringLiteral("backup")}}},
        {{"vantel", "backup", "now"}, std::nullopt},
    };
    for (const auto& [line, call] : rows)
        EXPECT_EQ(AutomationClient::callOf(line), call) << line.join(u' ').toStdString();
    // The program name alone carries no verb.
    EXPECT_FALSE(AutomationClient::isVerb({QStringLiteral("vantel")}));
}

TEST(AutomationClient, DeadlinesSayWhenThereAreNone) {
    // An empty list gives a sentence, not empty output. Otherwise each entry ends with its own
    // line break, the last one included.
    EXPECT_EQ(AutomationClient::deadlinesText({}), "No deadlines today.\n");
    EXPECT_EQ(AutomationClient::deadlinesText({"Acme · Analyst: today", "Beta · Intern: today"}),
              "Acme · Analyst: today\nBeta · Intern: today\n");
}

TEST_F(AutomationServiceTest, ShortcutCommandsRunWithTheTokenTheirCallerHandedOn) {
    if (!start()) GTEST_SKIP() << "no private session bus";
    // The variable belongs to the whole process and may be inherited from the desktop session, so
    // it is cleared first. The first command then records "home|" with nothing after the bar.
    qunsetenv("XDG_ACTIVATION_TOKEN");
    EXPECT_EQ(call(QStringLiteral("RunCommand"), {QStringLiteral("home")}), QStringLiteral("ok"));
    EXPECT_EQ(call(QStringLiteral("SetActivationToken"), {QStringLiteral("a1b2_c3")}), QStringLiteral("ok"));
    EXPECT_EQ(call(QStringLiteral("RunCommand"), {QStringLiteral("capture")}), QStringLiteral("ok"));
    EXPECT_EQ(commands, QStringList({QStringLiteral("home|"), QStringLiteral("capture|a1b2_c3")}));
    // A token with spaces or control characters is no token; an unknown command is named so.
    EXPECT_TRUE(call(QStringLiteral("SetActivationToken"), {QStringLiteral("a b\n")})
                    .startsWith(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs|")));
    // The refused token left the earlier one in place.
    EXPECT_EQ(qEnvironmentVariable("XDG_ACTIVATION_TOKEN"), QStringLiteral("a1b2_c3"));
    // The fixture's runCommand hook returns false for this name.
    EXPECT_TRUE(call(QStringLiteral("RunCommand"), {QStringLiteral("code")})
                    .startsWith(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs|")));
    // The environment outlives this test, so the token is removed for those that follow.
    qunsetenv("XDG_ACTIVATION_TOKEN");
}

TEST_F(AutomationServiceTest, VerbsWithoutARunningCopy) {
    // Needs the daemon but doesn't call start(), so the bus is there and the service name has no
    // owner.
    if (address.isEmpty()) GTEST_SKIP() << "no private session bus";
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("vantel-caller"));
    // No function for starting Vantel is given here, so the call ends with a message and status 1.
    const auto notRunning =
        AutomationClient::run({QStringLiteral("vantel"), QStringLiteral("deadlines")}, bus, {});
    EXPECT_EQ(notRunning.status, 1);
    EXPECT_EQ(notRunning.err, QStringLiteral("Vantel isn't running.\n"));
    int starts = 0;
    // The comma expression counts the attempt and then returns false, as a start that failed. The
    // client tries once and ends with status 1.
    const auto started = AutomationClient::run({QStringLiteral("vantel"), QStringLiteral("open-today")}, bus,
                                               [&starts] { return ++starts, false; });
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(started.status, 1);
    // The shortcut commands start Vantel too, as a desktop's key binding expects.
    AutomationClient::run({QStringLiteral("vantel"), QStringLiteral("quick-note")}, bus,
                          [&starts] { return ++starts, false; });
    EXPECT_EQ(starts, 2);
    // A verb without its argument gives status 2 and the usage text, which keeps it apart from the
    // status 1 of a copy that isn't running.
    const auto usage = AutomationClient::run({QStringLiteral("vantel"), QStringLiteral("tag")}, bus, {});
    EXPECT_EQ(usage.status, 2);
    EXPECT_TRUE(usage.err.startsWith(QStringLiteral("Usage: vantel add-note TEXT")));
}

}  // namespace
}  // namespace vantel::test
