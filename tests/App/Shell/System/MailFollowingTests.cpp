#include "App/Shell/System/EwmhMailWindowReader.h"
#include "App/Shell/System/FrontmostWatcher.h"
#include "App/Shell/System/MailAppWatcher.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QtConcurrent>

#include <atomic>

using namespace vantel;

namespace {

// The condition is called again on each round, so it may do work of its own, as settle does with
// check(). Events must be processed between rounds, or queued results and socket traffic would
// never reach this thread. Gives up with false after about five seconds.
bool waitFor(const std::function<bool()>& condition) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > 5000) return false;
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    return true;
}

X11ClientWindow window(std::uint32_t id, qint64 pid, QRect frame, bool normal = true, bool viewable = true) {
    return {id, pid, frame, normal, viewable, false};
}

}  // namespace

TEST(EwmhMailWindowReader, TakesMailsLargestOrdinaryWindow) {
    struct Case {
        const char* name;
        std::vector<X11ClientWindow> clients;
        std::optional<std::uint32_t> expected;
    };
    // Process 7 is the one asked for. A window counts when both sides exceed 200 pixels: 300 by
    // 200 fails on its height, 201 by 201 passes. Area then decides, and 400 by 300 against 300 by
    // 400 is 120000 each, so the earlier entry stays.
    const Case cases[] = {
        {"palettes only",
         {window(1, 7, QRect(0, 0, 200, 150)), window(2, 7, QRect(0, 0, 300, 200))},
         std::nullopt},
        {"just over 200 pixels", {window(1, 7, QRect(0, 0, 201, 201))}, 1},
        {"the larger of two", {window(1, 7, QRect(0, 0, 400, 300)), window(2, 7, QRect(0, 0, 500, 500))}, 2},
        {"equal areas: the earlier",
         {window(1, 7, QRect(0, 0, 400, 300)), window(2, 7, QRect(9, 9, 300, 400))},
         1},
        {"another process", {window(1, 8, QRect(0, 0, 900, 900)), window(2, 7, QRect(0, 0, 300, 300))}, 2},
        {"minimised or a dialog",
         {window(1, 7, QRect(0, 0, 900, 900), true, false), window(2, 7, QRect(0, 0, 800, 800), false)},
         std::nullopt},
    };
    for (const Case& c : cases) {
        const auto found = EwmhMailWindowReader::mainWindow(c.clients, 7);
        EXPECT_EQ(found ? std::optional<std::uint32_t>(found->number) : std::nullopt, c.expected) << c.name;
    }
}

TEST(MailAppWatcher, ReportsLaunchAndQuitOnlyOnAChange) {
    // Shared, so the probe keeps the value alive for as long as the watcher holds the lambda;
    // atomic, so it may be read from another thread.
    auto pid = std::make_shared<std::atomic<qint64>>(40);  // 0: Mail is not running
    MailAppWatcher watcher([pid]() -> std::optional<qint64> {
        if (const qint64 value = pid->load()) return value;
        return std::nullopt;
    });
    QStringList events;
    watcher.onLaunch = [&](const QString& id) { events << "launch " + id; };
    watcher.onQuit = [&](const QString& id) { events << "quit " + id; };

    watcher.start();
    // No events run between start() and this line, so the first pid must be known when start()
    // returns.
    EXPECT_EQ(watcher.mailPID(), 40);
    // Waits for both the pid and the number of events, since either alone could match too early.
    // Surplus events pass here and are caught by the comparison of the whole list at the end.
    const auto settle = [&](qint64 value, qsizetype eventCount) {
        pid->store(value);
        return waitFor([&] {
            watcher.check();
            return events.size() >= eventCount && watcher.mailPID().value_or(0) == value;
        });
    };
    ASSERT_TRUE(settle(40, 0));
    EXPECT_TRUE(events.isEmpty()) << "Mail already running at launch is no launch";
    ASSERT_TRUE(settle(0, 1));
    ASSERT_TRUE(settle(0, 1));
    ASSERT_TRUE(settle(52, 2));
    ASSERT_TRUE(settle(61, 4));  // quit and started again between two probes
    const QString id = MailClientIdentity::identifier;
    EXPECT_EQ(events, (QStringList{"quit " + id, "launch " + id, "quit " + id, "launch " + id}));
    EXPECT_TRUE(watcher.isMailRunning());
}

TEST(MailAppWatcher, AsksTheStandInForMailsProcess) {
    test::TemporaryFolder runtime;
    const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QString folder = runtime.path() + "/vantel-mailsim";
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The probe runs on a pool thread because the server below lives on this one: a blocking call
    // here would keep the server from answering.
    const auto probe = [] { return QtConcurrent::run(&MailAppWatcher::standInMailPID); };
    const auto answer = [&](QFuture<std::optional<qint64>> future) {
        waitFor([&] { return future.isFinished(); });
        return future.result();
    };

    EXPECT_EQ(answer(probe()), std::nullopt) << "no socket: Mail is not running";

    QByteArray reply = R"({"pid": 4242})";
    QLocalServer server;
    ASSERT_TRUE(server.listen(folder + "/mail.sock"));
    QObject::connect(&server, &QLocalServer::newConnection, [&] {
        QLocalSocket* socket = server.nextPendingConnection();
        // The reply is captured by reference, so a later assignment changes what the next probe is
        // told without a new server.
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, &reply] {
            if (socket->readAll().contains("\"running\"")) socket->write(reply + "\n");
        });
    });
    EXPECT_EQ(answer(probe()), 4242);
    reply = R"({"pid": null})";  // the stand-in plays a Mail that has quit
    EXPECT_EQ(answer(probe()), std::nullopt);
    server.close();
    qputenv("XDG_RUNTIME_DIR", previous);
}

// The application in front is read on a worker, never on the main thread; the stored
// answer changes, and activated() is emitted, only when another application comes forward.
TEST(FrontmostWatcher, ReadsOffTheMainThreadAndTellsOnlyChanges) {
    std::atomic<int> call{0};
    std::atomic<bool> onMain{false};
    QThread* main = QThread::currentThread();
    // The repeated first answer must cause no second signal, and the final nullopt must arrive as
    // an empty string. The list is declared before the watcher, so it outlives it.
    const std::vector<std::optional<QString>> answers{QStringLiteral("org.other"),
                                                      QStringLiteral("org.other"),
                                                      QStringLiteral("com.apple.mail"), std::nullopt};
    FrontmostWatcher watcher(
        [&]() -> std::optional<QString> {
            if (QThread::currentThread() == main) onMain = true;
            // Calls past the end keep giving the last answer: the fifth call has index min(4, 3) =
            // 3. The state then stays still and no fourth signal is due.
            const int index = std::min<int>(call++, int(answers.size()) - 1);
            return answers[std::size_t(index)];
        },
        std::chrono::milliseconds(10));
    QStringList activated;
    QObject::connect(&watcher, &FrontmostWatcher::activated, [&](const QString& id) { activated << id; });
    watcher.start();
    ASSERT_TRUE(waitFor([&] { return activated.size() == 3; }));
    EXPECT_EQ(activated, (QStringList{"org.other", "com.apple.mail", ""}));
    EXPECT_EQ(watcher.frontmost(), std::nullopt);
    EXPECT_FALSE(onMain);
}
