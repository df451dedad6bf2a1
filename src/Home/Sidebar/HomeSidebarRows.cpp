/*
 * Turns a snapshot of the models and settings into the sidebar's tiles, rows and sections. from()
 * takes the snapshot, and sections() then builds the list top to bottom by calling the row
 * builders, which read only that snapshot. tiles() lays out the grid separately, because the tiles
 * section carries no rows. User-chosen orders are applied by the builders through SidebarOrder
 * with idText() identifiers, and moved() works out the new order after a drag. trackerCount() is
 * the exception that reads the tracker model directly.
 */
#include "Home/Sidebar/HomeSidebarRows.h"

#include "Home/Sidebar/HomePageRules.h"
#include "Home/Sidebar/HomeViewSettings.h"
#include "Tracker/InternshipsModel.h"

#include <algorithm>
#include <set>

namespace vantel {

// Collects the values by copy, so the builders need neither model afterwards. The teams are not
// filled in, which makes teamName() fall back to its general wording for shared trackers.
HomeSidebarInputs HomeSidebarInputs::from(const HomeModel& home, const InternshipsModel& trackers,
                                          const HomeViewSettings& settings, bool usesInternships,
                                          Clock::WallTime now) {
    HomeSidebarInputs in;
    in.usesInternships = usesInternships;
    in.internshipsHoldItems = trackers.internshipsHoldItems();
    in.advanced = settings.advancedOrganising();
    in.hiddenText = settings.hiddenText();
    in.listOrder = settings.listOrder();
    in.trackerOrder = settings.trackerOrder();
    // Trimmed to at most five companies here, so the whole list is not copied on each change. The
    // tile's count below must therefore come from the model's full list, not from this field.
    in.threads = HomeSidebarRows::recentCompanies(home.threads());
    in.trackers = trackers.trackers();
    in.collections = home.collections();
    in.savedViews = home.savedViews();
    in.tags = home.tags();
    const TodaySummary today = home.today(now, home.zone);
    // Today's badge adds three lists: 2 reminders, 1 due item and 3 deadlines give 6.
    in.todayCount = int(today.reminders.size() + today.due.size() + today.deadlines.size());
    in.waitingCount = int(home.waitingItems().size());
    in.pinnedCount = int(home.pinned().size());
    in.companiesCount = int(home.threads().size());
    return in;
}

QString SidebarTile::accessibleLabel() const {
    if (count < 1) return title;
    return title + QStringLiteral(", ") + QString::number(count);
}

namespace HomeSidebarRows {

using Section = HomeModel::Section;
using Place = SidebarPlace::Case;

QString idText(const QUuid& id) {
    // Qt writes UUIDs in lower case, so the conversion is needed to get the upper-case form used
    // as row id and order key.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::vector<SidebarTile> tiles(const HomeSidebarInputs& in) {
    const QSet<SidebarPlace> hidden = SidebarPlace::hidden(in.hiddenText);
    std::vector<SidebarTile> shown;
    // Today is added before any hidden check and carries no place to hide, so the list is never
    // empty and index 0 is Today in the layout loop.
    shown.push_back({QStringLiteral("Today"), QStringLiteral("sun.max.fill"), Section::today, in.todayCount,
                     std::nullopt});
    const auto add = [&](Place place, const char* title, const char* symbol, Section section, int count) {
        if (!hidden.contains(SidebarPlace{place}))
            shown.push_back(
                {QString::fromUtf8(title), QString::fromUtf8(symbol), section, count, SidebarPlace{place}});
    };
    add(Place::waiting, "Waiting", "hourglass", Section::waiting, in.waitingCount);
    add(Place::pinned, "Pinned", "pin.fill", Section::pinned, in.pinnedCount);
    add(Place::companies, "Companies", "building.2.fill", Section::threads, in.companiesCount);

    // An odd count lets Today take the first row alone; the rest fill rows of two.
    const bool todaySpans = shown.size() % 2 == 1;
    // Slots count grid cells from the top left, two to a row. With all four tiles, slots 0 to 3
    // give Today (0,0), Waiting (0,1), Pinned (1,0) and Companies (1,1). With three, Today spans
    // row 0 and the others take slots 2 and 3, which are (1,0) and (1,1).
    int slot = 0;
    for (std::size_t index = 0; index < shown.size(); ++index) {
        SidebarTile& tile = shown[index];
        if (index == 0 && todaySpans) {
            tile.spans = true;
            // Skips both cells of the first row; the spanning tile keeps its default row 0 and
            // column 0.
            slot = 2;
            continue;
        }
        tile.row = slot / 2;
        tile.column = slot % 2;
        ++slot;
    }
    return shown;
}

std::vector<ThreadSummary> recentCompanies(const std::vector<ThreadSummary>& threads) {
    // The five are chosen through pointers: a copy of every company to sort was 100,000 rows.
    std::vector<const ThreadSummary*> dated;
    // Companies without a mail date are left out, so fewer than five may come back even from a
    // long list.
    for (const ThreadSummary& thread : threads)
        if (thread.lastMailDate) dated.push_back(&thread);
    // The cap also keeps the middle iterator of the partial sort within the vector when fewer than
    // five are dated.
    const std::size_t shown = std::min<std::size_t>(dated.size(), 5);
    // Ties keep the model's order, which is the order of the pointers.
    std::partial_sort(dated.begin(), dated.begin() + std::ptrdiff_t(shown), dated.end(),
                      [](const ThreadSummary* a, const ThreadSummary* b) {
                          if (*a->lastMailDate != *b->lastMailDate)
                              return *a->lastMailDate > *b->lastMailDate;
                          // std::partial_sort is not stable, so the tie needs this explicit rule.
                          // Comparing the addresses is meaningful because they all point into the
                          // one vector passed in.
                          return a < b;
                      });
    std::vector<ThreadSummary> recent;
    recent.reserve(shown);
    for (std::size_t i = 0; i < shown; ++i) recent.push_back(*dated[i]);
    return recent;
}

std::vector<ThreadSummary> recentCompanies(const HomeSidebarInputs& in) {
    // The input from from() is already trimmed and sorted; running the selection again leaves it
    // unchanged, and it also covers inputs filled in by other means.
    return recentCompanies(in.threads);
}

std::vector<TrackerInfo> trackerRows(const HomeSidebarInputs& in) {
    std::vector<TrackerInfo> rows = in.trackers;
    // The fallback row is added before the removal below, so it goes through the same test. The
    // result can thus be empty, and sections() then drops the whole section.
    if (rows.empty())
        rows.push_back({TrackerInfo::internshipsID(), QStringLiteral("Applications"), true, std::nullopt});
    // Items filed there show it even to whoever skipped saying they were job hunting.
    if (!in.usesInternships && !in.internshipsHoldItems)
        std::erase_if(rows, [](const TrackerInfo& t) { return t.isInternships; });
    return SidebarOrder::apply(
        std::move(rows), [](const TrackerInfo& t) { return idText(t.id); }, in.trackerOrder);
}

bool showsLists(const HomeSidebarInputs& in) {
    // Existing lists or saved views show even with advanced organising off, so turning the setting
    // off does not make them unreachable here. The answer also picks the section's header in
    // sections().
    return in.advanced || !in.collections.empty() || !in.savedViews.empty();
}

// Lists come first and saved views after them, but both go through one order text, so a drag can
// mix the two kinds. The braces fill SidebarRow by position: a field added in its middle means
// changing every such initialiser in this file.
std::vector<SidebarRow> listRows(const HomeSidebarInputs& in) {
    std::vector<SidebarRow> rows;
    for (const ChainRecord& list : in.collections)
        rows.push_back({SidebarRow::Kind::list,
                        idText(list.id),
                        list.name,
                        QStringLiteral("list.bullet"),
                        std::nullopt,
                        list.itemCount,
                        SidebarPicks::List{list.id},
                        {},
                        {},
                        true,
                        std::nullopt});
    for (const SavedViewRecord& view : in.savedViews)
        rows.push_back({SidebarRow::Kind::view,
                        idText(view.id),
                        view.name,
                        QStringLiteral("line.3.horizontal.decrease.circle"),
                        std::nullopt,
                        0,
                        SidebarPicks::View{view.id},
                        {},
                        {},
                        true,
                        std::nullopt});
    return SidebarOrder::apply(std::move(rows), [](const SidebarRow& r) { return r.id; }, in.listOrder);
}

QString smartPlaceHelp(SidebarPlace place) {
    switch (place.which) {
        case Place::openChecklist:
            return QStringLiteral("Emails whose notes still have unticked checklist items.");
        case Place::notedNotTagged:
            return QStringLiteral("Emails with a note and no tags.");
        case Place::quiet:
            return QStringLiteral(
                "Open or waiting emails from companies whose latest email is more than 7 days old.");
        case Place::weeklyReview:
            return QStringLiteral(
                "Tagged emails with nothing new from their company for 7 days. Mark them done or set a "
                "reminder.");
        default:
            return {};
    }
}

namespace {

QString smartPlaceSymbol(SidebarPlace place) {
    switch (place.which) {
        case Place::openChecklist:
            return QStringLiteral("checklist");
        case Place::notedNotTagged:
            return QStringLiteral("tag.slash");
        case Place::quiet:
            return QStringLiteral("hourglass");
        case Place::weeklyReview:
            return QStringLiteral("calendar.badge.checkmark");
        default:
            return {};
    }
}

QString trackerSymbol(const TrackerInfo& tracker) {
    // The built-in tracker's symbol wins even if the tracker also has a team.
    if (tracker.isInternships) return QStringLiteral("briefcase");
    if (tracker.teamID) return QStringLiteral("person.2");
    return QStringLiteral("square.stack.3d.up");
}

}  // namespace

std::vector<SidebarRow> smartPlaces(const HomeSidebarInputs& in) {
    const QSet<SidebarPlace> hidden = SidebarPlace::hidden(in.hiddenText);
    std::vector<SidebarRow> rows;
    for (const Place which : SidebarPlace::allCases) {
        const SidebarPlace place{which};
        // A place and its filter are matched by raw name alone. A place whose name matches no
        // filter gets no row and no error, so the two sets of names must stay in step.
        const auto filter = SmartFilter::fromRawValue(place.rawValue());
        if (!filter || hidden.contains(place)) continue;
        rows.push_back({SidebarRow::Kind::smartPlace,
                        place.rawValue(),
                        place.title(),
                        smartPlaceSymbol(place),
                        std::nullopt,
                        0,
                        SidebarPicks::Smart{*filter},
                        smartPlaceHelp(place),
                        {},
                        false,
                        place});
    }
    return rows;
}

// Falls back to the general wording when the teams are absent, the tracker has no team id, or the
// id is not among the known teams.
QString teamName(const HomeSidebarInputs& in, const std::optional<QString>& teamID) {
    if (in.teams && teamID) {
        for (const SidebarTeam& team : *in.teams)
            if (team.id == *teamID) return team.name;
    }
    return QStringLiteral("your team");
}

// The tiles and the Lists or Review section are always present, the latter even without rows.
// Recent, Trackers and Tags appear only when they have at least one row.
std::vector<SidebarSection> sections(const HomeSidebarInputs& in) {
    std::vector<SidebarSection> out;
    out.push_back({SidebarSection::Kind::tiles, {}, {}, false});

    SidebarSection recent{SidebarSection::Kind::recent, QStringLiteral("Recent"), {}, false};
    for (const ThreadSummary& thread : recentCompanies(in))
        recent.rows.push_back({SidebarRow::Kind::company,
                               idText(thread.id),
                               thread.name,
                               QStringLiteral("building.2"),
                               std::nullopt,
                               thread.itemCount,
                               SidebarPicks::Thread{thread.id},
                               QStringLiteral("Open ") + thread.name,
                               {},
                               false,
                               std::nullopt});
    if (!recent.rows.empty()) out.push_back(std::move(recent));

    SidebarSection trackers{SidebarSection::Kind::trackers, QStringLiteral("Trackers"), {}, false};
    for (const TrackerInfo& tracker : trackerRows(in)) {
        const QString help =
            tracker.teamID ? QStringLiteral("Shared with ") + teamName(in, tracker.teamID) : QString();
        trackers.rows.push_back({SidebarRow::Kind::tracker, idText(tracker.id), tracker.name,
                                 trackerSymbol(tracker), std::nullopt, 0, SidebarPicks::Tracker{tracker.id},
                                 help, help, true, std::nullopt});
    }
    if (!trackers.rows.empty()) out.push_back(std::move(trackers));

    const bool lists = showsLists(in);
    SidebarSection review{SidebarSection::Kind::lists,
                          lists ? QStringLiteral("Lists") : QStringLiteral("Review"),
                          lists ? listRows(in) : std::vector<SidebarRow>{}, false};
    // Smart places follow the ordered lists and are not draggable, so they stay outside the order
    // a drag writes.
    for (SidebarRow& row : smartPlaces(in)) review.rows.push_back(std::move(row));
    out.push_back(std::move(review));

    SidebarSection tags{SidebarSection::Kind::tags, QStringLiteral("Tags"), {}, true};
    for (const TagRecord& tag : in.tags)
        tags.rows.push_back({SidebarRow::Kind::tag,
                             idText(tag.id),
                             tag.name,
                             QStringLiteral("tag.fill"),
                             tag.color,
                             tag.emailCount,
                             SidebarPicks::Tag{tag.id},
                             {},
                             {},
                             false,
                             std::nullopt});
    if (!tags.rows.empty()) out.push_back(std::move(tags));
    return out;
}

// The destination counts positions in the list before the drag. For A B C D with offsets 0 and 2
// and destination 3, the dragged rows are A C and the rest B D; both dragged rows lay above 3, so
// they land at 3 - 2 = 1, giving B A C D.
std::optional<QStringList> moved(const QStringList& ids, std::vector<int> offsets, int destination) {
    if (offsets.empty() || destination < 0 || destination > ids.size()) return std::nullopt;
    // Sorting puts the smallest and largest offsets at the ends, so checking those two covers the
    // whole range.
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    if (offsets.front() < 0 || offsets.back() >= ids.size()) return std::nullopt;
    QStringList dragged, rest;
    int before = 0;  // dragged rows above the destination shift it up
    const std::set<int> picked(offsets.begin(), offsets.end());
    for (int index = 0; index < ids.size(); ++index) {
        // Walking the ids in order keeps the dragged rows in their shown order, whatever order the
        // offsets came in.
        if (picked.count(index)) {
            dragged << ids[index];
            if (index < destination) ++before;
        } else {
            rest << ids[index];
        }
    }
    // Cannot go below 0, since only indexes smaller than the destination were counted. A
    // destination equal to the size appends the rows at the end.
    const int at = destination - before;
    QStringList result = rest.mid(0, at);
    result << dragged << rest.mid(at);
    return result;
}

QString trackerCount(const InternshipsModel& trackers, const QUuid& tracker) {
    // An unset tracker id differs from every tracker, so the plain word is also the answer before
    // any tracker is chosen, even for the built-in one that get() then treats as picked.
    if (trackers.trackerID() != tracker) return QStringLiteral("items");
    const int total = HomePageRules::shownItems(trackers);
    return total == 1 ? QStringLiteral("1 item") : QString::number(total) + QStringLiteral(" items");
}

}  // namespace HomeSidebarRows

}  // namespace vantel
