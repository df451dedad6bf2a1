/*
 * Builds the submenu that puts one email into a list. The offered check decides whether the
 * submenu exists at all, and each entry starts its model call through startOnHome when it is
 * chosen.
 */
#include "Home/Views/Emails/AddToCollectionMenu.h"

#include "Home/Views/Emails/EmailListServices.h"

namespace vantel {

bool AddToCollectionMenu::offered(const HomeModel& home, bool advanced) {
    return advanced || !home.collections().empty() || !home.savedViews().empty();
}

std::optional<MenuCommand> AddToCollectionMenu::command(HomeModel& home, const ThreadItem& item,
                                                        bool advanced, std::function<void()> newCollection) {
    // Past this check the submenu can still hold no list: advanced organising or a saved view is
    // enough, and then "New List…" stands alone.
    if (!offered(home, advanced)) return std::nullopt;
    HomeModel* model = &home;
    MenuCommands entries;
    for (const ChainRecord& list : home.collections()) {
        // The list's id and the email are copied because the entry runs long after this loop, when
        // the model's lists may have been replaced. The model is held by pointer and must outlive
        // the menu.
        entries.push_back(MenuCommand::action(list.name, [model, item, id = list.id] {
            startOnHome(*model, [item, id](HomeModel& m) { return m.add(item, id); });
        }));
    }
    if (!entries.empty()) entries.push_back(MenuCommand::separator());
    entries.push_back(MenuCommand::action(QString::fromUtf8("New List\u2026"), [newCollection] {
        if (newCollection) newCollection();
    }));
    return MenuCommand::submenu(QStringLiteral("Add to List"), std::move(entries));
}

}  // namespace vantel
