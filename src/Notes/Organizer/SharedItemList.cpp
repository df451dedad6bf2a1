/*
 * Hands out one shared list for equal contents, by comparing a new large list with those still in
 * use and dropping the new one when they match.
 */
#include "Notes/Organizer/SharedItemList.h"

#include <algorithm>

namespace vantel {

ItemList sharedItemList(std::vector<ApplicationSummary> items) {
    // Lists too small to be worth a comparison are not shared.
    constexpr std::size_t worthSharing = 256;
    if (items.size() < worthSharing)
        return std::make_shared<const std::vector<ApplicationSummary>>(std::move(items));
    // Weak pointers, so this record keeps no list alive after its last reader lets go.
    static std::vector<std::weak_ptr<const std::vector<ApplicationSummary>>> made;
    made.erase(std::remove_if(made.begin(), made.end(), [](const auto& list) { return list.expired(); }),
               made.end());
    for (const auto& weak : made)
        if (ItemList live = weak.lock(); live && live->size() == items.size() && *live == items) return live;
    ItemList list = std::make_shared<const std::vector<ApplicationSummary>>(std::move(items));
    made.push_back(list);
    return list;
}

}  // namespace vantel
