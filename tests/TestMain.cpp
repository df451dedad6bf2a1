// The one main() of every test program: a Qt application object exists for the whole
// run, so tests may use event loops, timers and (in GUI programs) widgets.
#include <gtest/gtest.h>

#include <QEvent>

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

// A coroutine that awaited a worker thread's answer resumes on the main thread. When a test
// ends while an answer is still on its way (the object it served is gone; the worker ended
// after running every call), the running app's event loop would still deliver it and let
// the coroutine end; this does the same before the next test, or the end of the program,
// so the frame is neither leaked nor resumed inside a later test.
class LateAnswers final : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};

int main(int argc, char** argv) {
    loadEnvironmentFile(argv[0]);
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new LateAnswers);
    return RUN_ALL_TESTS();
}
