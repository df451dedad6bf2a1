/*
 * Checks that a backup part given to the windows setup is reachable from the File menu and takes
 * part in closing windows. The inputs carry the backup setup, launch() opens the note window whose
 * menu bar holds the item, and triggering that item creates the backup window on first use. From
 * then on the controller keeps one window, which is hidden on closing and shown again, and a
 * pending restore in its model keeps it on screen.
 */
#include "Backup/BackupFileChoosing.h"
#include "Backup/BackupModel.h"
#include "WindowsFixture.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace vantel::test {
namespace {

// Answers each choice with nothing, as a user cancelling would, so no test waits on a file dialog.
class NoPanels final : public BackupFileChoosing {
public:
    std::optional<QString> chooseBackupDestination(const QString&) override { return std::nullopt; }
    std::optional<QString> chooseEncryptedBackupDestination(const QString&) override { return std::nullopt; }
    std::optional<QString> chooseBackupToRestore() override { return std::nullopt; }
    std::optional<QString> chooseMarkdownFolder() override { return std::nullopt; }
};

class BackupWiringTest : public WindowsFixture {
protected:
    NoPanels panels;
    // Adds a backup part to the fixture's ordinary inputs. The database path is made up, which is
    // enough because these tests never run a backup.
    WindowsSetup::Inputs withBackup() {
        auto in = inputs();
        BackupWindowController::Setup backup;
        backup.databasePath = [] { return QStringLiteral("/nonexistent/vantel.sqlite"); };
        backup.defaults = &defaults;
        backup.chooser = &panels;
        in.backup = backup;
        return in;
    }
    // Needs an open note window, so launch() must come first. Returns null if no menu holds the
    // item.
    QAction* backupItem() {
        auto* note = qobject_cast<QMainWindow*>(setup->noteWindow());
        for (QAction* menu : note->menuBar()->actions())
            if (menu->menu())
                for (QAction* item : menu->menu()->actions())
                    if (item->iconText() == QStringLiteral("Backup & Export Notes\u2026"))
                        return item;  // its text has the name's "&" doubled and a mnemonic
        return nullptr;
    }
};

TEST_F(BackupWiringTest, TheFileMenuOpensTheOneBackupWindowByTheBackupLetter) {
    build(withBackup());
    launch();
    QAction* item = backupItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_B));
    ShortcutLetters letters;
    letters.backup = QStringLiteral("K");
    preferences.setShortcuts(letters);
    // The same QAction takes the new letter as soon as the preference is stored, without a
    // rebuild.
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_K));

    EXPECT_EQ(setup->backup()->window(), nullptr);
    item->trigger();
    QWidget* window = setup->backup()->window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_NE(qobject_cast<QMainWindow*>(window)->menuBar(), nullptr) << "the shared menus there too";
    item->trigger();
    EXPECT_EQ(setup->backup()->window(), window);
}

TEST_F(BackupWiringTest, MailQuittingLeavesTheBackupWindowWhileWorkWaits) {
    noTray = false;
    build(withBackup());
    launch();
    setup->backup()->show();
    QWidget* window = setup->backup()->window();
    // A default-constructed restore is enough to count as waiting work.
    setup->backup()->model()->setPendingRestore(BackupModel::PendingRestore{});
    setup->windows().closeWindows();
    EXPECT_TRUE(window->isVisible()) << "the restore choice waits for the user";
    setup->backup()->model()->cancelPendingRestore();
    setup->windows().closeWindows();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(setup->backup()->window(), window) << "hidden, not freed";
}

TEST_F(BackupWiringTest, ClosingTheNoteWindowBesideTheBackupWindowIsNoQuit) {
    build(withBackup());
    launch();
    setup->backup()->show();
    // The backup window is still open, so this is not the last window closing.
    setup->noteWindow()->close();
    QApplication::processEvents();
    EXPECT_TRUE(alerts.asked.empty());
    EXPECT_EQ(terminations, 0);
}

}  // namespace
}  // namespace vantel::test
