/*
 * Drives the shortcuts tab with button clicks and made-up key events and checks what it shows,
 * stores and announces. A click on a caps button starts a recording and suspends the hot keys; an
 * accepted letter, Escape or hiding the tab ends it and resumes them. Fake registrars take the
 * desktop's place, so a test decides which key codes are refused, whether hot keys are available
 * and when a late answer arrives. The hot keys follow the preferences store through the event
 * loop, so some tests process events before they check.
 */
#include "App/Automation/Views/ShortcutsSettingsTab.h"
#include "Appearance/PreferencesStore.h"
#include "Doubles/InMemoryDefaults.h"
#include "Doubles/RecordingAnnouncer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace vantel::test {
namespace {

using C = VantelCommand;

// Grants each key code except those in the given list, and none at all when built as unavailable.
// The codes are the X key codes that press() also sends, so 45 is the key for K.
class CountingRegistrar final : public HotKeyRegistering {
public:
    explicit CountingRegistrar(QList<std::uint32_t> refused, bool available = true)
        : refused_(std::move(refused)), available_(available) {}
    bool registerHotKey(std::uint32_t, std::uint32_t keyCode, std::uint32_t) override {
        return available_ && !refused_.contains(keyCode);
    }
    void unregisterAll() override {}
    bool isAvailable() const override { return available_; }

private:
    QList<std::uint32_t> refused_;
    bool available_;
};

struct TabFixture {
    explicit TabFixture(QList<std::uint32_t> refused = {}, bool available = true) {
        hotKeys = std::make_unique<GlobalHotKeys>(std::make_unique<CountingRegistrar>(refused, available),
                                                  GlobalHotKeys::Actions{});
        hotKeys->follow(preferences);
        tab = std::make_unique<ShortcutsSettingsTab>(preferences, hotKeys.get(), announcer);
        // Qt sends no hide event to a widget that was never shown, so without this the test that
        // hides the tab would have nothing to react to.
        tab->show();
    }
    // A key press as the desktop sends it: the X key code is the scan code.
    void press(quint32 scanCode, Qt::KeyboardModifiers modifiers, Qt::Key key = Qt::Key_K) {
        // The code goes in as the native scan code, while the native virtual key and native
        // modifiers stay 0. sendEvent delivers before it returns, so callers can check the outcome
        // at once.
        QKeyEvent event(QEvent::KeyPress, key, modifiers, scanCode, 0, 0);
        QApplication::sendEvent(tab.get(), &event);
    }
    // Declaration order matters. Members are destroyed in reverse, so the tab goes before the hot
    // keys it holds a pointer to, and both go before the preferences and announcer they were
    // given.
    InMemoryDefaults defaults;
    PreferencesStore preferences{defaults};
    RecordingAnnouncer announcer;
    std::unique_ptr<GlobalHotKeys> hotKeys;
    std::unique_ptr<ShortcutsSettingsTab> tab;
};

TEST(ShortcutsSettingsTab, RecordsALetterWhileTheHotKeysAreSuspended) {
    TabFixture f;
    EXPECT_EQ(f.tab->capText(C::home), QStringLiteral("H"));
    EXPECT_EQ(f.tab->capsButton(C::home)->accessibleName(), QStringLiteral("Home: Control Alt H"));
    f.tab->capsButton(C::home)->click();
    EXPECT_EQ(f.tab->capText(C::home), QStringLiteral("?"));
    EXPECT_TRUE(f.hotKeys->isSuspended());
    EXPECT_EQ(f.announcer.texts().last(),
              QStringLiteral("Press Control, Alt and a letter for Home. Escape cancels."));

    // Not a Ctrl+Alt letter: recording goes on.
    f.press(45, Qt::NoModifier);
    // An extra Meta spoils the chord, although Control and Alt are held with the key for K.
    f.press(45, Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Key code 10 is the digit 1: the modifiers are right here, but the key gives no letter.
    f.press(10, Qt::ControlModifier | Qt::AltModifier, Qt::Key_1);
    EXPECT_EQ(f.tab->editor().recording(), C::home);
    // Shift makes no difference; the key's place counts.
    f.press(45, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(f.preferences.shortcuts().home, QStringLiteral("K"));
    EXPECT_EQ(f.tab->capText(C::home), QStringLiteral("K"));
    EXPECT_FALSE(f.hotKeys->isSuspended());
    // No turn of the event loop is needed here: once the recording ends, id 1 belongs to Home
    // again.
    EXPECT_EQ(f.hotKeys->ids().at(1), C::home);
    EXPECT_EQ(f.announcer.texts().last(), QStringLiteral("Home is now Control Alt K."));
}

TEST(ShortcutsSettingsTab, EscapeRefusalAndSwap) {
    TabFixture f;
    f.press(9, {}, Qt::Key_Escape);  // not recording: passes
    f.tab->capsButton(C::search)->click();
    f.press(9, {}, Qt::Key_Escape);
    EXPECT_EQ(f.tab->editor().recording(), std::nullopt);
    EXPECT_FALSE(f.hotKeys->isSuspended());
    EXPECT_FALSE(f.tab->messageLabel()->isVisibleTo(f.tab.get()));

    f.tab->capsButton(C::search)->click();
    f.press(46, Qt::ControlModifier | Qt::AltModifier, Qt::Key_L);
    EXPECT_EQ(f.tab->messageLabel()->text(),
              QStringLiteral("Ctrl+Alt+L belongs to the desktop (locking the screen). Pick another letter."));
    // A letter the desktop keeps for itself has no other command to trade with, so no swap is
    // offered.
    EXPECT_FALSE(f.tab->swapButton()->isVisibleTo(f.tab.get()));

    f.tab->capsButton(C::search)->click();
    // Home still has H from the defaults. The clash is with another command this time, so the swap
    // button appears, and pressing it gives H to search and the old search letter S to Home.
    f.press(43, Qt::ControlModifier | Qt::AltModifier, Qt::Key_H);
    EXPECT_EQ(f.tab->messageLabel()->text(), QStringLiteral("Ctrl+Alt+H is already Home."));
    ASSERT_TRUE(f.tab->swapButton()->isVisibleTo(f.tab.get()));
    f.tab->swapButton()->click();
    EXPECT_EQ(f.preferences.shortcuts().search, QStringLiteral("H"));
    EXPECT_EQ(f.preferences.shortcuts().home, QStringLiteral("S"));
    QCoreApplication::processEvents();  // the centre follows the store on the next turn
    EXPECT_EQ(f.hotKeys->ids().at(2), C::search);
    EXPECT_FALSE(f.tab->messageLabel()->isVisibleTo(f.tab.get()));
}

TEST(ShortcutsSettingsTab, RefusedKeysAndSessionsWithoutHotKeys) {
    {
        // Code 45 is the key for K, the letter stored for capture below, so that registration is
        // refused while Home's H is granted.
        TabFixture f({45});
        ShortcutLetters letters;
        letters.capture = QStringLiteral("K");
        f.preferences.setShortcuts(letters);
        // The hot keys pick up the stored letters on this turn of the event loop; before it no
        // registration with K has been tried and there is no refusal to show.
        QCoreApplication::processEvents();
        EXPECT_EQ(f.tab->failureNote(C::capture)->text(),
                  QStringLiteral("Ctrl+Alt+K is used by another app."));
        EXPECT_TRUE(f.tab->failureNote(C::capture)->isVisibleTo(f.tab.get()));
        EXPECT_FALSE(f.tab->failureNote(C::home)->isVisibleTo(f.tab.get()));
        // The note stays while another letter is recorded.
        f.tab->capsButton(C::home)->click();
        EXPECT_TRUE(f.tab->failureNote(C::capture)->isVisibleTo(f.tab.get()));
        EXPECT_FALSE(f.tab->unavailableNote()->isVisibleTo(f.tab.get()));
    }
    {
        // This registrar would return false for each command too, but the tab shows one general
        // note in place of a failure note per command.
        TabFixture f({}, false);
        EXPECT_TRUE(f.tab->unavailableNote()->isVisibleTo(f.tab.get()));
        for (C command : VantelCommands::allCases)
            EXPECT_FALSE(f.tab->failureNote(command)->isVisibleTo(f.tab.get()));
    }
}

// A desktop service that registers the keys and answers later.
class AskingRegistrar final : public HotKeyRegistering {
public:
    bool registerHotKey(std::uint32_t, std::uint32_t, std::uint32_t) override { return true; }
    void unregisterAll() override {}
    HotKeyReach reach() const override { return reach_; }
    void answer(HotKeyReach reach) {
        reach_ = reach;
        // The new reach is stored before the callback runs, so a listener that calls reach() from
        // it reads the new value.
        if (onReachChanged) onReachChanged();
    }

private:
    HotKeyReach reach_ = HotKeyReach::desktopAsked;
};

TEST(ShortcutsSettingsTab, TheNoticeFollowsTheDesktopsAnswer) {
    InMemoryDefaults defaults;
    PreferencesStore preferences{defaults};
    RecordingAnnouncer announcer;
    auto owned = std::make_unique<AskingRegistrar>();
    // The raw pointer stays valid after the move because hotKeys owns the registrar until the end
    // of the test.
    AskingRegistrar* registrar = owned.get();
    GlobalHotKeys hotKeys(std::move(owned), GlobalHotKeys::Actions{});
    hotKeys.follow(preferences);
    ShortcutsSettingsTab tab(preferences, &hotKeys, announcer);
    tab.show();
    // A hidden note reads as an empty string, which lets the grabbed case below expect QString()
    // for no notice.
    const auto notice = [&] {
        return tab.unavailableNote()->isVisibleTo(&tab) ? tab.unavailableNote()->text() : QString();
    };
    EXPECT_EQ(notice(), ShortcutsSettingsTab::askingLine);
    const std::pair<HotKeyReach, QString> answers[] = {
        {HotKeyReach::desktopRegistered, ShortcutsSettingsTab::registeredLine},
        {HotKeyReach::desktopRefused, ShortcutsSettingsTab::refusedLine},
        {HotKeyReach::desktopAsked, ShortcutsSettingsTab::askingLine},
        {HotKeyReach::grabbed, QString()},
    };
    for (const auto& [reach, line] : answers) {
        registrar->answer(reach);
        EXPECT_EQ(notice(), line);
    }
    // Keys the desktop was asked to register are not "used by another app".
    for (C command : VantelCommands::allCases) EXPECT_FALSE(tab.failureNote(command)->isVisibleTo(&tab));
}

TEST(ShortcutsSettingsTab, HidingCancelsAndResumes) {
    TabFixture f;
    f.tab->capsButton(C::note)->click();
    ASSERT_TRUE(f.hotKeys->isSuspended());
    f.tab->hide();
    EXPECT_EQ(f.tab->editor().recording(), std::nullopt);
    EXPECT_FALSE(f.hotKeys->isSuspended());
    // Each of the five commands has its id again after the cancelled recording.
    EXPECT_EQ(f.hotKeys->ids().size(), 5u);

    // Without a centre (demo mode) letters are still recorded and stored.
    InMemoryDefaults defaults;
    PreferencesStore preferences(defaults);
    // The null pointer stands for having no hot keys to suspend or resume; recording has to work
    // without them.
    ShortcutsSettingsTab alone(preferences, nullptr, Announcer::silent());
    alone.show();
    alone.capsButton(C::code)->click();
    QKeyEvent event(QEvent::KeyPress, Qt::Key_E, Qt::ControlModifier | Qt::AltModifier, 26, 0, 0);
    QApplication::sendEvent(&alone, &event);
    EXPECT_EQ(preferences.shortcuts().code, QStringLiteral("E"));
}

}  // namespace
}  // namespace vantel::test
