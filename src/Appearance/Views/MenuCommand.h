// One command of a menu, as data: built once by a row's owner, then turned into a
// context menu (fillMenu) and into the row's accessibility actions (accessibilityActions),
// so both always offer the same commands in the same order. Tests read these lists
// rather than popping a menu.
//
// A command is an action (title, optional symbol, role, enabled, optional check mark,
// `run`), a separator, or a submenu of further commands under its title.
// Main thread only: `run` is called from the menu's or the accessibility bridge's event.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QMenu;
class QWidget;

namespace vantel {

struct MenuCommand {
    enum class Role { normal, destructive };
    enum class Kind { action, separator, submenu };

    Kind kind = Kind::action;
    QString title;
    QString symbol;                    // a SymbolIcon name; empty for none
    std::optional<QColor> symbolTint;  // the symbol's colour; the menu's text colour when absent
    Role role = Role::normal;
    bool enabled = true;
    std::optional<bool> checked;        // set: the item is checkable and shows this state
    std::vector<MenuCommand> children;  // the items of a submenu
    std::function<void()> run;

    static MenuCommand action(const QString& title, std::function<void()> run, Role role = Role::normal);
    static MenuCommand separator();
    static MenuCommand submenu(const QString& title, std::vector<MenuCommand> children);

    MenuCommand&& withSymbol(const QString& name, std::optional<QColor> tint = {}) &&;
    MenuCommand&& withEnabled(bool on) &&;
    MenuCommand&& withChecked(bool on) &&;
};

using MenuCommands = std::vector<MenuCommand>;

// Appends the commands to `menu` as actions, separators and submenus. A destructive
// action carries the property "vantelDestructive" (true) for styles that mark it.
void fillMenu(QMenu* menu, const MenuCommands& commands);

// One accessibility action of a row: its name is the command's title.
struct AccessibilityAction {
    QString name;
    std::function<void()> run;
};

// The actions an assistive technology may offer for a row: every enabled action, in
// order, with a submenu's actions in its place (the owner gives self-describing titles
// where a submenu would otherwise have explained them); separators are left out.
std::vector<AccessibilityAction> accessibilityActions(const MenuCommands& commands);

// The titles of the commands, for reading in tests and for accessible descriptions:
// a submenu's title is followed by its children's, indented as "Title ▸ Child";
// a separator reads "—".
QStringList menuTitles(const MenuCommands& commands);

// Runs the first enabled action named `name` among `commands` (submenus included).
// Returns false when there is none.
bool runMenuCommand(const MenuCommands& commands, const QString& name);

}  // namespace vantel
