// The application's one command registry: the menu commands every window's menu bar
// carries. Actions are shared, so a window's menu bar is only a view of them: a title,
// key or enabled state changed here or by a contributor shows in every window at once.
//
// Menus, in order: File (the contributors' file items, "Settings…", "Quit Vantel"),
// Edit (on windows with text: Undo, Redo, Cut, Copy, Paste, Select All, Find…), View,
// Format (on the note window, whose text it formats), Window and Help, each left out
// while it has no items; every item with a mnemonic. The registry's own
// items: "Settings…" (enabled while the application has a settings window), "Quit
// Vantel" (Ctrl+Q, always; it goes to the quit action, which asks the quit guard) and
// "Mail Connection Diagnostics…" (enabled while the diagnostics window exists) and
// "Report a Problem…" (enabled while the application can compose a report).
//
// Main thread only.
#pragma once

#include "App/Windows/MenuSection.h"

#include <QObject>

#include <functional>
#include <vector>

class QAction;
class QMenuBar;
class QWidget;

namespace vantel {

class EditCommands;

class AppCommands final : public QObject {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> quit;
        // Empty: the menu item shows disabled (a test that opens no such window).
        std::function<void()> openSettings;
        std::function<void()> openDiagnostics;
        std::function<void()> reportProblem;
    };

    explicit AppCommands(Actions actions, QObject* parent = nullptr);

    // Contributors are asked once, in the order added, before the first menu bar is made.
    void addProvider(MenuSectionProvider& provider);

    // Which of the text menus a window's bar has.
    struct TextMenus {
        bool edit = false;
        bool format = false;
    };
    // By the window's id: the note window edits and formats its note; Home and Settings
    // have fields to edit; the other windows have no text of their own.
    static TextMenus textMenusFor(const QString& windowID);

    // A new menu bar of the shared actions, for one window.
    QMenuBar* makeMenuBar(QWidget* parent = nullptr, TextMenus text = {true, true});
    // Gives a main window (or any widget with a menu-bar slot) its menu bar, by its id.
    void install(QWidget* window);

    QAction* quitAction() const { return quit_; }
    QAction* settingsAction() const { return settings_; }
    QAction* diagnosticsAction() const { return diagnostics_; }
    QAction* reportAction() const { return report_; }

private:
    QList<QAction*> itemsFor(MenuPlace place) const;

    QAction* quit_;
    QAction* settings_;
    QAction* diagnostics_;
    QAction* report_;
    EditCommands* edit_;
    std::vector<MenuSection> sections_;
};

}  // namespace vantel
