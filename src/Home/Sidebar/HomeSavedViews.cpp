#include "Home/Sidebar/HomeSavedViews.h"

namespace vantel::HomeSavedViews {

// The model keeps no saved views yet: there are none to list, open or select.
std::vector<SavedViewRecord> records(const HomeModel&) {
    return {};
}

std::optional<QUuid> selected(const HomeModel&) {
    return std::nullopt;
}

QCoro::Task<void> show(HomeModel& model, QUuid) {
    model.setSection(HomeModel::Section::views);
    co_return;
}

}  // namespace vantel::HomeSavedViews
