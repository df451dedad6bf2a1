// The commands of the sidebar's tag, list, smart-list and tracker rows and of its "New…"
// menu, as MenuCommand lists, and the one presentation state they write. A command
// either sets a field of HomeSidebarPresentation (which the sidebar turns into its sheet,
// alert or confirmation, then writes back on every way of closing) or starts one task on
// the GUI thread that awaits a model operation and is never cancelled.
//
// `flat` false gives a row's context menu; true gives its accessibility actions, without
// submenus and with titles that say what they do. Main thread only; the models outlive it.
#pragma once

#include "Appearance/Views/MenuCommand.h"
#include "Notes/Organizer/ChainRecord.h"
#include "Notes/Organizer/SavedViewRecord.h"
#include "Notes/Organizer/TagRecord.h"
#include "Notes/Organizer/TrackerInfo.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantel {

class HomeModel;
class InternshipsModel;

// A team the user belongs to, as the teams model lists it.
struct SidebarTeamRow {
    QString id;
    QString name;
    bool hasKey = false;  // whether this computer holds the team's key
    bool operator==(const SidebarTeamRow&) const = default;
};

// What the tracker name sheet is opened for: a new tracker, or renaming one.
struct TrackerNamePurpose {
    std::optional<TrackerInfo> renaming;  // none: a new tracker
    bool operator==(const TrackerNamePurpose&) const = default;
};

struct TrackerShareChoice {
    TrackerInfo tracker;
    SidebarTeamRow team;
    bool operator==(const TrackerShareChoice&) const = default;
};

// The sidebar's sheets, alerts and confirmations: each open while its field holds a value.
struct HomeSidebarPresentation {
    std::optional<TrackerNamePurpose> naming;
    std::optional<TrackerInfo> deleting;
    std::optional<TrackerShareChoice> sharing;
    bool editingStages = false;
    bool editingFields = false;
    bool newList = false;
    bool newSmartList = false;
    std::optional<SavedViewRecord> editingView;
    std::optional<ChainRecord> renamingList;
    std::optional<SavedViewRecord> renamingView;
    std::optional<TagRecord> renamingTag;
    QString newName;  // the rename field; the rename commands fill it before opening
};

class HomeSidebarCommands {
public:
    struct Teams {
        bool signedIn = false;
        std::vector<SidebarTeamRow> rows;
    };

    // What other areas supply; an empty member leaves its items out or disabled.
    struct Hooks {
        // Absent without a teams model.
        std::function<std::optional<Teams>()> teams;
        // Both set when the application has a team sync.
        std::function<QCoro::Task<void>(QUuid tracker)> stopSharing;
        std::function<QCoro::Task<bool>(QUuid tracker, QString team)> share;
        // Hands the loaded tracker's dates to the calendar; the item is disabled without it.
        std::function<void(const QString& trackerName)> offerCalendar;
        // The file flows of the CSV items.
        std::function<void(const QString& trackerName, const QString& text)> exportCSV;
        std::function<QCoro::Task<void>(QString trackerName)> importCSV;
        // Whether the sheets of other areas exist; their items stay disabled until then.
        bool hasNameSheet = false;
        bool hasStageEditor = false;
        bool hasFieldEditor = false;
        bool hasSmartListEditor = false;
    };

    HomeSidebarCommands(HomeModel& home, InternshipsModel& trackers, HomeSidebarPresentation& state,
                        std::function<void()> stateChanged);

    Hooks hooks;

    MenuCommands tagCommands(const TagRecord& tag, bool flat);
    MenuCommands listCommands(const ChainRecord& list);
    MenuCommands viewCommands(const SavedViewRecord& view);
    MenuCommands trackerCommands(const TrackerInfo& tracker, bool flat);
    // "New List…", "New Smart List…" and a divider while lists show, then "New Tracker…".
    MenuCommands addMenu(bool showsLists);

    // The teams a tracker may be shared with: none for the built-in or an already shared
    // tracker, none while signed out; else those whose key this computer holds.
    static std::vector<SidebarTeamRow> shareTeams(const TrackerInfo& tracker,
                                                  const std::optional<Teams>& teams);
    // Delete “Jobs” for everyone in Design? / Delete “Jobs” and its 1 item?
    static QString deleteQuestion(const TrackerInfo& tracker, const QString& teamName, const QString& count);
    static QString deleteMessage(const TrackerInfo& tracker);
    static QString shareQuestion(const TrackerShareChoice& choice);
    static QString shareMessage();

    // Turns the Home model's request into its presentation and clears the request.
    void takeRequest();

private:
    // Shows the tracker page, makes `tracker` current, loads it, then runs `step`.
    void makeCurrentThen(const TrackerInfo& tracker, std::function<QCoro::Task<void>()> step);
    void changed() {
        if (stateChanged_) stateChanged_();
    }

    HomeModel& home_;
    InternshipsModel& trackers_;
    HomeSidebarPresentation& state_;
    std::function<void()> stateChanged_;
    // Cleared when the commands go, so a task resuming later leaves the state alone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

public:
    ~HomeSidebarCommands() { *alive_ = false; }
    HomeSidebarCommands(const HomeSidebarCommands&) = delete;
    HomeSidebarCommands& operator=(const HomeSidebarCommands&) = delete;
};

}  // namespace vantel
