#include <gtest/gtest.h>

#include <QDir>

#include <cstdlib>
#include <memory>
#include <string>

#include "Support/DatabaseFiles.h"

using namespace vantel;

namespace {

// Closes its file from an exit handler that runs after those of every static made while the
// test ran, as the application's environment closes its stores when Qt ends the process with
// exit() (the display went away). Ends the process with 0 when the file is then forgotten.
struct ClosedAtExit {
    std::unique_ptr<DatabaseFiles::Open> file;
    QString path;
    ~ClosedAtExit() {
        if (!file) return;
        file.reset();
        std::_Exit(DatabaseFiles::areOpen(path) ? 3 : 0);
    }
} closedAtExit;

TEST(DatabaseFilesDeathTest, AFileClosedOnTheWayOutOfTheProcessIsForgotten) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Memory freed in the child is overwritten, so a register gone before its last user fails.
    const char* options = std::getenv("ASAN_OPTIONS");
    const std::string filled =
        std::string(options ? options : "") + ":max_free_fill_size=4096:free_fill_byte=190";
    ::setenv("ASAN_OPTIONS", filled.c_str(), 1);
    EXPECT_EXIT(
        {
            closedAtExit.path = QDir::temp().filePath(QStringLiteral("closed-at-exit.sqlite"));
            closedAtExit.file = std::make_unique<DatabaseFiles::Open>(closedAtExit.path);
            std::exit(DatabaseFiles::areOpen(closedAtExit.path) ? 0 : 4);
        },
        testing::ExitedWithCode(0), "");
    if (options)
        ::setenv("ASAN_OPTIONS", options, 1);
    else
        ::unsetenv("ASAN_OPTIONS");
}

}  // namespace
