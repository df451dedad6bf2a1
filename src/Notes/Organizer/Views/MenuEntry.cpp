/*
 * Makes menu entries through small factories and turns a list of them into the contents of a
 * QMenu. Each factory sets the fields its kind needs and leaves the rest at their defaults.
 * fillMenu then walks the list in order and calls itself for the children of a submenu, so nesting
 * may go to any depth.
 */
#include "Notes/Organizer/Views/MenuEntry.h"

#include "Support/Text.h"

#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/MenuMnemonics.h"
#include "Appearance/Views/SymbolIcon.h"

#include <QMenu>

namespace vantel {

MenuEntry MenuEntry::item(QString title, std::function<void()> action, QString symbol) {
    MenuEntry entry;
    entry.title = std::move(title);
    entry.action = std::move(action);
    entry.symbol = std::move(symbol);
    return entry;
}

MenuEntry MenuEntry::toggle(QString title, bool checked, std::function<void()> action) {
    MenuEntry entry = item(std::move(title), std::move(action));
    entry.checkable = true;
    entry.checked = checked;
    return entry;
}

MenuEntry MenuEntry::disabled(QString title) {
    MenuEntry entry;
    entry.title = std::move(title);
    entry.enabled = false;
    return entry;
}

MenuEntry MenuEntry::divider() {
    MenuEntry entry;
    entry.kind = Kind::divider;
    return entry;
}

// fillMenu reads only the title and children of such an entry; a symbol or a disabled state set on
// it would not show.
MenuEntry MenuEntry::submenu(QString title, std::vector<MenuEntry> children) {
    MenuEntry entry;
    entry.kind = Kind::submenu;
    entry.title = std::move(title);
    entry.children = std::move(children);
    return entry;
}

void fillMenu(QMenu& menu, const std::vector<MenuEntry>& entries) {
    menu.clear();
    const QColor ink = KitEnvironment::color(&menu, VantelTheme::Token::ink);
    for (const MenuEntry& entry : entries) {
        switch (entry.kind) {
            case MenuEntry::Kind::divider:
                menu.addSeparator();
                break;
            case MenuEntry::Kind::submenu: {
                QMenu* sub = menu.addMenu(Text::menuLiteral(entry.title));
                fillMenu(*sub, entry.children);
                break;
            }
            case MenuEntry::Kind::item: {
                // QMenu takes an ampersand in an action's text as a mnemonic mark, and titles can
                // be list or tag names, hence menuLiteral.
                QAction* action = menu.addAction(Text::menuLiteral(entry.title));
                if (!entry.symbol.isEmpty())
                    action->setIcon(
                        QIcon(SymbolIcon::pixmap(entry.symbol, 16, ink, menu.devicePixelRatioF())));
                // Checkable goes first, as a check only takes effect on a checkable action.
                action->setCheckable(entry.checkable);
                action->setChecked(entry.checked);
                action->setEnabled(entry.enabled);
                // Entries without an action stay unconnected, since calling an empty std::function
                // throws.
                if (entry.action) QObject::connect(action, &QAction::triggered, &menu, entry.action);
                break;
            }
        }
    }
    MenuMnemonics::follow(&menu);
}

}  // namespace vantel
