// The "Add to List" submenu of an email's menus: one entry per list in the model's order,
// a divider when there is a list, then "New List…", which asks the host to open the
// new-list alert. Offered only while advanced organising is on or a list or saved view
// exists. Main thread only.
#pragma once

#include "Appearance/Views/MenuCommand.h"
#include "Notes/Organizer/ThreadItem.h"

#include <functional>
#include <optional>

namespace vantel {

class HomeModel;

class AddToCollectionMenu {
public:
    static bool offered(const HomeModel& home, bool advanced);
    // None while not offered.
    static std::optional<MenuCommand> command(HomeModel& home, const ThreadItem& item, bool advanced,
                                              std::function<void()> newCollection);
};

}  // namespace vantel
