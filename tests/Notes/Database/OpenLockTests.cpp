/*
 * Checks how OpenLock::acquire takes, waits for and gives up the lock file beside a database.
 * CountingSystem sits between acquire and the real lock, clock and sleep calls, so a test can
 * count attempts and run a time-out on virtual time. OtherHolder supplies the contention by
 * locking the same file through a descriptor of its own. The outcomes told apart are a held lock,
 * an OpenLockError when time runs out, and a null pointer when the lock file can't be created.
 */
#include "Notes/Database/OpenLock.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <thread>

using namespace vantel;
using namespace std::chrono_literals;

namespace {

// Passes through to the real calls, counting them; can inject EINTR.
class CountingSystem : public OpenLockSystem {
public:
    // An injected interruption counts as an attempt too: with interruptions = 2 the third call is
    // the first to reach the real lock, so attempts ends at 3.
    int lock(int fd, int operation) override {
        ++attempts;
        if (interruptions > 0) {
            --interruptions;
            errno = EINTR;
            return -1;
        }
        return OpenLockSystem::lock(fd, operation);
    }
    std::chrono::steady_clock::time_point now() override {
        ++clockReads;
        return virtualClock ? virtualNow : OpenLockSystem::now();
    }
    // On the virtual clock nothing really sleeps; time moves by exactly the amount asked for.
    void sleepMicroseconds(long long microseconds) override {
        ++sleeps;
        longestSleep = std::max(longestSleep, microseconds);
        if (virtualClock)
            virtualNow += std::chrono::microseconds(microseconds);
        else
            OpenLockSystem::sleepMicroseconds(microseconds);
    }
    int attempts = 0, clockReads = 0, sleeps = 0, interruptions = 0;
    long long longestSleep = 0;
    // Sleeps advance a clock of our own, so a busy machine's late wake-ups change no count.
    bool virtualClock = false;
    std::chrono::steady_clock::time_point virtualNow{};
};

// Another open file description of the lock file, holding the lock.
class OtherHolder {
public:
    explicit OtherHolder(const QString& databasePath) {
        // flock belongs to the open file description, so a second open of the same file contends
        // even inside one process. LOCK_NB makes a lock already held fail the expectation instead
        // of hanging the test.
        fd = ::open(QFile::encodeName(OpenLock::lockPath(databasePath)).constData(),
                    O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    }
    ~OtherHolder() { release(); }
    void release() {
        if (fd >= 0) ::close(fd);
        // Closing drops the lock, and the -1 keeps the destructor from closing the same number a
        // second time after an explicit release.
        fd = -1;
    }
    int fd = -1;
};

class OpenLockTest : public ::testing::Test {
protected:
    test::TemporaryFolder folder;
    // Must stay below folder, which its initializer uses.
    QString database = folder.file("vantel.sqlite");
};

}  // namespace

TEST_F(OpenLockTest, UncontendedLockIsTakenAtOnceWithoutSleeping) {
    CountingSystem system;
    auto lock = OpenLock::acquire(database, 2s, system);
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(system.attempts, 1);
    EXPECT_EQ(system.sleeps, 0);

    const QString lockPath = database + ".lock";
    struct stat info{};
    ASSERT_EQ(::stat(QFile::encodeName(lockPath).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600);
    EXPECT_EQ(info.st_size, 0);
    // Close-on-exec keeps a started program from inheriting the descriptor and, with it, the lock.
    EXPECT_TRUE(::fcntl(lock->fd(), F_GETFD) & FD_CLOEXEC);
}

TEST_F(OpenLockTest, ZeroTimeOutFailsAfterExactlyOneAttempt) {
    OtherHolder other(database);
    CountingSystem system;
    EXPECT_THROW(OpenLock::acquire(database, 0ms, system), OpenLockError);
    EXPECT_EQ(system.attempts, 1);
    EXPECT_EQ(system.sleeps, 0);
}

TEST_F(OpenLockTest, ContendedLockRetriesEvery20msThenTimesOut) {
    OtherHolder other(database);
    CountingSystem system;
    system.virtualClock = true;
    const auto start = system.virtualNow;
    try {
        OpenLock::acquire(database, 150ms, system);
        FAIL() << "expected timedOut";
    } catch (const OpenLockError& error) {
        EXPECT_EQ(error.which(), OpenLockError::Case::timedOut);
    }
    // Tries at 0, 20, ..., 140 and 150 ms, then gives up.
    EXPECT_EQ(system.virtualNow - start, 150ms);
    // Eight tries from 0 to 140 ms and one at 150 make 9; the last sleep is cut to the 10 ms that
    // remain.
    EXPECT_EQ(system.attempts, 9);
    EXPECT_EQ(system.longestSleep, 20'000);
    EXPECT_EQ(system.attempts, system.sleeps + 1);
}

TEST_F(OpenLockTest, LockIsTakenOnceTheOtherHolderLetsGo) {
    OtherHolder other(database);
    std::thread releaser([&] {
        std::this_thread::sleep_for(60ms);
        other.release();
    });
    auto lock = OpenLock::acquire(database, 5s);
    // The thread uses other by reference, so it has to end before other is destroyed.
    releaser.join();
    EXPECT_NE(lock, nullptr);
}

TEST_F(OpenLockTest, DroppingTheLockReleasesItAndKeepsTheFile) {
    auto first = OpenLock::acquire(database, 0ms);
    ASSERT_NE(first, nullptr);
    EXPECT_THROW(OpenLock::acquire(database, 0ms), OpenLockError);
    first.reset();
    EXPECT_TRUE(QFileInfo::exists(database + ".lock"));
    EXPECT_NE(OpenLock::acquire(database, 0ms), nullptr);
}

TEST_F(OpenLockTest, InterruptedAttemptIsRetriedAtOnce) {
    CountingSystem system;
    system.interruptions = 2;
    auto lock = OpenLock::acquire(database, 2s, system);
    EXPECT_NE(lock, nullptr);
    EXPECT_EQ(system.attempts, 3);
    EXPECT_EQ(system.sleeps, 0);
    EXPECT_EQ(system.clockReads, 1);  // only the deadline
}

TEST_F(OpenLockTest, LockFileThatCannotBeCreatedGivesNoLock) {
    QFile file(folder.file("plain"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A regular file stands where the folder should be, so the lock file can't be created; the
    // answer is null, not the time-out error.
    EXPECT_EQ(OpenLock::acquire(folder.file("plain/vantel.sqlite"), 1s), nullptr);
}
