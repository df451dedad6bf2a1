// Where the Home window gets the pages that other areas build: Today, the email lists,
// search results, companies and a company's timeline, lists, tags, smart lists, the
// tracker's layouts, tabs, scan slot and item page, the quick-open palette and the
// Customize Today popover. Each kind has one builder; the app registers those that
// exist. A kind without a builder leaves the window to show its section's empty state.
//
// A builder gets the context (the models and settings, every page's same objects) and
// answers a new widget the window then owns, optionally with toolbar controls of its
// own. Main thread only.
#pragma once

#include "Notes/Organizer/ThreadItem.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

namespace vantel {

class Announcer;
class HomeModel;
class HomeViewSettings;
class InboxScanner;
class InternshipsModel;
class PreferencesStore;
class TeamSync;

// What the palette's entries reach outside Home; each may be empty (its entry then does
// nothing, or for the Rules page, counts no rule).
struct HomeAppActions {
    // Stores the Settings page to open (its raw name) and opens the Settings window.
    std::function<void(const QString& tab)> openSettings;
    // Activates the application and opens the diagnostics window when an opener exists.
    std::function<void()> openDiagnostics;
    // Composes the problem report.
    std::function<void()> reportProblem;
    // Whether at least one email rule is stored.
    std::function<bool()> hasEmailRules;
    // The shared-tracker sync, source of Today's approvals; none without team sharing.
    TeamSync* teamSync = nullptr;
};

struct HomePageContext {
    HomeModel& home;
    InternshipsModel& trackers;
    HomeViewSettings& settings;
    PreferencesStore* preferences = nullptr;
    InboxScanner* scanner = nullptr;  // absent when mail may not be read
    // Brings up the note window (AppWindows::show("main")).
    std::function<void()> openNoteWindow;
    // The email list page's rows, its header and its empty text (list pages only).
    std::vector<ThreadItem> emails;
    QWidget* header = nullptr;
    // The palette's actions (palette only): search puts the text into the search field.
    std::function<void(const QString&)> search;
    std::function<void()> close;
    Announcer* announcer = nullptr;       // the window's; none: silent
    const HomeAppActions* app = nullptr;  // none outside the application
};

struct HomePage {
    QWidget* widget = nullptr;
    // Controls the page adds to the window's toolbar, after the page item.
    std::vector<QWidget*> toolbarItems;
};

class HomePageFactory {
public:
    enum class Kind {
        today,
        emailList,  // Waiting and Pinned: the rows under the header it is given
        searchResults,
        companies,  // lays its own empty state over itself
        company,
        collection,
        taggedEmails,
        savedView,
        smartList,
        trackerList,
        trackerBoard,
        trackerChart,
        trackerKindTabs,
        trackerTopSlot,
        trackerItem,
        palette,
        customizeToday,
    };
    static constexpr int kindCount = int(Kind::customizeToday) + 1;

    using Builder = std::function<HomePage(const HomePageContext&)>;

    void registerPage(Kind kind, Builder builder) { builders_[std::size_t(kind)] = std::move(builder); }
    bool has(Kind kind) const { return bool(builders_[std::size_t(kind)]); }
    // An empty page when the kind has no builder.
    HomePage build(Kind kind, const HomePageContext& context) const;

private:
    std::array<Builder, kindCount> builders_;
};

}  // namespace vantel
