// The application for real: the command-line modes against the mail stand-in, the
// application process under the offscreen platform, and the live environment
// following the stand-in's selection through our own helper.
#include "App/Environment/AppEnvironment.h"
#include "App/Launch/ApplicationQuit.h"
#include "Doubles/InMemoryDefaults.h"
#include "Doubles/InMemoryKeychain.h"
#include "Mail/SelectionMonitor.h"
#include "MailTestSupport.h"
#include "Notes/QuickCapture/Views/QuickCapturePanel.h"
#include "Notes/QuickCapture/Views/QuickCaptureView.h"
#include "Notes/Views/NoteEditorView.h"
#include "StandInProcess.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>

using namespace vantel;
using namespace std::chrono_literals;

namespace {

struct ProgramRun {
    int status = -1;
    QStringList lines;
};

// The child inherits this process's environment, so a FreshHome must exist before the call. Its
// error output goes straight through to the test's own and never into lines.
ProgramRun runVantel(const QStringList& arguments, int timeoutMs = 30000) {
    QProcess process;
    process.setProgram(test::vantelProgram());
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start();
    EXPECT_TRUE(process.waitForFinished(timeoutMs));
    ProgramRun run;
    // An exit code means something only after a normal exit; a crash is reported as -1, which no
    // check for 0 can accept.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    QString text = QString::fromUtf8(process.readAllStandardOutput());
    // Without the final newline "a\nb\n" splits into two lines, not three. Empty output is left as
    // an empty list, since splitting it would give one empty line.
    if (text.endsWith('\n')) text.chop(1);
    if (!text.isEmpty()) run.lines = text.split('\n');
    return run;
}

// Private data, settings and runtime folders for one test.
class FreshHome {
public:
    FreshHome() {
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            saved_.emplace_back(name, qgetenv(name));
            // Each variable gets a subfolder with the variable's own name, which is why database()
            // has XDG_DATA_HOME in its path.
            qputenv(name, (folder_.path() + "/" + name).toUtf8());
        }
    }
    ~FreshHome() {
        for (const auto& [name, value] : saved_) {
            // A null value means the variable wasn't set before, as against set but empty, so it
            // is removed again and not left behind as an empty one.
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }
    QString database() const { return folder_.path() + "/XDG_DATA_HOME/Vantel/Notes/vantel.sqlite"; }

private:
    // Deleted after the destructor's body has run, so the variables no longer point into the
    // folder when it goes.
    test::TemporaryFolder folder_;
    std::vector<std::pair<const char*, QByteArray>> saved_;
};

// Every note's text, read-only, oldest first.
QStringList storedNotes(const QString& path) {
    QStringList notes;
    sqlite3* db = nullptr;
    // Read-only also means that a missing file isn't created. Any failure here or in the query
    // leaves the list empty, so callers can poll until the notes appear.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT content FROM notes ORDER BY created_at", -1, &statement,
                               nullptr) == SQLITE_OK)
            while (sqlite3_step(statement) == SQLITE_ROW)
                notes << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
    }
    // Called after a failed open too, because SQLite may hand back a handle that still has to be
    // closed.
    sqlite3_close(db);
    return notes;
}

int schemaVersion(const QString& path) {
    sqlite3* db = nullptr;
    // -1 stands for "can't be read yet", distinct from 0, which SQLite reports for a database
    // whose version was never set.
    int version = -1;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            version = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return version;
}

TEST(ApplicationEndToEnd, ProbeOncePrintsPresenceAndLengthsOfTheSelectedMessage) {
    test::PrivateRuntimeFolder runtime;
    FreshHome home;
    test::StandInProcess mail;

    // With nothing selected, the output ends after the access and latency lines; there are no
    // field lines.
    ProgramRun nothing = runVantel({"--probe-once"});
    EXPECT_EQ(nothing.status, 0);
    ASSERT_EQ(nothing.lines.size(), 2);
    EXPECT_EQ(nothing.lines[0], "access: No selection");
    EXPECT_TRUE(nothing.lines[1].startsWith("latency_ms: "));

    mail.select({4101});
    ProgramRun once = runVantel({"--probe-loop", "--probe-once"});  // the single read wins
    EXPECT_EQ(once.status, 0);
    const QString digest = SelectionMonitor::digest("20261201093015.4F2A@mail.northwind.example");
    const QStringList fields{
        "message-id: present len=42", "subject: present len=32",    "sender: present len=37",
        "received: present len=25",   "sent: present len=25",       "mailbox: present len=5",
        "accountID: present len=36",  "accountName: present len=4", "recipients: present len=1",
        "rowid: present len=4",
    };
    // The access line, the latency line and the ten fields. Only lengths are printed for the
    // fields: the Message-ID digested above has 42 characters, hence "len=42".
    ASSERT_EQ(once.lines.size(), 12) << once.lines.join('\n').toStdString();
    EXPECT_EQ(once.lines[0], "access: Message selected, Message-ID digest " + digest);
    EXPECT_TRUE(once.lines[1].startsWith("latency_ms: "));
    EXPECT_EQ(once.lines.mid(2), fields);

    ProgramRun content = runVantel({"--probe-once", "--content"});
    ASSERT_EQ(content.lines.size(), 13);
    EXPECT_EQ(content.lines.last(), "contentLength: present len=2");

    ProgramRun teams = runVantel({"--probe-once", "--teams-status"});
    EXPECT_EQ(teams.status, 0);
    // The status is the only line, although --probe-once is given as well: no access or latency
    // line comes with it.
    EXPECT_EQ(teams.lines, QStringList{"production"});
}

TEST(ApplicationEndToEnd, ProbeLoopRunsItsTwelveSecondsPrintingOnlyChanges) {
    test::PrivateRuntimeFolder runtime;
    FreshHome home;
    test::StandInProcess mail;
    mail.select({4102});
    QElapsedTimer clock;
    clock.start();
    ProgramRun loop = runVantel({"--probe-loop"});
    // A lower bound only, since the time includes starting the process; runVantel()'s 30 s limit
    // bounds it from above.
    EXPECT_GE(clock.elapsed(), 12000);
    EXPECT_EQ(loop.status, 0);
    // The selection stays the same for the whole run, so just the first read counts as a change.
    ASSERT_EQ(loop.lines.size(), 1) << loop.lines.join('\n').toStdString();
    EXPECT_TRUE(loop.lines[0].startsWith("t=")) << loop.lines[0].toStdString();
    EXPECT_TRUE(loop.lines[0].contains("ms Message selected, Message-ID digest "));
}

TEST(ApplicationEndToEnd, StartsCreatesTheDatabaseLetsOneCopyRunAndQuitsOnSigterm) {
    test::PrivateRuntimeFolder runtime;
    FreshHome home;
    QProcess app;
    app.setProgram(test::vantelProgram());
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start();
    ASSERT_TRUE(app.waitForStarted(10000));
    // Waiting for the finished schema makes sure the first copy is well into its start; a second
    // one launched at once would race with it.
    ASSERT_TRUE(test::spinUntil([&] { return schemaVersion(home.database()) == 20; }, 30000));

    // A second copy hands its arguments to the first and ends.
    ProgramRun second = runVantel({"vantel://connect?app=other"});
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(app.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(20000));
    // An unhandled SIGTERM would end the process as a crash exit, so a normal exit with code 0
    // shows that the program caught the signal and left by its own path.
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    // SQLite folds the write-ahead log into the database when the last connection closes properly.
    // A log that still has content would mean the database was not closed.
    EXPECT_FALSE(QFileInfo::exists(home.database() + "-wal") &&
                 QFileInfo(home.database() + "-wal").size() > 0);
}

TEST(ApplicationEndToEnd, TheLiveEnvironmentFollowsTheStandInIntoTheEditorAndSavesOnQuit) {
    test::PrivateRuntimeFolder runtime;
    // Declared before the environment and so destroyed after it: the database's folder stays until
    // the environment is gone.
    FreshHome home;
    test::StandInProcess mail;
    mail.select({4101});

    AppEnvironment::LiveSetup setup;
    // Settings and keychains are held in memory, so the test neither reads nor changes the user's
    // own.
    setup.defaults = std::make_shared<InMemoryDefaults>();
    setup.outlookKeychain = std::make_shared<InMemoryKeychain>();
    setup.teamsKeychain = std::make_shared<InMemoryKeychain>();
    setup.bridgePort = 0;
    setup.environment = {};
    auto environment = AppEnvironment::live(std::move(setup));
    EXPECT_FALSE(environment->hadNotesDatabase);
    // Checked without waiting: the database must be fully set up by the time live() returns.
    EXPECT_EQ(schemaVersion(home.database()), 20);
    EXPECT_TRUE(environment->threads());

    environment->followMail();
    NoteEditorModel& editor = environment->editor();
    // Gives an empty string while there is no session or no subject, so it can be polled from the
    // start.
    const auto shownSubject = [&] {
        return editor.session() ? editor.session()->summary.subject.value_or(QString()) : QString();
    };
    ASSERT_TRUE(test::spinUntil([&] { return shownSubject() == "Interview schedule for next week"; }, 30000));
    // The quit follows without a wait for autosave, so it is the quit that has to get this text
    // stored.
    editor.setDraft("Prepare questions about the team.");

    // The closures refer to locals of this test, so the handler has to be cleared again before
    // they go out of scope.
    ApplicationQuit::setHandler(
        [&] { ApplicationQuit::saveThenQuit(&editor, [&] { return environment->commitPendingDeletes(); }); });
    // Queued so that the request is made once exec() is running; a quit before that would have no
    // loop to end.
    QTimer::singleShot(0, [] { ApplicationQuit::request(); });
    // Ends a quit that hangs. Exit code 1 tells it apart from the expected 0.
    QTimer::singleShot(20000, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    ApplicationQuit::setHandler({});
    EXPECT_FALSE(editor.isDirty());
    ASSERT_TRUE(editor.session() && editor.session()->saved);
    EXPECT_EQ(editor.session()->saved->content, "Prepare questions about the team.");
}

// The road of a note to its company: a message from a company's domain is selected, a
// note typed and autosaved, the recorder files it, and the note window's company line
// shows where it went.
TEST(ApplicationEndToEnd, ANotedEmailFromACompanyShowsItsCompanyLine) {
    test::PrivateRuntimeFolder runtime;
    FreshHome home;
    test::StandInProcess mail;
    mail.select({4101});

    AppEnvironment::LiveSetup setup;
    setup.defaults = std::make_shared<InMemoryDefaults>();
    setup.outlookKeychain = std::make_shared<InMemoryKeychain>();
    setup.teamsKeychain = std::make_shared<InMemoryKeychain>();
    setup.bridgePort = 0;
    setup.environment = {};
    setup.extensions.recorder = &AppEnvironment::standardRecorder;
    auto environment = AppEnvironment::live(std::move(setup));
    ASSERT_TRUE(environment->threadRecorder());
    ASSERT_TRUE(environment->threadLink());

    NoteEditorView::Options options;
    // Connects the window to the environment's filing; the company line looked for below comes
    // from this link.
    options.threadLink = environment->threadLink();
    NoteEditorView window(environment->editor(), environment->preferences(), {}, options);
    window.resize(520, 640);
    window.show();
    environment->followMail();
    NoteEditorModel& editor = environment->editor();
    ASSERT_TRUE(test::spinUntil([&] { return editor.session().has_value(); }, 30000));
    EXPECT_EQ(environment->threadLink()->line(), std::nullopt);  // not filed before a note

    editor.setDraft("Ask about the team.");
    // Finds the line by its " of ", as in "1 of 1", among the visible buttons; an empty string
    // means it isn't shown yet.
    const auto companyLine = [&]() -> QString {
        for (QPushButton* button : window.findChildren<QPushButton*>())
            if (button->isVisible() && button->text().contains(QStringLiteral(" of "))) return button->text();
        return {};
    };
    ASSERT_TRUE(test::spinUntil([&] { return !companyLine().isEmpty(); }, 30000));
    EXPECT_EQ(companyLine(), QStringLiteral("Northwind · 1 of 1"));
    EXPECT_EQ(environment->threadRecorder()->failures(), 0);

    // Home heard of the filing; clicking the line opens that company in Home.
    HomeModel& homeModel = environment->home();
    ASSERT_TRUE(test::spinUntil([&] { return homeModel.threads().size() == 1; }, 10000));
    EXPECT_EQ(homeModel.threads().front().name, QStringLiteral("Northwind"));
    int homeAsked = 0;
    // A counter takes the place of opening the window, so the test sees the request and no Home
    // window is needed.
    environment->openHomeWindow = [&] { ++homeAsked; };
    for (QPushButton* button : window.findChildren<QPushButton*>())
        if (button->isVisible() && button->text() == companyLine()) QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return homeAsked == 1; }, 10000));
    // From here on nothing is waited for: the section, the selected company and its emails must be
    // in place once the window has been asked for.
    EXPECT_EQ(homeModel.section(), HomeModel::Section::threads);
    EXPECT_EQ(homeModel.selectedThread(), homeModel.threads().front().id);
    EXPECT_EQ(homeModel.items().size(), 1u)
        << "the company's emails were loaded before the window was asked for";

    // Quick Note, as the tray opens it: the line goes into the shown note and is saved.
    QuickCapturePanel& panel = QuickCapturePanel::shared();
    panel.show(environment->monitor(), editor, environment->noteStore());
    ASSERT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.windowTitle(), QStringLiteral("Quick Note"));
    ASSERT_TRUE(panel.view() && panel.view()->field()->isVisible());
    QTest::keyClicks(panel.view()->field(), QStringLiteral("Send the portfolio link"));
    QTest::keyClick(panel.view()->field(), Qt::Key_Return);
    // Return submits the line, and the panel then hides by itself.
    ASSERT_TRUE(test::spinUntil([&] { return !panel.isVisible(); }, 10000));
    // The draft from above, a line break, then the captured line: it is appended and replaces
    // nothing.
    const QString expected = QStringLiteral("Ask about the team.\nSend the portfolio link");
    const auto windowText = [&]() -> QString {
        for (QTextEdit* text : window.findChildren<QTextEdit*>())
            if (text->isVisible()) return text->toPlainText();
        return {};
    };
    EXPECT_TRUE(test::spinUntil([&] { return windowText() == expected; }, 10000))
        << windowText().toStdString();
    // The whole list is compared, so this also fails if the quick note was stored as a second
    // note.
    EXPECT_TRUE(
        test::spinUntil([&] { return storedNotes(home.database()) == QStringList{expected}; }, 10000));
    // The editor must know of the save too; otherwise it would still count the added line as
    // unsaved.
    EXPECT_FALSE(editor.isDirty());
    delete &panel;  // the application's last turn would take it; this test has none
    // No selection read may still be running on a pool thread while the process ends.
    environment->monitor().stop();
    // The monitor is stopped first, so that it starts no new reads during this wait, which gives
    // up after ten seconds.
    QThreadPool::globalInstance()->waitForDone(10000);
}

}  // namespace
