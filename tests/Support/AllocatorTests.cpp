#include "Support/Allocator.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>

#include <functional>
#include <memory>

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

// A trim after large work gives the heap back alone; the idle trim, armed with the launch,
// first empties the caches of the owners still alive.
TEST(HeapTrim, IdleTrimsEmptyTheCachesOfLiveOwnersAndWorkTrimsDoNot) {
    QObject kept;
    auto gone = std::make_unique<QObject>();
    int keptReleases = 0, goneReleases = 0;
    HeapTrim::releaseWhenIdle(&kept, [&] { ++keptReleases; });
    HeapTrim::releaseWhenIdle(gone.get(), [&] { ++goneReleases; });
    gone.reset();
    const int before = HeapTrim::trims();

    HeapTrim::afterLargeWork(10ms);
    ASSERT_TRUE(spinUntil([&] { return HeapTrim::trims() == before + 1; }));
    EXPECT_EQ(keptReleases, 0);

    HeapTrim::whenIdle(20ms);
    ASSERT_TRUE(spinUntil([&] { return HeapTrim::trims() == before + 2; }));
    EXPECT_EQ(keptReleases, 1);
    EXPECT_EQ(goneReleases, 0);

    // Large work counts as activity: an idle trim follows it too.
    HeapTrim::afterLargeWork(10ms);
    ASSERT_TRUE(spinUntil([&] { return keptReleases == 2; }));
    EXPECT_EQ(HeapTrim::trims(), before + 4);
}
