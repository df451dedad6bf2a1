// The application's one command registry: the menu commands every window's menu bar
// carries. Actions are shared, so a window's menu bar is only a view of them: a title,
// key or enabled state changed here or by a contributor shows in every window at once.
//
// Menus, in order: File (the contributors' file items, "Settings…", "Quit Vantel"),
// View, Format, Window and Help, each left out while it has no items. The registry's own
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

    // A new menu bar of the shared actions, for one window.
    QMenuBar* makeMenuBar(QWidget* parent = nullptr);
    // Gives a main window (or any widget with a menu-bar slot) its menu bar.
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
    std::vector<MenuSection> sections_;
};

}  // namespace vantel
