#include "App/Windows/AppCommands.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace vantel {

namespace {

// Adds the groups in order with one separator between two non-empty groups.
void addGroups(QMenu* menu, const std::vector<QList<QAction*>>& groups) {
    bool first = true;
    for (const QList<QAction*>& group : groups) {
        if (group.isEmpty()) continue;
        if (!first) menu->addSeparator();
        menu->addActions(group);
        first = false;
    }
}

}  // namespace

AppCommands::AppCommands(Actions actions, QObject* parent)
    : QObject(parent),
      quit_(new QAction(QStringLiteral("Quit Vantel"), this)),
      settings_(new QAction(QStringLiteral("Settings…"), this)),
      diagnostics_(new QAction(QStringLiteral("Mail Connection Diagnostics…"), this)) {
    quit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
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
}

void AppCommands::addProvider(MenuSectionProvider& provider) {
    for (MenuSection& section : provider.menuSections()) sections_.push_back(std::move(section));
}

QList<QAction*> AppCommands::itemsFor(MenuPlace place) const {
    QList<QAction*> items;
    for (const MenuSection& section : sections_)
        if (section.place == place) items += section.actions;
    return items;
}

QMenuBar* AppCommands::makeMenuBar(QWidget* parent) {
    auto* bar = new QMenuBar(parent);
    const auto addMenu = [bar](const QString& title, const std::vector<QList<QAction*>>& groups) {
        bool any = false;
        for (const auto& group : groups) any = any || !group.isEmpty();
        if (!any) return;
        addGroups(bar->addMenu(title), groups);
    };
    addMenu(QStringLiteral("&File"), {itemsFor(MenuPlace::fileAfterNew),
                                      itemsFor(MenuPlace::fileSave),
                                      itemsFor(MenuPlace::fileImportExport),
                                      {settings_},
                                      {quit_}});
    addMenu(QStringLiteral("&View"), {itemsFor(MenuPlace::view)});
    addMenu(QStringLiteral("F&ormat"), {itemsFor(MenuPlace::format)});
    addMenu(QStringLiteral("&Window"), {itemsFor(MenuPlace::window)});
    addMenu(QStringLiteral("&Help"), {{diagnostics_}, itemsFor(MenuPlace::help)});
    return bar;
}

void AppCommands::install(QWidget* window) {
    if (auto* main = qobject_cast<QMainWindow*>(window)) main->setMenuBar(makeMenuBar(main));
}

}  // namespace vantel
