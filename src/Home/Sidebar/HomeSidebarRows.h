// The sidebar's content, derived without widgets from what the models loaded and the
// view settings: the place tiles with their grid, the "Recent" companies, "Trackers",
// "Lists" (or "Review") with the smart places, and "Tags"; each row's title, symbol,
// badge, pick, help and whether it can be dragged; and the order text a drag writes.
// Nothing is cached: the sidebar derives it again on every change. Pure; any thread.
#pragma once

#include "Home/Model/HomeLayout.h"
#include "Home/Model/HomeModel.h"
#include "Home/Sidebar/HomeSidebarPick.h"
#include "Notes/Organizer/ChainRecord.h"
#include "Notes/Organizer/SavedViewRecord.h"
#include "Notes/Organizer/TagRecord.h"
#include "Notes/Organizer/ThreadSummary.h"
#include "Notes/Organizer/TrackerInfo.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vantel {

class HomeViewSettings;
class InternshipsModel;

struct SidebarTeam {
    QString id;
    QString name;
};

// Everything the sidebar reads, gathered once per change.
struct HomeSidebarInputs {
    // The companies the sidebar may show; from() gives only the five it shows.
    std::vector<ThreadSummary> threads;
    std::vector<TrackerInfo> trackers;
    bool usesInternships = false;
    bool internshipsHoldItems = false;
    std::vector<ChainRecord> collections;
    std::vector<SavedViewRecord> savedViews;
    std::vector<TagRecord> tags;
    // Absent without a teams model.
    std::optional<std::vector<SidebarTeam>> teams;
    bool advanced = false;
    QString hiddenText = SidebarPlace::defaultHidden();
    QString listOrder;
    QString trackerOrder;
    // Tile counts.
    int todayCount = 0;
    int waitingCount = 0;
    int pinnedCount = 0;
    int companiesCount = 0;

    // From the two models and the settings (Today's count at `now` in the Home model's
    // zone); `teams` stays absent.
    static HomeSidebarInputs from(const HomeModel& home, const InternshipsModel& trackers,
                                  const HomeViewSettings& settings, bool usesInternships,
                                  Clock::WallTime now);
};

struct SidebarTile {
    QString title;
    QString symbol;
    HomeModel::Section section;
    int count = 0;
    std::optional<SidebarPlace> hides;  // none for Today, which cannot be hidden
    // Grid place: two columns; a spanning tile takes both.
    int row = 0;
    int column = 0;
    bool spans = false;

    // The title alone below 1, else "Title, N".
    QString accessibleLabel() const;
};

struct SidebarRow {
    enum class Kind { company, tracker, list, view, smartPlace, tag };
    Kind kind;
    QString id;  // the record's UUID text (upper case, no braces); the smart filter's raw name
    QString title;
    QString symbol;
    std::optional<QString> tagColor;  // a tag row's stored colour text
    int badge = 0;                    // 0 shows none
    HomeSidebarPick pick;
    QString help;
    QString accessibilityHint;
    bool draggable = false;
    std::optional<SidebarPlace> place;  // a smart place's
};

struct SidebarSection {
    enum class Kind { tiles, recent, trackers, lists, tags };
    Kind kind;
    QString header;  // empty for the tiles
    std::vector<SidebarRow> rows;
    bool collapsible = false;  // only Tags
};

namespace HomeSidebarRows {

// "ABCDEF01-…": the order settings' identifier of a record.
QString idText(const QUuid& id);

std::vector<SidebarTile> tiles(const HomeSidebarInputs& in);

// The five companies of the newest mail, newest first; ties keep the list's order.
std::vector<ThreadSummary> recentCompanies(const std::vector<ThreadSummary>& threads);
std::vector<ThreadSummary> recentCompanies(const HomeSidebarInputs& in);
std::vector<TrackerInfo> trackerRows(const HomeSidebarInputs& in);
bool showsLists(const HomeSidebarInputs& in);
std::vector<SidebarRow> listRows(const HomeSidebarInputs& in);
std::vector<SidebarRow> smartPlaces(const HomeSidebarInputs& in);
QString teamName(const HomeSidebarInputs& in, const std::optional<QString>& teamID);
// The help text of a smart place (plain, not translated).
QString smartPlaceHelp(SidebarPlace place);

// Every shown section, top to bottom; the tiles section holds no rows (the grid is one row).
std::vector<SidebarSection> sections(const HomeSidebarInputs& in);

// A drag inside one section: the ids of its draggable rows in their shown order, the
// dragged rows (offsets into that list) and the destination offset (0 … size, before
// which they land). Answers the new order, every shown id once, or none when the drop
// is refused (a row of another section, or offsets outside the section).
std::optional<QStringList> moved(const QStringList& ids, std::vector<int> offsets, int destination);

// "1 item", "0 items", "25 items" for the shown tracker; "items" for any other.
QString trackerCount(const InternshipsModel& trackers, const QUuid& tracker);

}  // namespace HomeSidebarRows

}  // namespace vantel
