/*
 * Translates between the sidebar's selection value and the two models. get() looks at the Home
 * model's section first and then at the selection belonging to it; set() goes the other way, with
 * one branch per pick type. Plain sections are written directly, while picks that load something
 * start a coroutine holding the model through a QPointer. Nothing is stored here, so what get()
 * answers after a set() depends on what the models then hold.
 */
#include "Home/Sidebar/HomeSidebarPick.h"

#include "Notes/Organizer/TrackerInfo.h"
#include "Tracker/InternshipsModel.h"

#include <QPointer>

namespace vantel {

namespace {

// std::visit needs an overload for each alternative, so a new pick type without one here fails to
// build, whereas set() would silently ignore it. The leading :: reaches Qt's global overloads,
// which vantel's own qHash would otherwise hide.
struct PayloadHash {
    size_t seed;
    size_t operator()(const SidebarPicks::Section& p) const { return ::qHash(int(p.section), seed); }
    size_t operator()(const SidebarPicks::Thread& p) const { return ::qHash(p.id, seed); }
    size_t operator()(const SidebarPicks::Tracker& p) const { return ::qHash(p.id, seed); }
    size_t operator()(const SidebarPicks::List& p) const { return ::qHash(p.id, seed); }
    size_t operator()(const SidebarPicks::View& p) const { return ::qHash(p.id, seed); }
    size_t operator()(const SidebarPicks::Smart& p) const { return ::qHash(p.filter.rawValue(), seed); }
    size_t operator()(const SidebarPicks::Tag& p) const { return ::qHash(p.id, seed); }
};

// Each reloading pick runs as its own task; the models may go before it resumes.
template <typename Body>
void startTask(HomeModel& home, Body body) {
    // The lambda captures nothing on purpose: parameters are moved into the coroutine's frame and
    // outlive a suspension, but captures would die with the temporary closure.
    [](QPointer<HomeModel> model, Body run) -> QCoro::Task<void> {
        if (!model) co_return;
        auto task = run(*model);
        co_await task;
    }(QPointer<HomeModel>(&home), std::move(body));
}

QCoro::Task<void> showTracker(QPointer<InternshipsModel> trackers, QUuid id) {
    if (!trackers) co_return;
    trackers->setTrackerID(id);
    // The open item and the emails are cleared before the reload is awaited, so neither lingers
    // from the former tracker. Nothing touches the model after the await, hence the single null
    // check.
    trackers->setSelected(std::nullopt);
    trackers->setEmails({});
    auto loading = trackers->refresh();
    co_await loading;
}

}  // namespace

size_t qHash(const HomeSidebarPick& pick, size_t seed) {
    // The index hash seeds the payload hash, so a List and a Tag with the same UUID feed in
    // different ordinals, 3 and 6.
    const size_t ordinal = ::qHash(int(pick.index()), seed);
    return std::visit(PayloadHash{ordinal}, pick);
}

namespace SidebarSelection {

using Section = HomeModel::Section;

std::optional<HomeSidebarPick> get(const HomeModel& home, const InternshipsModel& trackers) {
    switch (home.section()) {
        case Section::today:
        case Section::waiting:
        case Section::pinned:
            return SidebarPicks::Section{home.section()};
        case Section::threads:
            if (const auto& id = home.selectedThread()) return SidebarPicks::Thread{*id};
            return SidebarPicks::Section{Section::threads};
        case Section::tracker:
            // With no tracker chosen yet, the built-in one counts as picked.
            return SidebarPicks::Tracker{trackers.trackerID().value_or(TrackerInfo::internshipsID())};
        case Section::collections:
            if (const auto& id = home.selectedCollection()) return SidebarPicks::List{*id};
            return std::nullopt;
        case Section::tags:
            if (const auto& id = home.selectedTag()) return SidebarPicks::Tag{*id};
            return std::nullopt;
        case Section::views:
            // An open saved view wins over a smart filter if both are set.
            if (const auto id = home.selectedView()) return SidebarPicks::View{*id};
            if (const auto& smart = home.selectedSmart()) return SidebarPicks::Smart{*smart};
            return std::nullopt;
    }
    return std::nullopt;
}

void set(HomeModel& home, InternshipsModel& trackers, const std::optional<HomeSidebarPick>& pick) {
    if (!pick) return;
    std::visit(
        [&](const auto& p) {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, SidebarPicks::Section>) {
                home.setSection(p.section);
                // The selected company must be cleared too, or get() would still answer its Thread
                // pick instead of the section.
                if (p.section == Section::threads) {
                    home.setSelectedThread(std::nullopt);
                    home.setThreadTagFilter({});
                    home.setItems({});
                }
            } else if constexpr (std::is_same_v<P, SidebarPicks::Thread>) {
                startTask(home, [id = p.id](HomeModel& m) { return m.showThread(id); });
            } else if constexpr (std::is_same_v<P, SidebarPicks::Tracker>) {
                home.setSection(Section::tracker);
                // Runs even for the tracker already shown: picking it again closes its item.
                showTracker(QPointer<InternshipsModel>(&trackers), p.id);
            } else if constexpr (std::is_same_v<P, SidebarPicks::List>) {
                startTask(home, [id = p.id](HomeModel& m) { return m.showCollection(id); });
            } else if constexpr (std::is_same_v<P, SidebarPicks::View>) {
                startTask(home, [id = p.id](HomeModel& m) { return m.showView(id); });
            } else if constexpr (std::is_same_v<P, SidebarPicks::Smart>) {
                startTask(home, [filter = p.filter](HomeModel& m) { return m.showSmart(filter); });
            } else if constexpr (std::is_same_v<P, SidebarPicks::Tag>) {
                startTask(home, [id = p.id](HomeModel& m) { return m.showTag(id); });
            }
        },
        *pick);
}

bool tileSelected(const HomeModel& home, const InternshipsModel& trackers, HomeModel::Section section) {
    // With a company open, get() answers a Thread pick, which never equals a Section pick, so the
    // Companies tile is settled before the comparison.
    if (section == Section::threads && home.section() == Section::threads) return true;
    const auto pick = get(home, trackers);
    return pick && *pick == HomeSidebarPick{SidebarPicks::Section{section}};
}

}  // namespace SidebarSelection

}  // namespace vantel
