// The tray menu's "Today" rows: the day's reminder emails, then its pinned emails,
// each email once (its first place wins), at most `limit`.
#pragma once

#include "Notes/Organizer/ThreadItem.h"

#include <vector>

namespace vantel {

struct MenuBarToday {
    static std::vector<ThreadItem> items(const std::vector<ThreadItem>& reminders,
                                         const std::vector<ThreadItem>& pinned, int limit);
};

}  // namespace vantel
