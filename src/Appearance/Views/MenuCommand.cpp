/*
 * Builds menu commands as plain values and walks lists of them: into a QMenu, into accessibility
 * actions, into titles, and to run one by name. Each walk calls itself for a submenu's children,
 * so nesting has no fixed depth. The accessibility and by-name walks pass over a disabled command,
 * and over a disabled submenu with all that is under it; the menu and the titles keep both.
 */
#include "Appearance/Views/MenuCommand.h"

#include "Appearance/Views/MenuMnemonics.h"

#include "Support/Text.h"

#include "Appearance/Views/SymbolIcon.h"

#include <QAction>
#include <QMenu>

namespace vantel {

MenuCommand MenuCommand::action(const QString& title, std::function<void()> run, Role role) {
    MenuCommand command;
    command.title = title;
    command.run = std::move(run);
    command.role = role;
    return command;
}

MenuCommand MenuCommand::separator() {
    MenuCommand command;
    command.kind = Kind::separator;
    return command;
}

MenuCommand MenuCommand::submenu(const QString& title, std::vector<MenuCommand> children) {
    MenuCommand command;
    command.kind = Kind::submenu;
    command.title = title;
    command.children = std::move(children);
    return command;
}

// Works on the temporary itself and returns a reference to it, so calls can be chained after a
// factory. Store the result by value: a reference kept past the full expression would dangle.
MenuCommand&& MenuCommand::withSymbol(const QString& name, std::optional<QColor> tint) && {
    symbol = name;
    symbolTint = tint;
    return std::move(*this);
}

MenuCommand&& MenuCommand::withEnabled(bool on) && {
    enabled = on;
    return std::move(*this);
}

MenuCommand&& MenuCommand::withChecked(bool on) && {
    checked = on;
    return std::move(*this);
}

namespace {

// The tint and the pixel ratio are read from the menu while it is filled, so a later change of
// palette or screen doesn't reach icons already made.
QIcon iconFor(const MenuCommand& command, const QMenu* menu) {
    if (command.symbol.isEmpty()) return {};
    const QColor tint = command.symbolTint.value_or(menu->palette().color(QPalette::Text));
    return QIcon(SymbolIcon::pixmap(command.symbol, 16, tint, menu->devicePixelRatioF()));
}

}  // namespace

void fillMenu(QMenu* menu, const MenuCommands& commands) {
    for (const MenuCommand& command : commands) {
        switch (command.kind) {
            case MenuCommand::Kind::separator:
                menu->addSeparator();
                break;
            case MenuCommand::Kind::submenu: {
                QMenu* sub = menu->addMenu(iconFor(command, menu), Text::menuLiteral(command.title));
                sub->setEnabled(command.enabled);
                // The inner call gives the submenu its mnemonics, and the parent's follow below
                // visits it again; that changes nothing, since a title with a letter keeps it.
                fillMenu(sub, command.children);
                break;
            }
            case MenuCommand::Kind::action: {
                QAction* action = menu->addAction(iconFor(command, menu), Text::menuLiteral(command.title));
                action->setEnabled(command.enabled);
                // Three cases: no value leaves a plain item, false gives a checkable item without
                // its mark, true one with it.
                if (command.checked) {
                    action->setCheckable(true);
                    action->setChecked(*command.checked);
                }
                if (command.role == MenuCommand::Role::destructive)
                    action->setProperty("vantelDestructive", true);
                // Calling an empty std::function throws, so an item without `run` gets no
                // connection. The lambda holds its own copy, so the list of commands may go before
                // the menu does.
                if (command.run)
                    QObject::connect(action, &QAction::triggered, menu, [run = command.run] { run(); });
                break;
            }
        }
    }
    // Every item with its letter, as the menus of a Linux desktop have them.
    MenuMnemonics::follow(menu);
}

std::vector<AccessibilityAction> accessibilityActions(const MenuCommands& commands) {
    std::vector<AccessibilityAction> actions;
    for (const MenuCommand& command : commands) {
        // Tested before the kind, so enabled children of a disabled submenu are left out too, just
        // as they can't be reached in the menu.
        if (!command.enabled) continue;
        if (command.kind == MenuCommand::Kind::submenu) {
            for (AccessibilityAction& child : accessibilityActions(command.children))
                actions.push_back(std::move(child));
        } else if (command.kind == MenuCommand::Kind::action && command.run) {
            actions.push_back({command.title, command.run});
        }
    }
    return actions;
}

QStringList menuTitles(const MenuCommands& commands) {
    QStringList titles;
    for (const MenuCommand& command : commands) {
        switch (command.kind) {
            case MenuCommand::Kind::separator:
                titles << QStringLiteral("—");
                break;
            case MenuCommand::Kind::submenu:
                titles << command.title;
                // Each level puts its own title in front: a submenu Move holding a submenu Work
                // with the action Done gives "Move", "Move ▸ Work", "Move ▸ Work ▸ Done".
                for (const QString& child : menuTitles(command.children))
                    titles << command.title + QStringLiteral(" ▸ ") + child;
                break;
            case MenuCommand::Kind::action:
                titles << command.title;
                break;
        }
    }
    return titles;
}

bool runMenuCommand(const MenuCommands& commands, const QString& name) {
    for (const MenuCommand& command : commands) {
        if (!command.enabled) continue;
        if (command.kind == MenuCommand::Kind::submenu) {
            // Depth first: a match inside an earlier submenu wins over a later one at this level.
            // A submenu's own title is not compared, and an action of that name without `run` is
            // passed over.
            if (runMenuCommand(command.children, name)) return true;
        } else if (command.kind == MenuCommand::Kind::action && command.title == name && command.run) {
            command.run();
            return true;
        }
    }
    return false;
}

}  // namespace vantel
