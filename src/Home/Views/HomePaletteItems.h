// Everything the quick-open palette can reach, built afresh from the models each time:
// the four places, five actions, the Settings pages (Rules only with advanced organising
// or a stored rule), then one entry per tracker, tag, company, list, smart list and
// tracker item, in the models' orders. Each entry keeps copies of what it needs and addresses records by
// id, so a record renamed keeps its recents place and one deleted is simply not found.
// Main thread only.
#pragma once

#include "Home/Sidebar/PaletteMatch.h"
#include "Home/Views/HomePageFactory.h"

#include <vector>

namespace vantel {

namespace HomePaletteItems {

std::vector<PaletteItem> build(const HomePageContext& context);

}  // namespace HomePaletteItems

}  // namespace vantel
