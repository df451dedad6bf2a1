/*
 * Checks how shortcut letters become key registrations and how a press finds its command, using a
 * registrar that records requests instead of taking keys from the desktop. Letters go through
 * apply() to the registrar, and accepted ones enter the id map. A press comes back through
 * onPress, is looked up in that map and appends its command to the fixture's list.
 */
#include "App/Automation/HotKeys/GlobalHotKeys.h"
#include "Appearance/PreferencesStore.h"
#include "Doubles/InMemoryDefaults.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace vantel::test {
namespace {

using C = VantelCommand;

struct Registration {
    std::uint32_t id, keyCode, modifiers;
    bool operator==(const Registration&) const = default;
};

class RecordingRegistrar final : public HotKeyRegistering {
public:
    bool registerHotKey(std::uint32_t id, std::uint32_t keyCode, std::uint32_t modifiers) override {
        // Logged before the answer, so refused keys appear in the log too.
        log->push_back({id, keyCode, modifiers});
        return !refused->contains(keyCode);
    }
    void unregisterAll() override { ++*unregistered; }

    std::shared_ptr<std::vector<Registration>> log = std::make_shared<std::vector<Registration>>();
    std::shared_ptr<QList<std::uint32_t>> refused = std::make_shared<QList<std::uint32_t>>();
    std::shared_ptr<int> unregistered = std::make_shared<int>(0);
};

struct HotKeysFixture {
    HotKeysFixture() {
        // Ownership moves into hotKeys; the raw pointer stays usable for as long as hotKeys holds
        // the registrar.
        auto owned = std::make_unique<RecordingRegistrar>();
        registrar = owned.get();
        GlobalHotKeys::Actions actions;
        for (C command : VantelCommands::allCases)
            actions[command] = [this, command] { ran.push_back(command); };
        hotKeys = std::make_unique<GlobalHotKeys>(std::move(owned), std::move(actions));
    }
    RecordingRegistrar* registrar;
    std::vector<C> ran;
    std::unique_ptr<GlobalHotKeys> hotKeys;
};

TEST(GlobalHotKeys, LetterCodesOfTheUSLayout) {
    const std::pair<char, std::uint32_t> rows[] = {{'A', 38}, {'H', 43}, {'S', 39}, {'N', 57},
                                                   {'B', 56}, {'Q', 24}, {'M', 58}, {'K', 45}};
    for (const auto& [letter, code] : rows) {
        EXPECT_EQ(GlobalHotKeys::codes().value(QChar(letter)), code) << letter;
        EXPECT_EQ(GlobalHotKeys::letter(code), QChar(letter));
    }
    EXPECT_EQ(GlobalHotKeys::codes().size(), 26);
    EXPECT_EQ(GlobalHotKeys::letter(10), std::nullopt);  // the 1 key
}

TEST(GlobalHotKeys, RegistersFiveAndReportsRefusals) {
    HotKeysFixture f;
    ShortcutLetters letters;
    // A digit has no key code here, so backup fails without reaching the registrar. Its id is left
    // out of the log and not reused: capture keeps 5.
    letters.backup = QStringLiteral("7");
    *f.registrar->refused = {45};  // K is held by another program
    letters.search = QStringLiteral("k");
    f.hotKeys->apply(letters);
    // No registration for the letter that has no key; code is never registered.
    EXPECT_EQ(*f.registrar->log,
              (std::vector<Registration>{{1, 43, 0x0C}, {2, 45, 0x0C}, {3, 57, 0x0C}, {5, 38, 0x0C}}));
    EXPECT_EQ(f.hotKeys->failed(), (std::vector<C>{C::search, C::backup}));
    EXPECT_EQ(f.hotKeys->ids(), (std::map<std::uint32_t, C>{{1, C::home}, {3, C::note}, {5, C::capture}}));

    f.registrar->onPress(3);
    f.registrar->onPress(2);   // refused: not in ids
    f.registrar->onPress(99);  // unknown
    EXPECT_EQ(f.ran, std::vector<C>{C::note});
}

TEST(GlobalHotKeys, SuspendKeepsFailuresAndResumeAppliesTheStoredLetters) {
    HotKeysFixture f;
    *f.registrar->refused = {38};
    f.hotKeys->apply({});
    f.hotKeys->suspend();
    EXPECT_TRUE(f.hotKeys->isSuspended());
    EXPECT_TRUE(f.hotKeys->ids().empty());
    // Suspending empties the id map, but the refusal from apply() is still reported.
    EXPECT_EQ(f.hotKeys->failed(), std::vector<C>{C::capture});
    f.registrar->onPress(1);
    EXPECT_TRUE(f.ran.empty());

    // The log's size is also the index of the next entry, so at(before) is the first registration
    // after resume().
    const std::size_t before = f.registrar->log->size();
    ShortcutLetters changed;
    changed.home = QStringLiteral("K");
    f.hotKeys->apply(changed);  // while suspended: nothing at all
    EXPECT_EQ(f.registrar->log->size(), before);
    f.hotKeys->resume(changed);
    EXPECT_FALSE(f.hotKeys->isSuspended());
    EXPECT_EQ(f.registrar->log->at(before), (Registration{1, 45, 0x0C}));
}

TEST(GlobalHotKeys, FollowsTheStoredLetters) {
    InMemoryDefaults defaults;
    PreferencesStore preferences(defaults);
    HotKeysFixture f;
    f.hotKeys->follow(preferences);
    EXPECT_EQ(f.registrar->log->size(), 5u);
    ShortcutLetters letters;
    letters.note = QStringLiteral("K");
    preferences.setShortcuts(letters);
    // Lets the store's change notice be delivered.
    QCoreApplication::processEvents();
    ASSERT_EQ(f.registrar->log->size(), 10u);
    // The first five entries come from follow(). The second set starts at index 5 with home, so
    // note, the third, is at 7.
    EXPECT_EQ(f.registrar->log->at(7), (Registration{3, 45, 0x0C}));
    EXPECT_GE(*f.registrar->unregistered, 2);
}

}  // namespace
}  // namespace vantel::test
