// The one main() of every test program: a Qt application object exists for the whole
// run, so tests may use event loops, timers and (in GUI programs) widgets.
#include "Support/CryptoLibrary.h"

#include <QThreadPool>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#ifdef VANTEL_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

// Loads "<program>.env" (VAR=value lines) written by the build.
static void loadEnvironmentFile(const char* program) {
    std::ifstream file(std::string(program) + ".env");
    std::string line;
    while (std::getline(file, line)) {
        const auto equals = line.find('=');
        if (equals == std::string::npos || equals == 0) continue;
        const std::string name = line.substr(0, equals);
        if (std::getenv(name.c_str()) == nullptr) ::setenv(name.c_str(), line.substr(equals + 1).c_str(), 1);
    }
}

// Qt counts a thread done before the thread has run its thread-local clean-up, which frees
// the thread's own data: a pool thread once QThreadPool has seen it finish, and the D-Bus
// connections' thread once its global manager, destroyed at exit, has joined it. A leak
// check at exit that caught one on its way out would report that data. Waits (at most two
// seconds) until no such thread is left.
static void waitForQtThreadsToEnd() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        bool ending = false;
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            if (std::getline(comm, name) &&
                (name == "Thread (pooled)" || name == "QDBusConnection" || name == "QDaemonThread")) {
                ending = true;
                break;
            }
        }
        if (!ending || std::chrono::steady_clock::now() > deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int main(int argc, char** argv) {
    // Registered before anything starts Qt's D-Bus thread, so it runs after the manager that
    // joins that thread is destroyed, and before the leak check registered earlier still.
    std::atexit(waitForQtThreadsToEnd);
    vantel::keepCryptoLibraryUntilExit();
    loadEnvironmentFile(argv[0]);
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    const int status = RUN_ALL_TESTS();
    QThreadPool::globalInstance()->waitForDone();
    return status;
}
