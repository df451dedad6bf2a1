// A menu as data: the organiser's menus are built as lists of entries (titles, checks,
// enabled states, actions) and only turned into a QMenu when one opens, so what a menu
// holds can be read and checked without popping it.
#pragma once

#include <QString>

#include <functional>
#include <vector>

class QMenu;

namespace vantel {

struct MenuEntry {
    enum class Kind { item, divider, submenu };

    Kind kind = Kind::item;
    QString title;
    QString symbol;  // a kit symbol name, or empty
    bool checkable = false;
    bool checked = false;
    bool enabled = true;
    std::function<void()> action;
    std::vector<MenuEntry> children;  // submenu only

    static MenuEntry item(QString title, std::function<void()> action, QString symbol = {});
    static MenuEntry toggle(QString title, bool checked, std::function<void()> action);
    static MenuEntry disabled(QString title);
    static MenuEntry divider();
    static MenuEntry submenu(QString title, std::vector<MenuEntry> children);
};

// Replaces what `menu` holds with `entries`.
void fillMenu(QMenu& menu, const std::vector<MenuEntry>& entries);

}  // namespace vantel
