// The sidebar's selection value and the one road between it and the two models. Reading
// derives the pick from the Home model's section and selections and the tracker model's
// shown tracker; writing changes only those models (the page switch at once, anything
// that reloads in a main-thread task the caller neither awaits nor cancels). No copy of
// the selection is kept anywhere else, so every surface that changes the models moves
// the sidebar too.
#pragma once

#include "Home/Lists/SmartFilter.h"
#include "Home/Model/HomeModel.h"

#include <QHashFunctions>
#include <QUuid>

#include <optional>
#include <variant>

namespace vantel {

class InternshipsModel;

namespace SidebarPicks {
struct Section {
    HomeModel::Section section;
    bool operator==(const Section&) const = default;
};
struct Thread {
    QUuid id;
    bool operator==(const Thread&) const = default;
};
struct Tracker {
    QUuid id;
    bool operator==(const Tracker&) const = default;
};
struct List {
    QUuid id;
    bool operator==(const List&) const = default;
};
struct View {
    QUuid id;
    bool operator==(const View&) const = default;
};
struct Smart {
    SmartFilter filter;
    bool operator==(const Smart&) const = default;
};
struct Tag {
    QUuid id;
    bool operator==(const Tag&) const = default;
};
}  // namespace SidebarPicks

// The cases in their declared order; the index is the ordinal that hashing feeds first.
using HomeSidebarPick =
    std::variant<SidebarPicks::Section, SidebarPicks::Thread, SidebarPicks::Tracker, SidebarPicks::List,
                 SidebarPicks::View, SidebarPicks::Smart, SidebarPicks::Tag>;

// The ordinal, then the payload: the section's ordinal, the UUID or the filter's raw name.
size_t qHash(const HomeSidebarPick& pick, size_t seed = 0);

namespace SidebarSelection {

std::optional<HomeSidebarPick> get(const HomeModel& home, const InternshipsModel& trackers);
// None does nothing.
void set(HomeModel& home, InternshipsModel& trackers, const std::optional<HomeSidebarPick>& pick);

// Whether a tile of `section` shows as selected: the pick names it, or it is the
// Companies tile while any company page is shown.
bool tileSelected(const HomeModel& home, const InternshipsModel& trackers, HomeModel::Section section);

}  // namespace SidebarSelection

}  // namespace vantel
