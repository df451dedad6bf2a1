/*
 * Checks how the name of a demo screen turns into calls on the home window, an opened window or a
 * stored settings page. DemoScreens::open gets the windows, defaults and home in one bundle, and
 * the tests compare what reaches each of them. openWhenReady does the same work once a future has
 * finished, and requested picks the name out of the command line.
 */
#include "App/Demo/DemoScreens.h"
#include "App/Windows/AppWindows.h"
#include "Doubles/InMemoryDefaults.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace vantel {
namespace {

// Writes each change down as one line of text in the order it arrives, so a test can compare the
// whole sequence. Reading a section or flag leaves no line.
class RecordingHome final : public DemoHome {
public:
    QString section() const override { return section_; }
    void setSection(const QString& section) override {
        section_ = section;
        calls << "section " + section;
    }
    bool flag(Flag flag) const override { return flags_.contains(int(flag)); }
    void setFlag(Flag flag) override {
        flags_.insert(int(flag));
        calls << "flag " + QString::number(int(flag));
    }
    QCoro::Task<void> showCompany(const QString& name) override {
        // Nothing is awaited, so the body runs to its end within the call and the line is there as
        // soon as open() returns.
        calls << "company " + name;
        co_return;
    }
    QCoro::Task<void> selectFirstTrackerItem() override {
        calls << "first item";
        co_return;
    }
    QString section_ = "today";
    QSet<int> flags_;
    QStringList calls;
};

TEST(DemoScreens, EachNameOpensItsScreen) {
    struct Row {
        QString name;
        QStringList homeCalls;
        QStringList opened;
    };
    // Flags are compared by number, so "flag 0" and "flag 2" depend on the order of the
    // enumerators in DemoHome::Flag. Names are matched with their case: "Today" opens nothing,
    // just like an empty name or an unknown settings page.
    const std::vector<Row> rows{
        {"today", {}, {"home"}},
        {"companies", {"section threads"}, {"home"}},
        {"tracker-item", {"section tracker", "first item"}, {"home"}},
        {"company", {"company Northwind Labs"}, {"home"}},
        {"palette", {"flag 0"}, {"home"}},
        {"edit-sidebar", {"flag 2"}, {"home"}},
        {"setup", {}, {"setup"}},
        {"diagnostics", {}, {"diagnostics"}},
        {"settings-appearance", {}, {"settings"}},
        {"settings-teams", {}, {"settings"}},
        {"settings-bogus", {}, {}},
        {"Today", {}, {}},
        {"", {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        InMemoryDefaults defaults;
        AppWindows windows(defaults, {});
        QStringList opened;
        windows.setOpener([&](const QString& id, bool) { opened << id; });
        windows.setOpenSettings([&] { opened << "settings"; });
        RecordingHome home;
        DemoScreens::open(row.name, {&windows, &defaults, &home, {}});
        EXPECT_EQ(home.calls, row.homeCalls);
        EXPECT_EQ(opened, row.opened);
    }
}

TEST(DemoScreens, SettingsPagesAreStoredInTheDemoSuite) {
    InMemoryDefaults defaults;
    AppWindows windows(defaults, {});
    // A null home is accepted for settings pages, which need nothing from it.
    DemoScreens::open("settings-writing", {&windows, &defaults, nullptr, {}});
    EXPECT_EQ(defaults.string(DemoScreens::settingsTabKey), QString("writing"));
    EXPECT_EQ(defaults.storedBoolean(DemoScreens::settingsSnippetsKey), false);
    DemoScreens::open("settings-data", {&windows, &defaults, nullptr, {}});
    EXPECT_EQ(defaults.string(DemoScreens::settingsTabKey), QString("data"));
}

TEST(DemoScreens, WaitsForTheDataAndOpensNothingWithoutAnOpener) {
    InMemoryDefaults defaults;
    AppWindows windows(defaults, {});
    RecordingHome home;
    QPromise<void> ready;
    // The future counts as unfinished until finish() is called, which keeps the screen waiting.
    ready.start();
    DemoScreens::openWhenReady(ready.future(), "waiting", {&windows, &defaults, &home, {}});
    QCoreApplication::processEvents();
    EXPECT_TRUE(home.calls.isEmpty());
    ready.finish();
    // The continuation arrives through the event loop; the limit of 20 turns lets the test fail
    // instead of hanging.
    for (int i = 0; i < 20 && home.calls.isEmpty(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(home.calls, QStringList{"section waiting"});
    EXPECT_TRUE(windows.pending().isEmpty()) << "demo screens do not queue windows";

    EXPECT_EQ(DemoScreens::requested({"vantel", "-VantelDemoData", "1", "-VantelDemoScreen", "tracker"}),
              QString("tracker"));
    // The switch stands last with no value after it, so no screen is requested.
    EXPECT_EQ(DemoScreens::requested({"vantel", "-VantelDemoScreen"}), std::nullopt);
}

}  // namespace
}  // namespace vantel
