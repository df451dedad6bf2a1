/*
 * Checks timers driven by hand: actions run during advance, in the order they fall due, and the
 * ticket that after returns keeps its action alive.
 */
#include "Doubles/ManualTimers.h"
#include "Support/Timers.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace vantel;
using namespace std::chrono_literals;

TEST(ManualTimers, FiresDueActionsInTimeOrderIncludingOnesStartedMeanwhile) {
    ManualTimers timers;
    QStringList fired;
    TimerTicket late = timers.after(300ms, [&] { fired << "late"; });
    TimerTicket chained;
    TimerTicket early = timers.after(100ms, [&] {
        fired << "early";
        // Started at 100ms, so due at 200ms, still within the advance to 250ms.
        chained = timers.after(100ms, [&] { fired << "chained"; });
    });
    // Due at the same moment as "late"; ties fire in the order they were started.
    TimerTicket tie = timers.after(300ms, [&] { fired << "tie"; });
    timers.advance(250ms);
    EXPECT_EQ(fired, (QStringList{"early", "chained"}));
    timers.advance(50ms);
    EXPECT_EQ(fired, (QStringList{"early", "chained", "late", "tie"}));
    EXPECT_EQ(timers.elapsed(), 300ms);
}

TEST(ManualTimers, CancelledOrDroppedTicketsNeverFire) {
    ManualTimers timers;
    int runs = 0;
    TimerTicket kept = timers.after(10ms, [&] { ++runs; });
    kept.cancel();
    {
        // The ticket's destructor cancels the action when the scope ends.
        TimerTicket dropped = timers.after(10ms, [&] { ++runs; });
    }
    EXPECT_EQ(timers.pendingCount(), 0);
    timers.advance(1s);
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(kept.isPending());
}
