/*
 * Checks which launch arguments turn demo mode on, and that a demo database gets a folder of its
 * own that only its owner can enter.
 */
#include "App/Shell/DemoData.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using namespace vantel;

TEST(DemoData, LaunchArgumentSwitchesDemoMode) {
    struct Case {
        QStringList arguments;
        bool on;
    };
    // The name takes exactly one dash and needs a value after it; YES, true and 1 switch the mode
    // on, while 2 does not count as true.
    const Case cases[] = {
        {{"vantel", "-VantelDemoData", "YES"}, true},
        {{"vantel", "-VantelDemoData", "true"}, true},
        {{"vantel", "-VantelDemoData", "1"}, true},
        {{"vantel", "-VantelDemoData", "NO"}, false},
        {{"vantel", "-VantelDemoData", "2"}, false},
        {{"vantel", "-VantelDemoData"}, false},
        {{"vantel"}, false},
        {{"vantel", "--VantelDemoData", "YES"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DemoData::isOnForArguments(c.arguments), c.on) << c.arguments.join(' ').toStdString();
}

TEST(DemoData, EveryDemoDatabaseHasAFreshPrivateFolder) {
    test::TemporaryFolder runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    const QString first = DemoData::databaseURL();
    const QString second = DemoData::databaseURL();
    EXPECT_NE(first, second);
    // Unlike databaseURL, which gives a new path at a second call, launchDatabase must repeat its
    // answer.
    EXPECT_EQ(DemoData::launchDatabase(), DemoData::launchDatabase());
    const QFileInfo info(first);
    EXPECT_EQ(info.fileName(), "vantel.sqlite");
    EXPECT_TRUE(info.dir().dirName().startsWith("vantel-demo-"));
    struct stat mode{};
    ASSERT_EQ(::stat(QFile::encodeName(info.path()).constData(), &mode), 0);
    // The mask drops the file type bits, leaving the permissions: 0700 gives group and others
    // nothing.
    EXPECT_EQ(mode.st_mode & 0777, 0700);
    qunsetenv("XDG_RUNTIME_DIR");
}
