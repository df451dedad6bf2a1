// The one empty state of the Home pages: the section's symbol, its sentence (or the
// page's own) split into a title and a detail at the first ". ", and at most one button
// that leads on (open the note window, make a list or smart list, go to Today). Without
// the organiser store it says so and offers nothing. Keeps no state.
#pragma once

#include "Appearance/Views/VantelEmptyState.h"
#include "Home/Model/HomeModel.h"

#include <functional>
#include <optional>

namespace vantel {

class HomeEmptyState final : public VantelEmptyState {
    Q_OBJECT
public:
    HomeEmptyState(HomeModel& model, HomeModel::Section section, bool available,
                   const std::optional<QString>& text, std::function<void()> openNoteWindow,
                   QWidget* parent = nullptr);

    HomeModel::Section section() const { return section_; }

private:
    HomeModel::Section section_;
};

}  // namespace vantel
