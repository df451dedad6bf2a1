// The follow-up entries a host puts into its own menu for one email: the "Status", "Due"
// and "Remind Me" submenus and the pin button. Each entry starts one task that awaits the
// Home model call for the email as drawn; "Pick Date and Time…" asks the host to open the
// reminder sheet. Main thread only.
#pragma once

#include "Appearance/Views/MenuCommand.h"
#include "Notes/Organizer/ThreadItem.h"

#include <functional>

namespace vantel {

class Clock;
class HomeModel;

class EmailFollowUpMenu {
public:
    static MenuCommands commands(HomeModel& home, const ThreadItem& item, const Clock& clock,
                                 std::function<void()> pickReminder);
};

}  // namespace vantel
