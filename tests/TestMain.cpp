// The one main() of every test program: a Qt application object exists for the whole
// run, so tests may use event loops, timers and (in GUI programs) widgets.
#include <gtest/gtest.h>

#ifdef VANTEL_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
