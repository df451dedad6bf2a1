// One copy of a list of tracker items that two models read alike: Home keeps every open
// item, a tracker page its tracker's, and with one tracker in use the two are the same
// 40,000 items at a million emails. Main thread only.
#pragma once

#include "Notes/Organizer/ApplicationSummary.h"

#include <memory>
#include <vector>

namespace vantel {

using ItemList = std::shared_ptr<const std::vector<ApplicationSummary>>;

// `items` as a list never changed once made: another live list made here that equals it,
// else a new one.
ItemList sharedItemList(std::vector<ApplicationSummary> items);

}  // namespace vantel
