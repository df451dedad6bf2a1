// Announcements on the desktop: with accessibility switched on, as it is when a screen
// reader listens, each announced text becomes the live label's accessible name, with
// the name-change and alert events that screen readers follow. The offscreen platform
// has no accessibility bridge, so the check runs this program again on a private X
// server with a private session bus and the accessibility bus.
#include "Appearance/Views/AccessibleAnnouncer.h"
#include "PrivateSessionBus.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <sys/prctl.h>
#include <unistd.h>
#include <csignal>

using namespace vantel;

namespace {

const QString busLauncher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
const char* const childSwitch = "VANTEL_ANNOUNCER_ON_DESKTOP";

std::vector<std::pair<QAccessible::Event, QString>>* seenEvents = nullptr;

void recordEvent(QAccessibleEvent* event) {
    if (seenEvents == nullptr) return;
    QAccessibleInterface* target = event->accessibleInterface();
    seenEvents->emplace_back(event->type(), target != nullptr ? target->text(QAccessible::Name) : QString());
}

// A private X server on a free display; stopped with the object.
class PrivateDisplay {
public:
    PrivateDisplay() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        server_.setProgram(QStringLiteral("Xvfb"));
        server_.setArguments({QStringLiteral("-displayfd"), QString::number(fds[1]),
                              QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("800x600x24"),
                              QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        server_.setChildProcessModifier([fd = fds[0]] {
            ::close(fd);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        });
        server_.start();
        ::close(fds[1]);
        QByteArray number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.isEmpty()) name_ = QStringLiteral(":") + QString::fromLatin1(number);
    }
    ~PrivateDisplay() {
        server_.terminate();
        server_.waitForFinished(5000);
    }
    const QString& name() const { return name_; }

private:
    QProcess server_;
    QString name_;
};

}  // namespace

// Runs only as the child of the test below.
TEST(AccessibleAnnouncerChild, NamesTheLiveLabelWithEachText) {
    if (qEnvironmentVariableIsEmpty(childSwitch)) GTEST_SKIP() << "runs on the private desktop only";
    QWidget window;
    window.resize(200, 100);
    window.show();
    AccessibleAnnouncer announcer;
    announcer.setHost(&window);
    QElapsedTimer waited;
    waited.start();
    while (!QAccessible::isActive() && waited.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    ASSERT_TRUE(QAccessible::isActive()) << "the accessibility bridge never came up";

    std::vector<std::pair<QAccessible::Event, QString>> events;
    seenEvents = &events;
    QAccessible::installUpdateHandler(&recordEvent);
    announcer.post("Note deleted. Older backups may still have it. Undo is available.");
    announcer.post("Tag deleted. Undo is available.");
    QAccessible::installUpdateHandler(nullptr);
    seenEvents = nullptr;

    auto count = [&](QAccessible::Event type, const char* text) {
        return std::count(events.begin(), events.end(), std::make_pair(type, QString::fromUtf8(text)));
    };
    EXPECT_GE(
        count(QAccessible::NameChanged, "Note deleted. Older backups may still have it. Undo is available."),
        1);
    EXPECT_GE(count(QAccessible::NameChanged, "Tag deleted. Undo is available."), 1);
    EXPECT_GE(count(QAccessible::Alert, "Tag deleted. Undo is available."), 1);

    // The label is a child of the window in the tree screen readers walk.
    auto* label = window.findChild<QLabel*>(QStringLiteral("vantelLiveLabel"));
    ASSERT_NE(label, nullptr);
    QAccessibleInterface* windowNode = QAccessible::queryAccessibleInterface(&window);
    ASSERT_NE(windowNode, nullptr);
    bool reachable = false;
    for (int i = 0; i < windowNode->childCount(); ++i)
        reachable = reachable || windowNode->child(i)->object() == label;
    EXPECT_TRUE(reachable);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name),
              "Tag deleted. Undo is available.");
}

TEST(AccessibleAnnouncer, AnnouncementsReachTheLiveLabelOnTheAccessibilityBus) {
    if (!qEnvironmentVariableIsEmpty(childSwitch)) GTEST_SKIP() << "this is the child";
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty() ||
        !QFileInfo(busLauncher).isExecutable())
        GTEST_SKIP() << "needs Xvfb, dbus-run-session and at-spi-bus-launcher";
    PrivateDisplay display;
    ASSERT_FALSE(display.name().isEmpty());
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(childSwitch, QStringLiteral("1"));
    // The child runs one test by name, whichever shard this program is.
    env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    env.insert(QStringLiteral("DISPLAY"), display.name());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    // libxkbcommon-x11 hands strndup a name not terminated within its length.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("strict_string_checks=0:detect_leaks=0"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // The accessibility bus first, then this program's child test on it once the launcher
    // owns its name (the private bus starts nothing by activation).
    const QString script = QStringLiteral(
        "\"$1\" & launcher=$!; shift; "
        "until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
        "org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true'; do "
        "kill -0 $launcher || exit 1; sleep 0.1; done; "
        "\"$@\"; status=$?; kill $launcher 2>/dev/null; exit $status");
    child.start(QStringLiteral("dbus-run-session"),
                {QStringLiteral("--config-file=") + vantel::test::privateSessionBusConfig(),
                 QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                 QStringLiteral("sh"), busLauncher, QCoreApplication::applicationFilePath(),
                 QStringLiteral("--gtest_filter=AccessibleAnnouncerChild.*")});
    // A sanitized program's start on a fresh display and bus: minutes on a loaded machine.
    ASSERT_TRUE(child.waitForFinished(240000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}
