/*
 * Follows the note window through its life: its toolbar actions, polling while it is shown, the
 * launch window that closes itself, and the marks for failed saves and restores. Tests adjust the
 * inputs or preferences first, then call build() and launch(), and watch the effects through the
 * fixture's counters, monitor and editor. Preferences, the editor and the window share state, so a
 * change made in one is expected to show in the window without reopening it.
 */
#include "App/Shell/AppPresenceController.h"
#include "App/Shell/LoginItemControlling.h"
#include "App/Windows/MainWindowView.h"
#include "ViewSnapshot/ViewSnapshot.h"
#include "WindowsFixture.h"

#include <QAction>

namespace vantel::test {
namespace {

// Reports an unregistered login item and ignores changes, so the presence controller runs without
// touching the desktop's own login settings.
class NoLoginItem final : public LoginItemControlling {
public:
    Status status() const override { return Status::notRegistered; }
    void setEnabled(bool) override {}
};

class ContentViewTest : public WindowsFixture {
protected:
    // The setup version is stored before start(), so the controller sees a finished setup when it
    // decides about the launch window.
    std::unique_ptr<AppPresenceController> trayOnlyPresence() {
        preferences.setSetupVersion(1);
        auto presence = std::make_unique<AppPresenceController>(preferences, login, watcher,
                                                                AppPresenceController::Actions{});
        presence->start(
            false);  // setup done, the tray chosen, mail not running: the launch window closes again
        return presence;
    }
    NoLoginItem login;
    AppWatching watcher;
};

TEST_F(ContentViewTest, ToolbarButtonsAndTheirHelpTexts) {
    ShortcutLetters letters;
    letters.home = QStringLiteral("j");  // stored in lower case all the same
    preferences.setShortcuts(letters);
    build();
    launch();
    ContentView* note = setup->noteWindow();
    ASSERT_TRUE(note);
    EXPECT_EQ(note->homeAction()->text(), QStringLiteral("Home"));
    EXPECT_EQ(note->searchAction()->text(), QStringLiteral("Search"));
    EXPECT_EQ(note->inspectorAction()->text(), QStringLiteral("Inspector"));
    // The stored "j" is shown as "J"; the other two actions keep the letters S and I, which were
    // not changed.
    EXPECT_EQ(note->homeAction()->toolTip(),
              QStringLiteral("Today, companies, trackers and lists (Ctrl+Alt+J)"));
    EXPECT_EQ(note->searchAction()->toolTip(),
              QStringLiteral("Search your notes and emails in Home (Ctrl+Alt+S)"));
    EXPECT_EQ(note->inspectorAction()->toolTip(), QStringLiteral("Show Inspector (Ctrl+Alt+I)"));

    // One trigger changes the stored setting, the verb in the help text and the action's data,
    // which holds the state as text.
    note->inspectorAction()->trigger();
    EXPECT_TRUE(defaults.boolean(AppWindows::inspectorKey));
    EXPECT_EQ(note->inspectorAction()->toolTip(), QStringLiteral("Hide Inspector (Ctrl+Alt+I)"));
    EXPECT_EQ(note->inspectorAction()->data().toString(), QStringLiteral("Shown"));

    letters.search = QStringLiteral("F");
    preferences.setShortcuts(letters);
    EXPECT_EQ(note->searchAction()->toolTip(),
              QStringLiteral("Search your notes and emails in Home (Ctrl+Alt+F)"));
    EXPECT_GE(note->mainView()->minimumWidth(), 380);
    EXPECT_GE(note->mainView()->minimumHeight(), 340);

    ViewSnapshot::pinFont();
    ViewSnapshot::save(*note, QStringLiteral("note-window-shell"), QSize(480, 560));
}

TEST_F(ContentViewTest, PollsWhileShownAndAsksAgainWhenMailComesForward) {
    QString homeAsked;
    std::function<void()> openHome;
    auto in = inputs();
    in.setOpenHomeWindow = [&](std::function<void()> action) { openHome = std::move(action); };
    build(std::move(in));
    launch();
    EXPECT_EQ(follows, 1);
    EXPECT_TRUE(monitor.isPolling());
    ASSERT_TRUE(openHome) << "the window gives the environment its open-Home action";

    ContentView* note = setup->noteWindow();
    const auto before = monitor.lastActivity();
    note->applicationActivated(QStringLiteral("org.example.browser"));
    EXPECT_EQ(monitor.lastActivity(), before) << "another application coming forward asks nothing";
    // lastActivity() is a point in time, so the clock has to move before the next poll; otherwise
    // a new poll could carry the same value as before and go unnoticed.
    clock.advance(std::chrono::seconds(1));
    note->applicationActivated(MailClientIdentity::identifier);
    EXPECT_NE(monitor.lastActivity(), before);

    // Hiding stops the polling and showing starts it anew, which adds a second follow to the one
    // from launch.
    note->hide();
    EXPECT_FALSE(monitor.isPolling());
    note->show();
    EXPECT_EQ(follows, 2);
}

TEST_F(ContentViewTest, TheLaunchWindowOfATrayStartClosesWithoutPolling) {
    auto presence = trayOnlyPresence();
    noTray = false;
    auto in = inputs();
    // Only tested against null later, never used: by then the window it points to has been freed.
    QWidget* registered = nullptr;
    in.presence = [&] { return presence.get(); };
    in.registerNoteWindow = [&](QWidget* window) { registered = window; };
    build(std::move(in));
    launch();
    QApplication::processEvents();
    EXPECT_EQ(follows, 0);
    EXPECT_TRUE(registered) << "the window is handed to the registry first";
    // The wish to close is used up by the launch window, so a window shown later stays and polls.
    EXPECT_FALSE(presence->closesLaunchWindow());
    EXPECT_FALSE(setup->noteWindow()) << "closed (and freed) again";

    setup->windows().show(AppWindows::mainID);
    EXPECT_EQ(follows, 1) << "showing the window later starts polling";
}

TEST_F(ContentViewTest, AFailedSaveMarksTheWindowAndARestoreDisablesTheNote) {
    build();
    launch();
    ContentView* note = setup->noteWindow();
    typeDraft("draft");
    EXPECT_FALSE(note->isWindowModified()) << "waiting for autosave is no mark";
    // Set for one save only: the first save() fails and marks the window, the second succeeds and
    // clears the mark.
    store.failNext = NoteStoreError::database(13, QStringLiteral("database or disk is full"));
    editor.save();
    EXPECT_TRUE(note->isWindowModified());
    editor.save();
    EXPECT_FALSE(note->isWindowModified());

    // A disabled widget takes no input, so nothing can be typed into the note until
    // finishRestore() enables it again.
    editor.beginRestore();
    EXPECT_FALSE(note->mainView()->isEnabled());
    editor.finishRestore(true);
    EXPECT_TRUE(note->mainView()->isEnabled());
}

}  // namespace
}  // namespace vantel::test
