#include "QtThreadsAtExit.h"
#include "Support/Allocator.h"
#include "Support/UtilityPool.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QThreadPool>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

using namespace vantel;
using namespace std::chrono_literals;

namespace {

bool spinUntil(const std::function<bool()>& condition) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition() && elapsed.elapsed() < 60000)  // the condition ends it; a loaded machine is slow
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

}  // namespace

// A trim after large work gives the heap back with the memory cheap to take again (the
// releases after large work); the idle trim, armed with the launch, first empties the caches
// of the owners still alive.
TEST(HeapTrim, IdleTrimsEmptyTheCachesOfLiveOwnersAndWorkTrimsOnlyWhatIsCheapToTakeAgain) {
    QObject kept;
    auto gone = std::make_unique<QObject>();
    int keptReleases = 0, goneReleases = 0, afterWork = 0, goneAfterWork = 0;
    HeapTrim::releaseWhenIdle(&kept, [&] { ++keptReleases; });
    HeapTrim::releaseWhenIdle(gone.get(), [&] { ++goneReleases; });
    HeapTrim::releaseAfterLargeWork(&kept, [&] { ++afterWork; });
    HeapTrim::releaseAfterLargeWork(gone.get(), [&] { ++goneAfterWork; });
    gone.reset();
    const int before = HeapTrim::trims();

    HeapTrim::afterLargeWork(10ms);
    ASSERT_TRUE(spinUntil([&] { return HeapTrim::trims() == before + 1; }));
    EXPECT_EQ(keptReleases, 0);
    EXPECT_EQ(afterWork, 1);

    HeapTrim::whenIdle(20ms);
    ASSERT_TRUE(spinUntil([&] { return HeapTrim::trims() == before + 2; }));
    EXPECT_EQ(keptReleases, 1);
    EXPECT_EQ(afterWork, 1);
    EXPECT_EQ(goneReleases + goneAfterWork, 0);

    // Large work counts as activity: an idle trim follows it too.
    HeapTrim::afterLargeWork(10ms);
    ASSERT_TRUE(spinUntil([&] { return keptReleases == 2; }));
    EXPECT_EQ(HeapTrim::trims(), before + 4);
    EXPECT_EQ(afterWork, 2);
}

// The blocks kept for the next trim are still held when the program ends: a leak checker
// run at exit, after static destructors, must find them reachable.
TEST(HeapTrim, BlocksKeptForTheNextTrimAreHeldUntilTheProgramEnds) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        keepFreedMemoryForReuse();
        std::thread([] { HeapTrim::afterLargeWork(1h); }).join();
        HeapTrim::afterLargeWork(1h);
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// The utility pool, destroyed at exit, joins its thread before the thread has freed its own
// data: the test programs' exit waits for a thread by its name, so the name the pool's
// thread really carries must be one it waits for, or the leak check may catch that data.
TEST(QtThreadsAtExit, TheExitWaitsForTheUtilityPoolsThread) {
    std::string name;
    utilityPool().start([&] {
        std::ifstream comm("/proc/thread-self/comm");
        std::getline(comm, name);
    });
    ASSERT_TRUE(utilityPool().waitForDone(60000));
    EXPECT_FALSE(name.empty());
    EXPECT_TRUE(test::endsAfterQtCountsItDone(name)) << name;
}
