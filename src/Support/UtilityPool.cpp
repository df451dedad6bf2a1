#include "Support/UtilityPool.h"

#include <QThreadPool>

#include <sys/resource.h>
#include <unistd.h>

namespace vantel {

QThreadPool& utilityPool() {
    static QThreadPool pool;
    static const bool made = [] {
        pool.setMaxThreadCount(1);
        pool.setObjectName(QLatin1String(utilityPoolName));
        return true;
    }();
    (void)made;
    return pool;
}

void lowerThisThreadToUtility() {
    // Linux keeps a nice value per thread; the thread id names this one alone.
    thread_local bool lowered = false;
    if (lowered) return;
    const int current = ::getpriority(PRIO_PROCESS, ::gettid());
    if (current < utilityNiceness) ::setpriority(PRIO_PROCESS, ::gettid(), utilityNiceness);
    lowered = true;
}

}  // namespace vantel
