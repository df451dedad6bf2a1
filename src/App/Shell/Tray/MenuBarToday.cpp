/*
 * Joins the two lists in one pass, with a set of the ids already taken to drop repeats.
 */
#include "App/Shell/Tray/MenuBarToday.h"

#include <QSet>

namespace vantel {

std::vector<ThreadItem> MenuBarToday::items(const std::vector<ThreadItem>& reminders,
                                            const std::vector<ThreadItem>& pinned, int limit) {
    std::vector<ThreadItem> result;
    QSet<QUuid> seen;
    for (const auto* list : {&reminders, &pinned})
        for (const ThreadItem& item : *list) {
            // Tested before each item, so reminders can use up the whole limit and leave no room
            // for pinned emails.
            if (static_cast<int>(result.size()) >= limit) return result;
            if (seen.contains(item.id)) continue;
            seen.insert(item.id);
            result.push_back(item);
        }
    return result;
}

}  // namespace vantel
