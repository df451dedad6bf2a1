// The problem report's text, its crash-report list and the way it reaches a mail program.
#include "App/Diagnostics/ProblemReport.h"
#include "Appearance/Alerting.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

namespace vantel::test {
namespace {

// Takes times in the form 2025-03-04T09:15:30Z. The parse result is dereferenced directly, so each
// literal passed here has to be well formed.
Clock::WallTime reportAt(const char* iso) {
    return *StallLog::parseIsoTime(QString::fromLatin1(iso));
}

// A report with fixed values and no events or stalls. Tests change single fields of a fresh copy,
// and since the report time is passed to text() separately, the output is the same on each run.
ProblemReport sample() {
    ProblemReport report;
    report.version = "1.2.0";
    report.build = "-";
    report.system = "Debian GNU/Linux 12 (bookworm) 6.1.0-18-amd64";
    report.machine = "ThinkPad X1 x86_64";
    report.mailStatus = "not read yet, Mail Stand-in (vantel-mailsim), polling false";
    report.settings = {{"look", "vantel"}, {"start at login", "false"}};
    report.noteWindow = ProblemReport::noteWindowLine(std::nullopt, std::nullopt,
                                                      "Showing the note for Mail Stand-in's message.");
    // An empty list means the folder was searched and held nothing, printed as "None found." It
    // differs from nullopt, which crashReportsIn gives for a folder that does not exist.
    report.crashReports = std::vector<ProblemReport::CrashReport>{};
    return report;
}

TEST(ProblemReport, TextOfAFreshApplication) {
    // The whole text is compared, so wording, order, indents and blank lines are all fixed here.
    // Each empty list still prints a line of its own, which tells "nothing happened" apart from a
    // section that was left out.
    const QString expected = QStringLiteral(
        "Vantel problem report\n"
        "Date: 2025-03-04T09:15:30Z\n"
        "Version: 1.2.0 (-)\n"
        "System: Debian GNU/Linux 12 (bookworm) 6.1.0-18-amd64\n"
        "Computer: ThinkPad X1 x86_64\n"
        "Mail Stand-in connection: not read yet, Mail Stand-in (vantel-mailsim), polling false\n"
        "Note window: follows Mail Stand-in (Mail Stand-in #none, note #none). Showing the note for Mail "
        "Stand-in's message.\n"
        "\n"
        "Settings:\n"
        "  look: vantel\n"
        "  start at login: false\n"
        "\n"
        "Recent Mail Stand-in events:\n"
        "  none\n"
        "\n"
        "Stalls (app stopped answering for over a second): 0 recorded\n"
        "  None recorded.\n"
        "\n"
        "Crash reports the system wrote in the last 30 days (names and dates only):\n"
        "  None found.\n"
        "The system keeps these in /var/crash; you can attach one to your email if you choose.\n");
    EXPECT_EQ(sample().text(reportAt("2025-03-04T09:15:30Z")), expected);
}

TEST(ProblemReport, AddressesAreRemovedWhereverTheyStand) {
    ProblemReport report = sample();
    report.mailStatus = "Failed (code -1) for ann.lee+work@mail.example.co.uk";
    report.noteWindow = "Keeping a@b and x@y.z and bob@example.com";
    report.crashReports = std::vector<ProblemReport::CrashReport>{
        {"_usr_bin_vantel.eve@corp.io.crash", reportAt("2025-03-03T00:00:00Z")}};
    const QString text = report.text(reportAt("2025-03-04T09:15:30Z"));
    EXPECT_TRUE(text.contains("Mail Stand-in connection: Failed (code -1) for [address removed]\n"));
    EXPECT_TRUE(text.contains("Note window: Keeping a@b and x@y.z and [address removed]\n"));
    EXPECT_TRUE(
        text.contains("  [address removed] (2025-03-03T00:00:00Z)\n"));  // the name is address-shaped whole
    EXPECT_FALSE(text.contains("example.com"));
}

TEST(ProblemReport, NoteWindowLines) {
    // Equal IDs count as following. Two absent IDs do as well, as the fresh report above shows
    // with #none on both sides.
    EXPECT_EQ(ProblemReport::noteWindowLine(QString("1a2b3c4d"), QString("1a2b3c4d"),
                                            "Showing the note for Mail Stand-in's message."),
              "follows Mail Stand-in (Mail Stand-in #1a2b3c4d, note #1a2b3c4d). Showing the note for Mail "
              "Stand-in's message.");
    EXPECT_EQ(ProblemReport::noteWindowLine(QString("1a2b3c4d"), std::nullopt, "No note: x."),
              "does NOT match Mail Stand-in (Mail Stand-in #1a2b3c4d, note #none). No note: x.");
    // Two different IDs are a mismatch just like one missing ID. The first 28 characters are
    // exactly the expected words, so the rest of the line does not matter.
    EXPECT_EQ(ProblemReport::noteWindowLine(QString("1a2b3c4d"), QString("99999999"), "s").left(28),
              "does NOT match Mail Stand-in");
}

TEST(ProblemReport, TwentyFiveStallsListTheNewestTen) {
    ProblemReport report = sample();
    // The stalls run from 09:00 to 09:24, one a minute, added oldest first. The last has no
    // duration, which means it has not ended yet.
    for (int i = 0; i < 25; ++i)
        report.stalls.entries.push_back({reportAt("2025-03-04T09:00:00Z") + std::chrono::minutes(i),
                                         i == 24 ? std::nullopt : std::optional(2.4)});
    const QStringList lines = report.text(reportAt("2025-03-04T10:00:00Z")).split('\n');
    const qsizetype heading = lines.indexOf("Stalls (app stopped answering for over a second): 25 recorded");
    // indexOf gives -1 when the heading is missing, so the test stops here before that value is
    // used as an index.
    ASSERT_GE(heading, 0);
    EXPECT_EQ(lines[heading + 1], "  2025-03-04T09:24:00Z: still stalled");
    EXPECT_EQ(lines[heading + 2], "  2025-03-04T09:23:00Z: 2.4 s");
    // Ten lines going back from 09:24 end at 09:15. The blank line after it shows that the stall
    // of 09:14 and older ones are left out, although the heading still counts 25.
    EXPECT_EQ(lines[heading + 10], "  2025-03-04T09:15:00Z: 2.4 s");
    EXPECT_EQ(lines[heading + 11], "");
}

TEST(ProblemReport, RecentEventsStopAtTwoHundred) {
    ProblemReport report = sample();
    // Entries are numbered 0 to 229 and kept from the front of the list, so number 199 is the
    // 200th and last one printed.
    for (int i = 0; i < 230; ++i) report.recent << QStringLiteral("No selection %1").arg(i);
    const QString text = report.text(reportAt("2025-03-04T10:00:00Z"));
    EXPECT_TRUE(text.contains("  No selection 199\n"));
    EXPECT_FALSE(text.contains("No selection 200"));
}

// Makes an empty file and sets its access and modification times. The ASSERT macros need a
// function that returns void, and a failure leaves this helper but not the test that called it.
void touch(const QString& path, Clock::WallTime when) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
    // utime works in whole seconds, so the wall time is converted to seconds first.
    struct utimbuf times{seconds, seconds};
    ASSERT_EQ(utime(path.toLocal8Bit().constData(), &times), 0);
}

TEST(ProblemReport, CrashReportsOfThisProcessFromTheLastThirtyDaysNewestFirst) {
    TemporaryFolder folder;
    // Thirty days before this is 1 March at 12:00, so the file from 28 February at 11:59:59 is too
    // old by one day and one second.
    const Clock::WallTime now = reportAt("2025-03-31T12:00:00Z");
    touch(folder.file("_usr_bin_vantel.1000.crash"), reportAt("2025-03-30T08:00:00Z"));
    // The program may live in another folder: the path is part of the file name, with underscores
    // for slashes, and what counts is that it ends in the process name.
    touch(folder.file("_opt_vantel_bin_vantel.1000.crash"), reportAt("2025-03-31T08:00:00Z"));
    touch(folder.file("_usr_bin_vantel.1001.crash"), reportAt("2025-02-28T11:59:59Z"));  // older than 30 days
    // This file and the next are recent enough. One belongs to another program and the other does
    // not end in .crash, so each fails on its name alone.
    touch(folder.file("_usr_bin_other.1000.crash"), reportAt("2025-03-30T08:00:00Z"));
    touch(folder.file("_usr_bin_vantel.1000.upload"), reportAt("2025-03-30T08:00:00Z"));
    const auto reports = ProblemReport::crashReportsIn(folder.path(), "vantel", now);
    ASSERT_TRUE(reports);
    ASSERT_EQ(reports->size(), 2u);
    EXPECT_EQ((*reports)[0].name, "_opt_vantel_bin_vantel.1000.crash");
    EXPECT_EQ((*reports)[1].name, "_usr_bin_vantel.1000.crash");
    // A missing folder gives nullopt, not an empty list, so a caller can tell "could not look"
    // from "nothing there".
    EXPECT_EQ(ProblemReport::crashReportsIn(folder.file("missing"), "vantel", now), std::nullopt);
}

TEST(ProblemReport, TheFileIsNamedAfterTheUtcDay) {
    // Late evening west of UTC is already the next day in UTC.
    EXPECT_EQ(ProblemReport::fileName(reportAt("2025-03-05T03:30:00Z")), "Vantel-report-2025-03-05.txt");
    EXPECT_EQ(ProblemReport::fileName(reportAt("2025-12-31T23:59:59Z")), "Vantel-report-2025-12-31.txt");
}

class RecordingAlerts final : public Alerting {
public:
    int ask(const Alert& alert) override {
        asked.push_back(alert);
        // The alert was added just before, so asked.size() already counts it. With answers {1} the
        // first alert gives answers[0], which is 1; a second one finds no entry and gets 0, the
        // first button.
        return answers.size() >= asked.size() ? answers[asked.size() - 1] : 0;
    }
    std::vector<Alert> asked;
    std::vector<int> answers;  // the button pressed at each alert; the first by default
};

TEST(ProblemReport, ComposeHandsTheOwnerOnlyFileToTheMailProgram) {
    TemporaryFolder folder;
    RecordingAlerts alerts;
    QStringList mailed;
    ProblemReport::Desktop desktop;
    desktop.folder = folder.path();
    desktop.alerts = &alerts;
    desktop.address = "support@vantel.test";
    // This mail program answers at once, inside compose(), so the outcome is settled when
    // compose() returns.
    desktop.mail = [&](const QString& subject, const QString& body, const QString& file, const QString& to,
                       std::function<void(bool)> done) {
        mailed = {subject, body, file, to};
        done(true);
    };
    const Clock::WallTime now = reportAt("2025-03-04T09:15:30Z");
    const auto written = sample().compose(desktop, now);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, folder.file("Vantel-report-2025-03-04.txt"));
    EXPECT_EQ(mailed, QStringList({"Vantel problem report (1.2.0)", "Please describe what happened:\n\n\n",
                                   *written, "support@vantel.test"}));
    // The mask keeps just the read bits of group and others, and both must be off because the
    // report describes the user's machine.
    EXPECT_EQ(QFileInfo(*written).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    QFile file(*written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), sample().text(now));
    EXPECT_TRUE(alerts.asked.empty());
    // A second report on the same day replaces the first.
    EXPECT_EQ(sample().compose(desktop, now + std::chrono::hours(1)), written);
}

TEST(ProblemReport, WithoutAMailProgramTheFileIsShownAndTheAddressCopied) {
    TemporaryFolder folder;
    RecordingAlerts alerts;
    QString revealed, copied;
    ProblemReport::Desktop desktop;
    desktop.folder = folder.path();
    desktop.alerts = &alerts;
    desktop.address = "support@vantel.test";
    // The mail program's refusal comes after compose() has returned.
    std::function<void(bool)> answer;
    // Keeps the callback without calling it, so the test can answer later, as a separate process
    // would.
    desktop.mail = [&](const QString&, const QString&, const QString&, const QString&,
                       std::function<void(bool)> done) { answer = std::move(done); };
    desktop.reveal = [&](const QString& path) {
        revealed = path;
        return true;
    };
    desktop.copy = [&](const QString& text) { copied = text; };
    const auto written = sample().compose(desktop, reportAt("2025-03-04T09:15:30Z"));
    ASSERT_TRUE(written);
    // Nothing is shown in the file manager while the mail program's answer is still open.
    EXPECT_TRUE(revealed.isEmpty());
    ASSERT_TRUE(answer);
    // By now compose() has returned and the temporary report it was called on is gone, so the
    // callback has to carry all it needs, such as the path and the address.
    answer(false);
    EXPECT_EQ(revealed, *written);
    // No answers are set, so the alert gets button 0, OK, and the copied text stays the address.
    // Copy Path would have replaced it.
    EXPECT_EQ(copied, "support@vantel.test");
    ASSERT_EQ(alerts.asked.size(), 1u);
    EXPECT_EQ(alerts.asked[0].message, "Send the report from your own mail app");
    EXPECT_EQ(alerts.asked[0].explanation,
              "Vantel couldn't open a mail window. The report is shown in the file manager; it is saved as " +
                  *written +
                  ". Attach it to an email to support@vantel.test (the address is copied) and describe "
                  "what happened.");
    EXPECT_EQ(alerts.asked[0].buttons, (QStringList{"OK", "Copy Path"}));
}

// The alert says the file manager shows the report only when one did, always names the
// file, and says where to send it even when the build names no address.
TEST(ProblemReport, TheFallbackNamesTheFileAndWhereToSendIt) {
    TemporaryFolder folder;
    RecordingAlerts alerts;
    QStringList copied;
    ProblemReport::Desktop desktop;
    desktop.folder = folder.path();
    desktop.alerts = &alerts;
    desktop.address = "support@vantel.test";
    desktop.mail = [&](const QString&, const QString&, const QString&, const QString&,
                       std::function<void(bool)> done) { done(false); };
    desktop.reveal = [](const QString&) { return false; };  // no file manager on the bus
    desktop.copy = [&](const QString& text) { copied << text; };
    // The index follows the button order OK, Copy Path.
    alerts.answers = {1};  // Copy Path
    const auto written = sample().compose(desktop, reportAt("2025-03-04T09:15:30Z"));
    ASSERT_TRUE(written);
    ASSERT_EQ(alerts.asked.size(), 1u);
    EXPECT_EQ(alerts.asked[0].explanation,
              "Vantel couldn't open a mail window. The report is saved as " + *written +
                  ". Attach it to an email to support@vantel.test (the address is copied) and describe what "
                  "happened.");
    EXPECT_FALSE(alerts.asked[0].explanation.contains("file manager"));
    // The address is copied first and the path only after the button is pressed, so the clipboard
    // ends up with the path.
    EXPECT_EQ(copied, (QStringList{"support@vantel.test", *written})) << "Copy Path puts the path last";

    // With an empty address the sentence names whoever supports the copy, and the words about a
    // copied address drop out.
    EXPECT_EQ(
        ProblemReport::sendItYourself("/tmp/r.txt", false, "", false),
        "Vantel couldn't open a mail window. The report is saved as /tmp/r.txt. Attach it to an email to "
        "whoever supports your copy of Vantel and describe what happened.");
}

TEST(ProblemReport, AFailedWriteSendsNothing) {
    RecordingAlerts alerts;
    bool mailed = false;
    ProblemReport::Desktop desktop;
    // The folder does not exist, so the file cannot be created and compose() has to stop before it
    // reaches the mail program.
    desktop.folder = "/nonexistent/folder";
    desktop.alerts = &alerts;
    desktop.mail = [&](const QString&, const QString&, const QString&, const QString&,
                       std::function<void(bool)> done) {
        mailed = true;
        done(true);
    };
    EXPECT_EQ(sample().compose(desktop, reportAt("2025-03-04T09:15:30Z")), std::nullopt);
    EXPECT_FALSE(mailed);
    ASSERT_EQ(alerts.asked.size(), 1u);
    // The alert is compared whole: an empty button list means that it asks for no choice.
    EXPECT_EQ(alerts.asked[0], (Alert{"Couldn't write the report", "Nothing was sent.", {}}));
}

// xdg-email's answer, with the event loop run until it comes.
std::optional<bool> xdgEmailAnswer(const QString& subject, const QString& body, const QString& file,
                                   const QString& to) {
    // Still empty if no answer comes within 20 seconds, so a comparison with true or false fails
    // and the test does not hang.
    std::optional<bool> answer;
    QEventLoop loop;
    ProblemReport::xdgEmail(subject, body, file, to, [&](bool opened) {
        answer = opened;
        loop.quit();
    });
    // The answer may come before xdgEmail returns. quit() has no effect on a loop that is not
    // running yet, so exec() would then wait for the full time limit; the check avoids that.
    if (!answer) {
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return answer;
}

TEST(ProblemReport, XdgEmailThatKeepsRunningLeavesTheCallerFree) {
    TemporaryFolder folder;
    QFile file(folder.file("xdg-email"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // exec replaces the shell with sleep, so killing the process ends the sleep itself and leaves
    // no child behind.
    file.write("#!/bin/sh\nexec sleep 60\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // The script's folder goes in front, so this xdg-email is found before an installed one, while
    // sh and sleep are still found through the rest.
    qputenv("PATH", folder.path().toLocal8Bit() + ":" + path);
    bool answered = false;
    ProblemReport::xdgEmail("S", "B", "/tmp/report.txt", "", [&](bool) { answered = true; });
    // PATH can be restored right away, because the process already holds the full path of the
    // program, which the search below relies on.
    qputenv("PATH", path);
    // Back before the program has even run, with no answer yet: the caller's thread goes on.
    EXPECT_FALSE(answered);
    QProcess* running = nullptr;
    // The process is a child of the application object, which is how the test reaches it without a
    // handle from xdgEmail.
    for (QProcess* process : QCoreApplication::instance()->findChildren<QProcess*>())
        if (process->program().endsWith("/xdg-email")) running = process;
    ASSERT_NE(running, nullptr);
    ASSERT_TRUE(running->waitForStarted(10000));
    EXPECT_EQ(running->state(), QProcess::Running);
    EXPECT_FALSE(answered);
    // The process is ended before the test returns, since its callback refers to the local
    // variable answered, and deleting it takes it off the application's children.
    running->kill();
    running->waitForFinished(10000);
    delete running;
}

TEST(ProblemReport, XdgEmailGetsItsArgumentsAsAList) {
    TemporaryFolder folder;
    const QString script = folder.file("xdg-email");
    const QString record = folder.file("args");
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Appends each argument on a line of its own, so the record gathers the arguments of
    // successive runs. The exit code comes from XDG_TEST_EXIT, or 0 when that is not set.
    file.write(("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + record +
                "'; done\nexit \"${XDG_TEST_EXIT:-0}\"\n")
                   .toUtf8());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", folder.path().toLocal8Bit() + ":" + path);
    // The semicolon and spaces must arrive inside one argument. If a shell put the command
    // together, the subject would be split at them.
    EXPECT_EQ(xdgEmailAnswer("Subject; rm -rf /", "Body", "/tmp/report.txt", "a@b.test"), true);
    // The script inherits this variable and exits with 3, and an exit code other than 0 counts as
    // no mail window.
    qputenv("XDG_TEST_EXIT", "3");
    EXPECT_EQ(xdgEmailAnswer("S", "B", "/tmp/report.txt", ""), false);
    qunsetenv("XDG_TEST_EXIT");
    // PATH now names a folder that does not exist, so no program is found. The answer is false,
    // and the record gets no lines from this call.
    qputenv("PATH", folder.file("empty").toLocal8Bit());
    EXPECT_EQ(xdgEmailAnswer("S", "B", "/tmp/report.txt", ""), false);
    qputenv("PATH", path);
    QFile args(record);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // Two runs are recorded, not three. In the second the recipient was empty and is left out
    // altogether, not passed as an empty argument.
    EXPECT_EQ(QString::fromUtf8(args.readAll()),
              "--subject\nSubject; rm -rf /\n--body\nBody\n--attach\n/tmp/report.txt\na@b.test\n"
              "--subject\nS\n--body\nB\n--attach\n/tmp/report.txt\n");
}

}  // namespace
}  // namespace vantel::test
