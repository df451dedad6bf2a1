/*
 * Checks the path from a registered hot key to the window action it triggers, with a registrar
 * that accepts each key and lets the test press by ID. The extension factory hands the registrar
 * to the environment and leaves the test a raw pointer, which is good only while the environment
 * lives. Window actions are replaced before launch, so presses can be read back from a list of
 * names. A second test shows that a demo never asks for a registrar.
 */
#include "App/Environment/AppEnvironment.h"
#include "Doubles/InMemoryDefaults.h"
#include "Doubles/InMemoryKeychain.h"
#include "EnvironmentEnding.h"
#include "TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace vantel {
namespace {

// Registers everything; the test presses by id.
class PressableRegistrar final : public HotKeyRegistering {
public:
    bool registerHotKey(std::uint32_t id, std::uint32_t keyCode, std::uint32_t) override {
        (*registered)[id] = keyCode;
        return true;
    }
    void unregisterAll() override { registered->clear(); }
    // Maps each ID to its key code. Registering an ID again overwrites its entry, and
    // unregisterAll empties the map, so it shows the current keys rather than a history.
    std::shared_ptr<std::map<std::uint32_t, std::uint32_t>> registered =
        std::make_shared<std::map<std::uint32_t, std::uint32_t>>();
};

// The launch starts the hot keys over the stored letters; each press reaches the window
// action of its command, and a changed letter is registered on the next turn.
TEST(EnvironmentHotKeys, PressesReachTheWindowsAndFollowTheLetters) {
    test::TemporaryFolder folder;
    AppEnvironment::LiveSetup setup;
    setup.databasePath = folder.file("Notes/vantel.sqlite");
    setup.defaults = std::make_shared<InMemoryDefaults>();
    setup.outlookKeychain = std::make_shared<InMemoryKeychain>();
    setup.teamsKeychain = std::make_shared<InMemoryKeychain>();
    setup.bridgePort = 0;
    setup.environment = {};
    PressableRegistrar* registrar = nullptr;
    setup.extensions.hotKeyRegistrar = [&registrar]() -> std::unique_ptr<HotKeyRegistering> {
        auto made = std::make_unique<PressableRegistrar>();
        registrar = made.get();
        return made;
    };
    auto environment = AppEnvironment::live(std::move(setup));
    QStringList shown;
    environment->windows.show = [&shown](const QString& id) { shown << id; };
    environment->windows.showSearch = [&shown] { shown << QStringLiteral("search"); };
    environment->windows.showBackup = [&shown] { shown << QStringLiteral("backup"); };
    environment->windows.showQuickNote = [&shown] { shown << QStringLiteral("quick note"); };
    environment->launch(false);
    ASSERT_TRUE(environment->hotKeys());
    ASSERT_TRUE(registrar);
    EXPECT_EQ(registrar->registered->size(), 5u);
    shown.clear();  // the launch itself may open a window
    // The IDs follow the order of the expected list: 1 is home and 5 is quick note. Home and main
    // arrive through the general show action by window ID; the other three have actions of their
    // own.
    for (std::uint32_t id = 1; id <= 5; ++id) registrar->onPress(id);
    EXPECT_EQ(shown, (QStringList{"home", "search", "main", "backup", "quick note"}));

    ShortcutLetters letters;
    letters.home = QStringLiteral("K");
    // The new letter is not registered inside this call, so the event loop has to turn once before
    // the map is read. ID 1 belongs to home, the one letter changed here.
    environment->preferences().setShortcuts(letters);
    QCoreApplication::processEvents();
    EXPECT_EQ(registrar->registered->at(1), 45u);
}

TEST(EnvironmentHotKeys, DemoModeHasNone) {
    test::TemporaryFolder folder;
    AppEnvironment::DemoSetup setup;
    setup.defaults = std::make_shared<InMemoryDefaults>();
    setup.databasePath = folder.file("demo/vantel.sqlite");
    bool asked = false;
    // The flag catches a registrar that was created and then thrown away, which the missing
    // hotKeys() alone would not reveal.
    setup.extensions.hotKeyRegistrar = [&asked]() -> std::unique_ptr<HotKeyRegistering> {
        asked = true;
        return std::make_unique<UnavailableHotKeyRegistrar>();
    };
    auto environment = AppEnvironment::demo(std::move(setup));
    environment->launch(true);
    EXPECT_FALSE(environment->hotKeys());
    EXPECT_FALSE(asked);
    // The launch leaves loads waiting on the stores, so the environment is ended here and their
    // answers are delivered before the test returns.
    test::endEnvironment(environment);
}

}  // namespace
}  // namespace vantel
