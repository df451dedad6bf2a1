/*
 * Lays out the tray menu from top to bottom as plain entries: window commands, today's emails,
 * deadlines, snippets, scan state, then the application's own commands. Sections with nothing to
 * show are left out together with their header or separator, so no heading stands alone. Rows
 * about a stored object carry its id in `target`, which the action later receives. isPresent()
 * answers the separate question of whether the tray icon is wanted at all.
 */
#include "App/Shell/Tray/MenuBarMenu.h"

#include "App/Shell/Tray/MenuBarToday.h"
#include "Appearance/PreferencesStore.h"

namespace vantel {

namespace {

using Action = MenuBarItem::Action;
using Kind = MenuBarItem::Kind;

// The global hot keys' chord: Ctrl and Alt with the command's letter.
QString chord(const QString& letter) {
    // The letter may come in either case: "n" and "N" both give "Ctrl+Alt+N".
    return QStringLiteral("Ctrl+Alt+") + letter.toUpper();
}

MenuBarItem header(const QString& title) {
    return {Kind::header, title, Action::none, {}, {}, {}, {}, {}};
}

}  // namespace

std::vector<MenuBarItem> MenuBarMenu::build(const Inputs& inputs) {
    std::vector<MenuBarItem> menu;
    menu.push_back(MenuBarItem::button(QStringLiteral("Show Note Window"), Action::showNoteWindow,
                                       chord(inputs.shortcuts.note)));
    menu.push_back(
        MenuBarItem::button(QStringLiteral("Open Home"), Action::openHome, chord(inputs.shortcuts.home)));
    if (inputs.hasQuickNote)
        menu.push_back(MenuBarItem::button(QStringLiteral("Quick Note…"), Action::quickNote,
                                           chord(inputs.shortcuts.capture)));
    if (inputs.hasTrackerAdd)
        menu.push_back(MenuBarItem::button(QStringLiteral("Add to Tracker…"), Action::addToTracker));

    // Both lists share one limit, and an email that is in both takes one row.
    const std::vector<ThreadItem> today = MenuBarToday::items(inputs.reminders, inputs.pinned, todayLimit);
    if (!today.empty()) {
        menu.push_back(header(QStringLiteral("Today")));
        for (const ThreadItem& item : today) {
            MenuBarItem row =
                MenuBarItem::button(item.title.value_or(QStringLiteral("No Subject")), Action::openEmail);
            row.target = item.id;
            // The symbol follows the item and not the list it came from: a pinned email with a
            // reminder time shows the bell.
            row.symbol = item.remindAt ? QStringLiteral("bell") : QStringLiteral("pin");
            menu.push_back(std::move(row));
        }
    }
    if (!inputs.deadlines.empty()) {
        menu.push_back(header(QStringLiteral("Due This Week")));
        // The limit holds here whatever the caller passes: eight lines give five rows, the first
        // five.
        const auto count = std::min<std::size_t>(inputs.deadlines.size(), deadlineLimit);
        for (std::size_t index = 0; index < count; ++index) {
            const MenuBarDeadlines::Line& line = inputs.deadlines[index];
            MenuBarItem row = MenuBarItem::button(line.title, Action::openDeadline);
            // Opening a deadline takes both ids, the item's and its tracker's.
            row.target = line.id;
            row.tracker = line.trackerID;
            row.symbol = QStringLiteral("calendar");
            menu.push_back(std::move(row));
        }
    }
    menu.push_back(MenuBarItem::separator());

    // The submenu is there even without snippets, and then holds just the entry for making one.
    // With snippets, a separator sets the edit entry apart from them.
    MenuBarItem snippets{Kind::submenu, QStringLiteral("Copy Snippet"), Action::none, {}, {}, {}, {}, {}};
    for (const NoteTemplateRecord& snippet : inputs.snippets) {
        MenuBarItem row = MenuBarItem::button(snippet.name, Action::copySnippet);
        row.target = snippet.id;
        snippets.children.push_back(std::move(row));
    }
    if (!inputs.snippets.empty()) snippets.children.push_back(MenuBarItem::separator());
    snippets.children.push_back(MenuBarItem::button(
        inputs.snippets.empty() ? QStringLiteral("Make a Snippet…") : QStringLiteral("Edit Snippets…"),
        Action::editSnippets));
    menu.push_back(std::move(snippets));

    if (inputs.scan) {
        menu.push_back(MenuBarItem::separator());
        menu.push_back({Kind::text, inputs.scan->text, Action::none, {}, {}, {}, {}, {}});
        // One entry or the other, never both, so the menu offers the step that changes the current
        // state.
        menu.push_back(inputs.scan->paused ? MenuBarItem::button(QStringLiteral("Resume"), Action::resumeScan)
                                           : MenuBarItem::button(QStringLiteral("Pause"), Action::pauseScan));
    }
    menu.push_back(MenuBarItem::separator());
    menu.push_back(MenuBarItem::button(QStringLiteral("About Vantel"), Action::about));
    menu.push_back(
        MenuBarItem::button(QStringLiteral("Settings…"), Action::settings, QStringLiteral("Ctrl+,")));
    menu.push_back(MenuBarItem::separator());
    menu.push_back(
        MenuBarItem::button(QStringLiteral("Quit Vantel"), Action::quit, QStringLiteral("Ctrl+Q")));
    return menu;
}

// A missing setup version means that first-run setup is not done; any value counts as done, zero
// included.
bool MenuBarMenu::isPresent(std::optional<qint64> setupVersion, AppPresence presence) {
    return setupVersion.has_value() && presence != AppPresence::dock;
}

bool MenuBarMenu::isPresent(const PreferencesStore& preferences) {
    return isPresent(preferences.setupVersion(), preferences.presence());
}

}  // namespace vantel
