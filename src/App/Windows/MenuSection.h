// A run of menu items that another part contributes to the application's menus, and
// where it goes. Separators are actions with isSeparator(); a submenu is an action with
// a menu. The contributor keeps owning its actions and changes them in place (titles,
// shortcuts, enabled states, submenu contents); every window's menu bar shows the change.
#pragma once

#include <QList>

class QAction;

namespace vantel {

enum class MenuPlace {
    fileAfterNew,      // "Show Note Window", "Search…"
    fileSave,          // "Save"
    fileImportExport,  // backup and Markdown import
    view,              // the inspector, Home's view items
    format,            // the "Format" menu
    window,            // hide and show items
    help,              // after the standard Help items
};

struct MenuSection {
    MenuPlace place;
    QList<QAction*> actions;
};

class MenuSectionProvider {
public:
    virtual ~MenuSectionProvider() = default;
    virtual QList<MenuSection> menuSections() = 0;
};

}  // namespace vantel
