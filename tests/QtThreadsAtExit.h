// Shared by every test program's main() and the programs tests start from the test build.
#pragma once

#include "Support/UtilityPool.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

namespace vantel::test {

// Qt counts a thread done before the thread has run its thread-local clean-up, which frees
// the thread's own data: a pool thread once QThreadPool has seen it finish (the global pool's,
// and the utility pool's, destroyed at exit, whose thread carries the pool's name), and the
// D-Bus connections' thread once its global manager, destroyed at exit, has joined it. A leak
// check at exit that caught one on its way out would report that data.
inline bool endsAfterQtCountsItDone(const std::string& threadName) {
    return threadName == "Thread (pooled)" || threadName == "QDBusConnection" ||
           threadName == "QDaemonThread" || threadName == utilityPoolName;
}

// Waits (at most two seconds) until no such thread is left.
inline void waitForQtThreadsToEnd() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        bool ending = false;
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            if (std::getline(comm, name) && endsAfterQtCountsItDone(name)) {
                ending = true;
                break;
            }
        }
        if (!ending || std::chrono::steady_clock::now() > deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace vantel::test
