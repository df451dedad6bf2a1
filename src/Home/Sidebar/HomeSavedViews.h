// The Home model's smart lists (saved views) as the Home window reads them: the loaded
// records, the open one and opening one. The window reaches them only through here.
// Main thread only.
#pragma once

#include "Home/Model/HomeModel.h"
#include "Notes/Chains/SavedViewRecord.h"

#include <QCoroTask>

#include <optional>
#include <vector>

namespace vantel::HomeSavedViews {

std::vector<SavedViewRecord> records(const HomeModel& model);
std::optional<QUuid> selected(const HomeModel& model);
// Switches to the views page, clears the smart place and opens the saved view.
QCoro::Task<void> show(HomeModel& model, QUuid view);

}  // namespace vantel::HomeSavedViews
