// The one main() of every test program: a Qt application object exists for the whole
// run, so tests may use event loops, timers and (in GUI programs) widgets.
#include "QtThreadsAtExit.h"
#include "Support/CryptoLibrary.h"

#include <gtest/gtest.h>
#include <QThreadPool>

#include <cstdlib>
#include <fstream>
#include <string>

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

int main(int argc, char** argv) {
    // Registered before anything starts Qt's D-Bus thread, so it runs after the manager that
    // joins that thread is destroyed, and before the leak check registered earlier still.
    std::atexit(vantel::test::waitForQtThreadsToEnd);
    vantel::keepCryptoLibraryUntilExit();
    loadEnvironmentFile(argv[0]);
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    const int status = RUN_ALL_TESTS();
    QThreadPool::globalInstance()->waitForDone();
    return status;
}
