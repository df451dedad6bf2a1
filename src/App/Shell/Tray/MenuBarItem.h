// One entry of the tray menu as the menu builder lays it out: data only, so a view can
// render it and a test can compare it. `action` with `target` (and `tracker` for a
// deadline row) names what choosing the entry does; the view maps it to a callback.
#pragma once

#include <QString>
#include <QUuid>

#include <vector>

namespace vantel {

struct MenuBarItem {
    enum class Kind { button, header, text, separator, submenu };
    enum class Action {
        none,
        showNoteWindow,
        openHome,
        quickNote,
        addToTracker,
        openEmail,     // target: the email reference
        openDeadline,  // target: the tracker item, tracker: its tracker
        copySnippet,   // target: the snippet
        editSnippets,
        pauseScan,
        resumeScan,
        about,
        settings,
        quit,
    };

    Kind kind = Kind::button;
    QString title;
    Action action = Action::none;
    QUuid target;
    QUuid tracker;
    QString symbol;                     // "bell", "pin", "calendar" or empty
    QString shortcut;                   // QKeySequence's portable text ("Ctrl+Alt+N"), or empty
    std::vector<MenuBarItem> children;  // a submenu's entries

    bool operator==(const MenuBarItem&) const = default;

    static MenuBarItem separator() { return {Kind::separator, {}, Action::none, {}, {}, {}, {}, {}}; }
    static MenuBarItem button(QString title, Action action, QString shortcut = {}) {
        return {Kind::button, std::move(title), action, {}, {}, {}, std::move(shortcut), {}};
    }
};

}  // namespace vantel
