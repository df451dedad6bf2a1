// The note window on a real X display: it opens at its default size with its toolbar,
// follows the mail stand-in, and a quit with an unsaved draft from the window's close
// button, from Ctrl+Q and from SIGTERM each reaches the quit guard's question.
#include "MailTestSupport.h"
#include "StandInProcess.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <unistd.h>
#include <csignal>

namespace vantel::test {
namespace {

// Starts an X server on a display number that the server picks itself and reports through a pipe,
// so no fixed number can clash with a display already running. display() stays empty when the pipe
// or the server fails, so a caller has to check it first.
class VirtualDisplay {
public:
    VirtualDisplay() {
        // fds[0] is the read end and fds[1] the write end. A plain pipe is not close-on-exec, so
        // the child keeps fds[1] open under the same number that is passed to it as text.
        int fds[2];
        if (::pipe(fds) != 0) return;
        process_.setProgram(QStringLiteral("Xvfb"));
        process_.setArguments({QStringLiteral("-displayfd"), QString::number(fds[1]),
                               QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1024x768x24"),
                               QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        // Runs in the child between fork and exec, where only simple system calls belong.
        process_.setChildProcessModifier([fd = fds[0]] {
            ::close(fd);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // a crashed test leaves no server behind
        });
        // The start has to come before this process closes its copy of the write end, because the
        // child inherits it here. Closing it afterwards lets the read below reach end of file if
        // the server exits without reporting a number, instead of blocking for good.
        process_.start();
        ::close(fds[1]);
        QByteArray number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        // The bytes "99" and a newline become ":99".
        if (!number.isEmpty()) display_ = QStringLiteral(":") + QString::fromLatin1(number);
    }
    ~VirtualDisplay() {
        process_.terminate();
        process_.waitForFinished(5000);
    }
    const QString& display() const { return display_; }

private:
    QProcess process_;
    QString display_;
};

// Runs the window program as a child process: commands go in as lines on its standard input, and
// what it prints is gathered line by line for waitFor.
class Host {
public:
    explicit Host(const QString& display, const QString& folder) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // libxkbcommon-x11 hands strndup a keymap name that is not terminated within its
        // length, which strict string checks report although strndup stops at the length.
        const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
        // Options are separated by colons, so "detect_leaks=1" becomes
        // "detect_leaks=1:strict_string_checks=0", while an unset variable gets no leading colon.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("strict_string_checks=0"));
        process_.setProcessEnvironment(env);
        // Errors go to the test's own error output and so never mix with the lines that waitFor
        // matches.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        QDir().mkpath(binaryDir() + QStringLiteral("/snapshots"));
        process_.start(QStringLiteral(VANTEL_XVFB_HOST), {folder + QStringLiteral("/vantel.sqlite"),
                                                          binaryDir() + QStringLiteral("/snapshots")});
        // Output is delivered through the event loop, so connecting after the start loses nothing.
        // A line still missing its newline stays in the process buffer until the rest arrives.
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
            while (process_.canReadLine()) lines_ << QString::fromUtf8(process_.readLine()).trimmed();
        });
    }
    ~Host() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    // The write is queued and leaves when the event loop next runs, which happens in waitFor.
    void send(const QString& command) { process_.write((command + QLatin1Char('\n')).toUtf8()); }
    // The first line starting with `prefix` after `from`, waiting for it.
    std::optional<QString> waitFor(const QString& prefix, int timeoutMs = 30000) {
        std::optional<QString> found;
        spinUntil(
            [&] {
                // The search starts at seen_, so a line matched earlier cannot answer a later
                // wait.
                for (qsizetype i = seen_; i < lines_.size(); ++i)
                    if (lines_[i].startsWith(prefix)) {
                        found = lines_[i];
                        // Lines passed over are used up as well. With seen_ at 3 and a match at
                        // index 5, the next search starts at 6, so waits must follow the order of
                        // printing. After a timeout seen_ is unchanged.
                        seen_ = i + 1;
                        return true;
                    }
                return false;
            },
            timeoutMs);
        return found;
    }
    QProcess& process() { return process_; }
    const QStringList& lines() const { return lines_; }

private:
    QProcess process_;
    QStringList lines_;
    qsizetype seen_ = 0;
};

TEST(WindowsOnXvfb, TheNoteWindowFollowsMailAndEveryQuitReachesTheGuard) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    // Declared before the host and so destroyed after it: the window process is gone before its X
    // server stops.
    VirtualDisplay display;
    ASSERT_FALSE(display.display().isEmpty());
    PrivateRuntimeFolder runtime;
    StandInProcess mail;
    mail.select({4101});
    TemporaryFolder folder;
    Host host(display.display(), folder.path());

    const auto window = host.waitFor(QStringLiteral("window "));
    ASSERT_TRUE(window) << host.lines().join('\n').toStdString();
    // 480 by 560 is the comfortable window size, the default preset.
    EXPECT_EQ(*window, QStringLiteral(
                           "window 480 560 toolbar Home,Search,Inspector menus File,Edit,View,Format,Help"));
    ASSERT_TRUE(host.waitFor(QStringLiteral("following Interview schedule for next week"), 60000))
        << host.lines().join('\n').toStdString();

    const QString question = QStringLiteral(
        "asked Do you want to save your note on \u201CInterview schedule for next week\u201D?");
    host.send(QStringLiteral("type A draft not saved yet"));
    // The answer goes in before the close, so it is ready when the question comes. Cancel keeps
    // the window and its draft for the next way of quitting.
    host.send(QStringLiteral("answer Cancel"));
    host.send(QStringLiteral("close"));
    EXPECT_EQ(host.waitFor(QStringLiteral("asked ")), question) << "the close button";
    EXPECT_TRUE(host.waitFor(QStringLiteral("stayed")));

    // No new answer is sent: the earlier Cancel is expected to hold for this question too.
    host.send(QStringLiteral("shortcut"));
    EXPECT_EQ(host.waitFor(QStringLiteral("asked ")), question) << "Ctrl+Q";
    EXPECT_TRUE(host.waitFor(QStringLiteral("stayed")));

    // The signal comes on another channel than the commands: the answer must be in first.
    host.send(QStringLiteral("answer Don't Save"));
    ASSERT_TRUE(host.waitFor(QStringLiteral("answering Don't Save")));
    ::kill(pid_t(host.process().processId()), SIGTERM);
    EXPECT_EQ(host.waitFor(QStringLiteral("asked ")), question) << "SIGTERM";
    EXPECT_TRUE(host.waitFor(QStringLiteral("quit")));
    ASSERT_TRUE(host.process().waitForFinished(10000));
    // A process ended by the signal itself would report a crash exit, so a normal exit with code 0
    // shows that SIGTERM was handled.
    EXPECT_EQ(host.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.process().exitCode(), 0);
}

}  // namespace
}  // namespace vantel::test
