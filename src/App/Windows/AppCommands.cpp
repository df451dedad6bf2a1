/*
 * Owns the shared menu actions and builds menu bars from them. Providers hand over their sections
 * first; makeMenuBar then picks the actions by place, groups them with separators and skips menus
 * that would be empty. A triggered action runs the callback copied from Actions at construction.
 * Since the actions outlive each bar, a bar's destruction also clears the accessibility entries
 * made for them.
 */
#include "App/Windows/AppCommands.h"

#include "App/Windows/AppWindows.h"
#include "App/Windows/Scenes.h"
#include "Appearance/Views/EditCommands.h"
#include "Appearance/Views/MenuMnemonics.h"

#include <QAccessible>
#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace vantel {

namespace {

// Every window's menu bar holds the same commands. The accessibility bridge keeps one
// entry per command, tied to the first menu that showed it; once that menu is freed the
// entry points nowhere and every other window's menu reads as empty. The entries are
// dropped whenever a menu bar goes, so the next reader makes them again for its menu.
void forgetAccessibleEntries(const QList<QPointer<QAction>>& actions) {
    for (const QPointer<QAction>& action : actions) {
        // A contributor may have freed its action since the bar was built.
        if (!action) continue;
        if (QAccessibleInterface* entry = QAccessible::queryAccessibleInterface(action.data()))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(entry));
    }
}

// Flattens the menu tree, each action followed by those of its submenu. The top level is the bar's
// own menu titles, so these are covered too.
void collect(const QList<QAction*>& actions, QList<QPointer<QAction>>& into) {
    for (QAction* action : actions) {
        into.append(action);
        if (QMenu* submenu = action->menu()) collect(submenu->actions(), into);
    }
}

// Adds the groups in order with one separator between two non-empty groups.
void addGroups(QMenu* menu, const std::vector<QList<QAction*>>& groups) {
    // Groups {A, B}, {} and {C} give A, B, separator, C: the separator is added only ahead of a
    // non-empty group that follows another, so none ends up first, last or doubled.
    bool first = true;
    for (const QList<QAction*>& group : groups) {
        if (group.isEmpty()) continue;
        if (!first) menu->addSeparator();
        menu->addActions(group);
        first = false;
    }
}

}  // namespace

// The callbacks are copied into the connections, and whether an item is enabled is settled here
// from whether its callback is set. Quit is the exception: it stays enabled and does nothing
// without a callback.
AppCommands::AppCommands(Actions actions, QObject* parent)
    : QObject(parent),
      quit_(new QAction(QStringLiteral("Quit Vantel"), this)),
      settings_(new QAction(QStringLiteral("Settings…"), this)),
      diagnostics_(new QAction(QStringLiteral("Mail Connection Diagnostics…"), this)),
      report_(new QAction(QStringLiteral("Report a Problem…"), this)),
      edit_(new EditCommands(this)) {
    quit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // The roles let Qt move Quit and Settings into the application menu on macOS.
    quit_->setMenuRole(QAction::QuitRole);
    connect(quit_, &QAction::triggered, this, [quit = actions.quit] {
        if (quit) quit();
    });
    settings_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings_->setMenuRole(QAction::PreferencesRole);
    settings_->setEnabled(bool(actions.openSettings));
    connect(settings_, &QAction::triggered, this, [open = actions.openSettings] {
        if (open) open();
    });
    diagnostics_->setEnabled(bool(actions.openDiagnostics));
    connect(diagnostics_, &QAction::triggered, this, [open = actions.openDiagnostics] {
        if (open) open();
    });
    report_->setEnabled(bool(actions.reportProblem));
    connect(report_, &QAction::triggered, this, [report = actions.reportProblem] {
        if (report) report();
    });
}

void AppCommands::addProvider(MenuSectionProvider& provider) {
    // The sections are taken over as they are now. A bar that already exists does not gain them,
    // so providers have to be added before the first one is built.
    for (MenuSection& section : provider.menuSections()) sections_.push_back(std::move(section));
}

QList<QAction*> AppCommands::itemsFor(MenuPlace place) const {
    QList<QAction*> items;
    // Sections for the same place are joined in the order their providers were added, and so form
    // one group without a separator between them.
    for (const MenuSection& section : sections_)
        if (section.place == place) items += section.actions;
    return items;
}

AppCommands::TextMenus AppCommands::textMenusFor(const QString& windowID) {
    if (windowID == AppWindows::mainID) return {true, true};
    if (windowID == AppWindows::homeID || windowID == Scenes::settingsID) return {true, false};
    return {};
}

// Builds the menus in their fixed order. File and Help are present on each bar because the
// registry's own actions are in them; the others depend on the contributors or on the text flags.
QMenuBar* AppCommands::makeMenuBar(QWidget* parent, TextMenus text) {
    auto* bar = new QMenuBar(parent);
    const auto addMenu = [bar](const QString& title, const std::vector<QList<QAction*>>& groups) -> QMenu* {
        bool any = false;
        // The check comes before bar->addMenu, as a menu once added would show its title even with
        // nothing in it.
        for (const auto& group : groups) any = any || !group.isEmpty();
        if (!any) return nullptr;
        QMenu* menu = bar->addMenu(title);
        addGroups(menu, groups);
        MenuMnemonics::follow(menu);
        return menu;
    };
    addMenu(QStringLiteral("&File"), {itemsFor(MenuPlace::fileAfterNew),
                                      itemsFor(MenuPlace::fileSave),
                                      itemsFor(MenuPlace::fileImportExport),
                                      {settings_},
                                      {quit_}});
    if (text.edit) {
        const QList<QAction*> all = edit_->actions();
        // Cuts the edit actions by position: the first two, the next four, then the rest, which
        // gives Undo and Redo, then Cut to Select All, then Find…. A change in the order of
        // EditCommands::actions() moves these borders. The refresh brings the actions up to date
        // just before the menu shows.
        if (QMenu* menu = addMenu(QStringLiteral("&Edit"), {all.mid(0, 2), all.mid(2, 4), all.mid(6)}))
            connect(menu, &QMenu::aboutToShow, edit_, &EditCommands::refresh);
    }
    addMenu(QStringLiteral("&View"), {itemsFor(MenuPlace::view)});
    if (text.format) addMenu(QStringLiteral("F&ormat"), {itemsFor(MenuPlace::format)});
    addMenu(QStringLiteral("&Window"), {itemsFor(MenuPlace::window)});
    addMenu(QStringLiteral("&Help"), {{diagnostics_, report_}, itemsFor(MenuPlace::help)});
    QList<QPointer<QAction>> shown;
    // The list is taken now because the bar can no longer be walked once it is being destroyed.
    // Actions put into its menus later are not in it.
    collect(bar->actions(), shown);
    // Its menus are gone by the time the bar's own destruction is signalled.
    connect(bar, &QObject::destroyed, this, [shown] { forgetAccessibleEntries(shown); });
    return bar;
}

void AppCommands::install(QWidget* window) {
    // Only a QMainWindow is given a bar; other widgets are left as they are. The object name
    // serves as the window id, so it must be set before this call, or the bar comes without Edit
    // and Format.
    if (auto* main = qobject_cast<QMainWindow*>(window))
        main->setMenuBar(makeMenuBar(main, textMenusFor(window->objectName())));
}

}  // namespace vantel
