// Background work nobody is waiting on (an automatic backup): its own thread, at a lower
// scheduling priority, so the window's thread and the launch come first whenever the cores
// are busy, and the global pool's threads keep their priority.
#pragma once

class QThreadPool;

namespace vantel {

// The nice value the pool's thread runs at.
inline constexpr int utilityNiceness = 10;
// The pool's name, which its thread carries.
inline constexpr char utilityPoolName[] = "utility";

// One thread, started on first use; every task runs with its thread lowered first.
QThreadPool& utilityPool();

// Lowers the calling thread to utilityNiceness (once; never raises it again). Called at the
// start of each utility task.
void lowerThisThreadToUtility();

}  // namespace vantel
