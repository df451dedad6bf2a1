// The Settings window as the application opens it, over a live environment on a fresh
// database: Settings… opens General, the controls reach the running windows, Restore
// Defaults keeps what is not appearance, the window reopens on its last page and every
// page in its sidebar opens.
#include "App/Environment/AppEnvironment.h"
#include "App/Settings/SettingsWindowContent.h"
#include "App/Windows/WindowsSetup.h"
#include "Appearance/Settings/AppearanceSettingsView.h"
#include "Appearance/Settings/DesignTiles.h"
#include "Appearance/Settings/GeneralSettingsTab.h"
#include "Appearance/Settings/SettingsChooser.h"
#include "Appearance/Settings/SettingsPictureTile.h"
#include "Appearance/Settings/SettingsSidebar.h"
#include "Appearance/Settings/SettingsView.h"
#include "Doubles/InMemoryDefaults.h"
#include "Doubles/InMemoryKeychain.h"
#include "Markdown/Views/MarkdownEditor.h"
#include "Notes/Views/NoteEditorView.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace vantel;

namespace {

// Stands in for the dialogs, which would otherwise block the test. The font and colour choosers
// act as if cancelled, while each confirmation is accepted and its title is kept for checking.
struct Confirming final : SettingsChooser {
    std::optional<QString> fontFile(QWidget*, const QString&) override { return std::nullopt; }
    std::optional<QColor> color(QWidget*, const QColor&, const QString&) override { return std::nullopt; }
    bool confirm(QWidget*, const QString& title, const QString&, const QString&) override {
        asked.push_back(title);
        return true;
    }
    std::vector<QString> asked;
};

// Builds the live environment and its windows anew for each test, with the data in a temporary
// folder and the settings and keychains in memory.
class SettingsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to be set before the environment is built, so that paths taken from it during the
        // setup lead into the temporary folder.
        qputenv("XDG_DATA_HOME", folder.file("data").toUtf8());
        AppEnvironment::LiveSetup setup;
        setup.databasePath = folder.file("data/Vantel/Notes/vantel.sqlite");
        setup.defaults = defaults;
        setup.outlookKeychain = std::make_shared<InMemoryKeychain>();
        setup.teamsKeychain = std::make_shared<InMemoryKeychain>();
        setup.bridgePort = 0;
        setup.environment = {};
        environment = AppEnvironment::live(std::move(setup));
        // Gives the setup version a stored value, which the test later expects to survive Restore
        // Defaults.
        environment->preferences().setSetupVersion(1);

        WindowsSetup::Inputs inputs;
        // The callbacks below keep this reference, so the environment must live longer than the
        // windows.
        AppEnvironment& env = *environment;
        inputs.preferences = &env.preferences();
        inputs.sceneDefaults = &env.defaults();
        inputs.editor = &env.editor();
        inputs.monitor = &env.monitor();
        inputs.noteContent = [&env](QWidget* parent) -> QWidget* {
            return new NoteEditorView(env.editor(), env.preferences(), {}, {}, parent);
        };
        // Closing a window must not end the test process, and a request to terminate does nothing.
        inputs.closeEndsApplication = [] { return false; };
        inputs.terminate = [] {};
        // The settings hook needs the windows, but it is made before they exist. It therefore
        // holds a shared cell that stays null until create() has returned and is filled right
        // after; a call before that gets no note window.
        auto created = std::make_shared<WindowsSetup*>(nullptr);
        SettingsWindowContent::Hooks hooks;
        hooks.noteWindow = [created]() -> QWidget* { return *created ? (*created)->noteWindow() : nullptr; };
        hooks.chooser = &chooser;
        inputs.settingsContent = SettingsWindowContent::factory(env, hooks);
        windows = WindowsSetup::create(std::move(inputs));
        *created = windows.get();
        windows->launch();
        QApplication::processEvents();
    }
    void TearDown() override {
        // The windows hold pointers into the environment and must go first.
        windows.reset();
        environment.reset();
        qunsetenv("XDG_DATA_HOME");
    }

    // Opens the window through its menu action, as a user would, and returns null if no window or
    // no settings view came of it.
    SettingsView* openSettings() {
        windows->commands().settingsAction()->trigger();
        QApplication::processEvents();
        QWidget* window = windows->scenes().window(Scenes::settingsID);
        return window ? window->findChild<SettingsView*>() : nullptr;
    }

    test::TemporaryFolder folder;
    std::shared_ptr<InMemoryDefaults> defaults = std::make_shared<InMemoryDefaults>();
    std::unique_ptr<AppEnvironment> environment;
    std::unique_ptr<WindowsSetup> windows;
    // The settings content holds the address of this member. TearDown() has released the windows
    // before the fixture's members are destroyed.
    Confirming chooser;
};

}  // namespace

TEST_F(SettingsWindowTest, TheSettingsRoadThroughTheRunningWindows) {
    ASSERT_TRUE(windows->commands().settingsAction()->isEnabled());
    EXPECT_EQ(windows->commands().settingsAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    SettingsView* view = openSettings();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->window()->isVisible());
    EXPECT_EQ(view->currentTab(), SettingsTab::general);
    // Its default size below the menu bar, on a screen that holds it; it follows the window.
    EXPECT_EQ(view->geometry().size(), QSize(760, 560));
    view->window()->resize(view->window()->size() + QSize(40, 20));
    QCoreApplication::processEvents();
    // The 40 by 20 added to the window has to arrive in full at the view: 760 + 40 and 560 + 20.
    EXPECT_EQ(view->geometry().size(), QSize(800, 580));

    // "Taskbar" stores the taskbar presence.
    auto* general = view->findChild<GeneralSettingsTab*>();
    ASSERT_NE(general, nullptr);
    EXPECT_FALSE(general->runSetupButton()->isEnabled());  // no setup window in this build
    general->presenceTile(AppPresence::dock)->click();
    // Read from the defaults by key, which shows that the click was stored and did not just change
    // the tile.
    EXPECT_EQ(defaults->string("tobrenz.pref.app.presence"), "dock");

    // Warm recolours the open note window.
    QWidget* note = windows->noteWindow();
    ASSERT_NE(note, nullptr);
    SelectedMessage message;
    message.messageID = Field<QString>::value(QStringLiteral("<warm@example.com>"));
    message.accountID = Field<QString>::value(QStringLiteral("ACCT-1"));
    message.subject = Field<QString>::value(QStringLiteral("Warm"));
    environment->editor().selectionChanged({MailAccess::message(message), 0.01, Clock::system().now()});
    MarkdownEditor* noteEditor = nullptr;
    QDeadlineTimer deadline(10000);
    // The note window gets its Markdown editor only some time after a message is selected, so the
    // search is repeated while events run, for at most ten seconds.
    while (!(noteEditor = note->findChild<MarkdownEditor*>()) && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_NE(noteEditor, nullptr);
    view->sidebar()->row(SettingsTab::appearance)->click();
    // Looked up after the click on the sidebar row, which opens the page that holds it.
    auto* appearance = view->findChild<AppearanceSettingsView*>();
    ASSERT_NE(appearance, nullptr);
    for (DesignTile* tile : appearance->designTiles()->tiles())
        if (tile->preset() == DesignPreset::warm) tile->click();
    QApplication::processEvents();
    // noteEditor was found before the click, so the new colours have to reach an editor that is
    // already open.
    EXPECT_EQ(noteEditor->style().colors, EditorStyle::Colors::fixed(*palette(DesignPreset::warm)));

    // Restore Defaults keeps the presence and the setup version.
    appearance->restoreButton()->click();
    EXPECT_EQ(chooser.asked.back(), "Restore the default appearance?");
    QApplication::processEvents();
    EXPECT_EQ(environment->preferences().preset(), DesignPreset::vantel);
    EXPECT_EQ(noteEditor->style().colors, EditorStyle::Colors::vantel());
    EXPECT_EQ(defaults->string("tobrenz.pref.app.presence"), "dock");
    // Restore Defaults resets the appearance only; losing this value would make the application
    // look as if its setup had never been done.
    EXPECT_EQ(defaults->integer("tobrenz.pref.setup.version"), 1);

    // Reopening shows the last page.
    view->window()->close();
    QApplication::processEvents();
    // processEvents() does not reliably deliver deferred deletions, so they are sent here. Widgets
    // released with deleteLater() on closing are then gone before the window is opened again, and
    // pointers taken from the old window must not be used from here on.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    view = openSettings();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->currentTab(), SettingsTab::appearance);

    // Every registered page opens.
    for (SettingsTab tab : view->sidebar()->rows()) {
        view->sidebar()->row(tab)->click();
        QApplication::processEvents();
        EXPECT_EQ(view->currentTab(), tab);
        // Ends the test on a null page, because the checks after it dereference the pointer. The
        // page is asked for again on each round, since each click may replace it.
        ASSERT_NE(view->page(), nullptr);
        EXPECT_EQ(view->page()->tab(), tab);
        EXPECT_NE(view->page()->content(), nullptr) << rawValue(tab).toStdString();
    }
}
