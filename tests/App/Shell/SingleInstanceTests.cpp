#include "App/Shell/SingleInstance.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vantel;
using Peer = SingleInstance::Peer;
using Decision = SingleInstance::Decision;

namespace {
const QStringList plain{"vantel"};
const QString bundle = "app.vantel.Vantel";
Decision yieldTo(int pid) {
    return SingleInstance::Yield{pid};
}
const Decision proceed = SingleInstance::Proceed{};

// Runs the event loop until the running copy heard from the forked one and that one ended,
// or for `milliseconds` at most; the child's wait status.
int handedOver(pid_t child, const QSignalSpy& activated, int milliseconds) {
    int status = -1;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!activated.isEmpty() && ::waitpid(child, &status, WNOHANG) == child) loop.quit();
    });
    poll.start(10);
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    if (status == -1) ::waitpid(child, &status, 0);
    return status;
}
}  // namespace

TEST(SingleInstance, DecidesByLaunchOrder) {
    const Peer own{200, 5000, false};
    struct Case {
        const char* name;
        QStringList arguments;
        std::optional<QString> bundleIdentifier;
        bool testHost;
        Peer own;
        QList<Peer> others;
        Decision expected;
    };
    const Case cases[] = {
        {"earlier date wins whatever the pid", plain, bundle, false, own, {{300, 4000, false}}, yieldTo(300)},
        {"later copy does not win", plain, bundle, false, own, {{100, 6000, false}}, proceed},
        {"equal dates: lower pid wins", plain, bundle, false, own, {{100, 5000, false}}, yieldTo(100)},
        {"equal dates: higher pid loses", plain, bundle, false, own, {{300, 5000, false}}, proceed},
        {"known date beats an unknown one", plain, bundle, false, own, {{100, std::nullopt, false}}, proceed},
        {"unknown own date yields to a known one",
         plain,
         bundle,
         false,
         {200, std::nullopt, false},
         {{300, 9000, false}},
         yieldTo(300)},
        {"earliest of several",
         plain,
         bundle,
         false,
         own,
         {{301, 4000, false}, {302, 3000, false}, {303, 3500, false}},
         yieldTo(302)},
        {"terminated copies are ignored", plain, bundle, false, own, {{300, 4000, true}}, proceed},
        {"only this copy", plain, bundle, false, own, {own}, proceed},
        {"probe mode is exempt",
         {"vantel", "--probe-loop"},
         bundle,
         false,
         own,
         {{300, 4000, false}},
         proceed},
        {"status mode is exempt",
         {"vantel", "--teams-status"},
         bundle,
         false,
         own,
         {{300, 4000, false}},
         proceed},
        {"no bundle identifier", plain, QString(""), false, own, {{300, 4000, false}}, proceed},
        {"test host", plain, bundle, true, own, {{300, 4000, false}}, proceed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SingleInstance::decide(c.arguments, c.bundleIdentifier, c.testHost, c.own, c.others),
                  c.expected)
            << c.name;
}

TEST(SingleInstance, ASecondCopyForwardsItsArgumentsAndEnds) {
    test::TemporaryFolder folder;
    auto first = SingleInstance::enforce(plain, bundle, folder.path());
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->isPrimary());
    QSignalSpy activated(first.get(), &SingleInstance::activated);

    const QStringList secondArguments{"vantel", "vantel://connect?app=outlook&token=abc"};
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The second copy: it must hand over and report that it should end.
        auto second = SingleInstance::enforce(secondArguments, bundle, folder.path());
        ::_exit(second == nullptr ? 0 : 3);
    }

    const int status = handedOver(child, activated, 5000);

    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated.at(0).at(0).toStringList(), secondArguments);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The running copy is whoever holds the lock: a copy that cannot reach it never runs beside
// it. It waits, takes the lock if the holder lets go, and otherwise ends with a sentence.
TEST(SingleInstance, ACopyThatCannotReachTheHolderNeverRunsBesideIt) {
    for (const bool holderEnds : {false, true}) {
        test::TemporaryFolder folder;
        // A holder that has the lock and does not listen (still starting, or stuck).
        const int held = ::open(QFile::encodeName(folder.file(bundle + ".lock")).constData(),
                                O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(held);
            QString refusal;
            // Patience to spare where the lock is let go, so that a slow parent cannot fail it.
            const auto patience = std::chrono::milliseconds(holderEnds ? 30000 : 1500);
            auto copy = SingleInstance::enforce(plain, bundle, folder.path(), patience, &refusal);
            if (copy) ::_exit(copy->isPrimary() ? 10 : 11);
            ::_exit(refusal.contains("already running") ? 20 : 21);
        }
        if (holderEnds) {
            ::usleep(300 * 1000);
            ::close(held);
        }
        int status = -1;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), holderEnds ? 10 : 20)
            << (holderEnds ? "the copy takes over the freed lock" : "the copy ends, saying why");
        if (!holderEnds) ::close(held);
    }
}

// A holder whose event loop is busy (a loaded login) answers late: the copy waits for it.
TEST(SingleInstance, ACopyWaitsForABusyHolderAndHandsOver) {
    test::TemporaryFolder folder;
    auto first = SingleInstance::enforce(plain, bundle, folder.path());
    ASSERT_TRUE(first && first->isPrimary());
    QSignalSpy activated(first.get(), &SingleInstance::activated);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto second =
            SingleInstance::enforce({"vantel", "late"}, bundle, folder.path(), std::chrono::seconds(20));
        ::_exit(second == nullptr ? 0 : 3);
    }
    ::sleep(3);  // no event loop here: the holder answers nothing meanwhile
    const int status = handedOver(child, activated, 15000);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the copy handed over and ended";
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated.at(0).at(0).toStringList(), QStringList({"vantel", "late"}));
}

TEST(SingleInstance, CommandLineModesRunBesideTheRunningCopy) {
    test::TemporaryFolder folder;
    auto first = SingleInstance::enforce(plain, bundle, folder.path());
    auto probe = SingleInstance::enforce({"vantel", "--probe-once"}, bundle, folder.path());
    ASSERT_NE(probe, nullptr);
    EXPECT_FALSE(probe->isPrimary());
}

TEST(SingleInstance, ACopyThatEndedLeavesTheWayFree) {
    test::TemporaryFolder folder;
    {
        auto first = SingleInstance::enforce(plain, bundle, folder.path());
    }
    auto next = SingleInstance::enforce(plain, bundle, folder.path());
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->isPrimary());
}

// A folder that cannot hold the lock and the socket allows no check: the copy runs.
TEST(SingleInstance, AnUnusableFolderLetsTheCopyRunUnchecked) {
    test::TemporaryFolder folder;
    QFile blocker(folder.file("taken"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    for (const QString& unusable : {folder.file("taken"), folder.file("taken/below")}) {
        auto instance = SingleInstance::enforce(plain, bundle, unusable);
        ASSERT_NE(instance, nullptr) << unusable.toStdString();
        EXPECT_FALSE(instance->isPrimary());
    }
}
