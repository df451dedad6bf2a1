/*
 * Checks that the demo suite begins empty and keeps its writes out of the user's own settings, and
 * how a value is picked out of launch arguments. The suite test works on settings files under a
 * temporary config folder, so the environment must point there before a path is asked for.
 */
#include "App/Shell/DemoData.h"
#include "Platform/SystemDefaults.h"
#include "TestSupport.h"

#include <QFileInfo>

#include <utility>

#include <gtest/gtest.h>

using namespace vantel;

TEST(DemoData, TheDemoSuiteStartsEmptyAndIsSeparateFromTheUsersSettings) {
    // The suite is made once a process: a repeat of the tests in the same process has it.
    static bool ran = false;
    // exchange returns the old value: false on the first run, which goes on, and true on a repeat.
    if (std::exchange(ran, true)) GTEST_SKIP() << "the demo suite of this process is made already";
    test::TemporaryFolder config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    const QString suite = SystemDefaults::suitePath(DemoData::suiteName());
    EXPECT_EQ(QFileInfo(suite).fileName(), "app.vantel.Vantel.demo.json");
    {
        // Leaves a value behind as an earlier run would; the block ends this object before the
        // demo suite is opened.
        SystemDefaults earlierRun(suite);
        earlierRun.set("tobrenz.pref.setup.version", 1);
    }
    SystemDefaults user(SystemDefaults::standardPath());
    user.set("tobrenz.pref.app.presence", "dock");

    std::shared_ptr<Defaults> demo = DemoData::defaults();
    EXPECT_FALSE(demo->object("tobrenz.pref.setup.version").isValid());
    EXPECT_FALSE(QFileInfo::exists(suite));
    EXPECT_EQ(DemoData::defaults(), demo);  // one suite for the whole run
    demo->set("tobrenz.pref.app.presence", "both");
    EXPECT_EQ(SystemDefaults(SystemDefaults::standardPath()).string("tobrenz.pref.app.presence"), "dock");
    qunsetenv("XDG_CONFIG_HOME");
}

TEST(DemoData, LaunchArgumentsAreReadAsKeyAndValue) {
    const QStringList arguments{"vantel", "-VantelDemoData", "YES", "-VantelDemoScreen", "home"};
    EXPECT_EQ(DemoData::argumentIn(arguments, "VantelDemoScreen"), "home");
    EXPECT_EQ(DemoData::argumentIn(arguments, "VantelDemoData"), "YES");
    EXPECT_EQ(DemoData::argumentIn(arguments, "Missing"), std::nullopt);
    // The name is the last argument, so no value follows it.
    EXPECT_EQ(DemoData::argumentIn({"vantel", "-VantelDemoScreen"}, "VantelDemoScreen"), std::nullopt);
}
