/*
 * Builds the widgets of the Home window and the table that turns a page kind into a widget.
 * factory() returns a function that makes a new HomeView on each call, pointing it at the
 * environment's models and at the shared table from pages(); the table's functions run later, each
 * with the context of the page to be shown. Models and settings are borrowed by pointer or
 * reference throughout, so they must outlive the widgets. ModelDemoHome works on a HomeModel and
 * an InternshipsModel alone, without touching a widget.
 */
#include "App/Home/HomeWindowContent.h"

#include "App/Environment/AppEnvironment.h"
#include "Appearance/Announcements/Announcer.h"
#include "Appearance/Views/Confirming.h"
#include "Appearance/Views/FileChoosing.h"
#include "Appearance/Views/NamePrompting.h"
#include "Appearance/Views/SystemAlerting.h"
#include "Home/Model/HomeModel.h"
#include "Home/Sidebar/HomeViewSettings.h"
#include "Home/Views/CustomizeTodayView.h"
#include "Home/Views/Emails/HomeEmailListView.h"
#include "Home/Views/Emails/SmartListPages.h"
#include "Home/Views/HomePaletteItems.h"
#include "Home/Views/HomeSidebar.h"
#include "Home/Views/HomeSidebarCommands.h"
#include "Home/Views/HomeView.h"
#include "Home/Views/QuickOpenPalette.h"
#include "Home/Views/Timelines/CollectionTimelineView.h"
#include "Home/Views/Timelines/SavedViewEditor.h"
#include "Home/Views/Timelines/TaggedEmailsView.h"
#include "Home/Views/Timelines/ThreadListView.h"
#include "Home/Views/Timelines/ThreadTimelineView.h"
#include "Home/Views/TodayView.h"
#include "Home/Views/Tracker/ApplicationDetailView.h"
#include "Home/Views/Tracker/ApplicationKindTabs.h"
#include "Home/Views/Tracker/ApplicationListView.h"
#include "Home/Views/Tracker/EditStagesSheet.h"
#include "Home/Views/Tracker/FieldDrafts.h"
#include "Home/Views/Tracker/FlowChartView.h"
#include "Home/Views/Tracker/TrackerBoardView.h"
#include "Home/Views/Tracker/TrackerCalendarOffer.h"
#include "Home/Views/Tracker/TrackerTopSlotView.h"
#include "Tracker/InternshipsModel.h"

#include <QHBoxLayout>
#include <QPointer>

namespace vantel {

namespace {

// Both directions of the mapping read this table: section() looks for the enum value, setSection()
// for the name. A section added to HomeModel needs a row here, or section() returns an empty
// string for it and setSection() ignores its name.
const std::array<std::pair<HomeModel::Section, const char*>, 8> sectionNames{{
    {HomeModel::Section::today, "today"},
    {HomeModel::Section::waiting, "waiting"},
    {HomeModel::Section::pinned, "pinned"},
    {HomeModel::Section::threads, "threads"},
    {HomeModel::Section::tracker, "tracker"},
    {HomeModel::Section::collections, "collections"},
    {HomeModel::Section::tags, "tags"},
    {HomeModel::Section::views, "views"},
}};

// The email lists' shared services over a page's context and the running environment.
EmailListServices emailServices(const HomePageContext& context) {
    EmailListServices services;
    services.home = &context.home;
    services.settings = &context.settings;
    // Without a running environment the snippets keep their default value, as there is nothing to
    // take them from.
    if (AppEnvironment* environment = AppEnvironment::current()) services.snippets = &environment->snippets();
    return services;
}

}  // namespace

std::function<QWidget*()> HomeWindowContent::factory(AppEnvironment& environment,
                                                     std::function<void()> openNoteWindow,
                                                     Announcer* announcer, HomeAppActions app) {
    // Filled in only when the caller gave none, so a caller's own answer is kept. The function
    // reads the rules on each call and so follows rules added or removed later.
    if (!app.hasEmailRules)
        app.hasEmailRules = [&environment] { return !environment.emailRules().rules().isEmpty(); };
    // Taken once, when the factory is made, and shared by the windows it builds; the scanner and
    // the models below are asked for again at each opening.
    if (!app.teamSync) app.teamSync = environment.teamSync();
    // Everything but the environment is captured by value; the environment is a reference and must
    // stay valid as long as this function can be called. The widget is made without a parent, so
    // the caller takes it over.
    return [&environment, openNoteWindow = std::move(openNoteWindow), announcer, app]() -> QWidget* {
        HomeView::Inputs inputs;
        inputs.home = &environment.home();
        inputs.trackers = &environment.internships();
        inputs.preferences = &environment.preferences();
        inputs.scanner = environment.scanner();
        inputs.sceneDefaults = &environment.defaults();
        inputs.pages = &pages();
        inputs.openNoteWindow = openNoteWindow;
        inputs.announcer = announcer;
        inputs.app = app;
        auto* view = new HomeView(std::move(inputs));
        view->sidebar()->savedViewEditor = [&environment, announcer](QWidget* parent,
                                                                     std::optional<SavedViewRecord> record) {
            SavedViewEditor::present(parent, environment.home(), std::move(record),
                                     announcer ? *announcer : Announcer::silent());
        };
        HomeSidebarCommands::Hooks& hooks = view->sidebar()->commands().hooks;
        hooks.hasSmartListEditor = true;
        // Sharing a tracker: the teams whose key this computer holds, while signed in.
        hooks.teams = [&environment]() -> std::optional<HomeSidebarCommands::Teams> {
            const TeamsModel& teams = environment.teams();
            HomeSidebarCommands::Teams offered;
            offered.signedIn = teams.state().kind == TeamsModel::State::Kind::signedIn;
            // Teams without a key are listed too, marked by hasKey, and being signed out does not
            // empty the list: signedIn travels beside the rows.
            for (const TeamsModel::TeamRow& row : teams.teamRows())
                offered.rows.push_back({row.id, row.name, row.hasKey});
            return offered;
        };
        // Without team sync these two hooks stay as the sidebar made them. The test happens once
        // per window, while the functions fetch teamSync() again on each call, so it has to remain
        // present as long as the window can use them.
        if (environment.teamSync()) {
            hooks.share = [&environment](QUuid tracker, QString team) {
                return environment.teamSync()->share(tracker, std::move(team));
            };
            hooks.stopSharing = [&environment](QUuid tracker) {
                return environment.teamSync()->stopSharing(tracker);
            };
        }
        return view;
    };
}

const HomePageFactory& HomeWindowContent::pages() {
    // Built on the first call and const from then on, with the windows sharing the result. A new
    // page kind therefore belongs in registerPages(); nothing can be added through the returned
    // reference.
    static const HomePageFactory table = [] {
        HomePageFactory built;
        registerPages(built);
        return built;
    }();
    return table;
}

std::function<void()>& HomeWindowContent::openSettings() {
    // Empty until it is assigned through the returned reference. Being local to the function, it
    // exists by its first use, whatever the order in which other statics are initialised.
    static std::function<void()> open;
    return open;
}

// Fills the table with one function per page kind. Each gets the context when a page is wanted and
// returns a widget with its toolbar items; empty braces in second place mean no items, and only
// the company page supplies some. What a callback needs after the call is captured as a pointer or
// a copy, because the context reference itself is only sure to be valid during the call.
void HomeWindowContent::registerPages(HomePageFactory& pages) {
    pages.registerPage(HomePageFactory::Kind::today, [](const HomePageContext& context) -> HomePage {
        // A context without app actions has no team sync to offer, so Approvals::of() gets null.
        return {new TodayView(context.home, context.trackers, context.settings, Clock::system(),
                              TodayView::Approvals::of(context.app ? context.app->teamSync : nullptr)),
                {}};
    });
    pages.registerPage(HomePageFactory::Kind::emailList, [](const HomePageContext& context) -> HomePage {
        HomeModel* home = &context.home;
        // Read once, while the page is built, to choose between two sources of rows. Waiting and
        // Pinned start with an empty list and fetch their rows from the model; any other section
        // shows context.emails as given.
        const auto section = home->section();
        // A page that follows the model takes its rows from there once, not twice.
        const bool follows = section == HomeModel::Section::waiting || section == HomeModel::Section::pinned;
        auto* page =
            new HomeEmailListView(emailServices(context), std::nullopt,
                                  follows ? std::vector<ThreadItem>{} : context.emails, true, context.header);
        // The function that fetches the rows and the signal that announces a change have to match:
        // followedChanged goes with waitingItems(), pinnedChanged with pinned(). With the wrong
        // signal the page would keep old rows.
        if (section == HomeModel::Section::waiting)
            page->follow([home] { return home->waitingItems(); }, {&HomeModel::followedChanged});
        else if (section == HomeModel::Section::pinned)
            page->follow([home] { return home->pinned(); }, {&HomeModel::pinnedChanged});
        return {page, {}};
    });
    pages.registerPage(HomePageFactory::Kind::searchResults, [](const HomePageContext& context) -> HomePage {
        return {new HomeSearchResultsView(emailServices(context)), {}};
    });
    pages.registerPage(HomePageFactory::Kind::taggedEmails, [](const HomePageContext& context) -> HomePage {
        return {new TaggedEmailsView(emailServices(context)), {}};
    });
    pages.registerPage(HomePageFactory::Kind::smartList, [](const HomePageContext& context) -> HomePage {
        return {new SmartFilterEmailsView(emailServices(context)), {}};
    });
    pages.registerPage(HomePageFactory::Kind::savedView, [](const HomePageContext& context) -> HomePage {
        return {new SavedViewEmailsView(emailServices(context)), {}};
    });
    pages.registerPage(HomePageFactory::Kind::companies, [](const HomePageContext& context) -> HomePage {
        return {new ThreadListView(context.home, context.openNoteWindow), {}};
    });
    pages.registerPage(HomePageFactory::Kind::company, [](const HomePageContext& context) -> HomePage {
        // One alert service for the company pages of the whole run: the page gets only a pointer,
        // so the service has to outlive it.
        static SystemAlerting alerts;
        ThreadTimelineView::Inputs inputs;
        inputs.model = &context.home;
        inputs.prompts = &NamePrompting::dialogs();
        inputs.files = &FileChoosing::system();
        inputs.alerts = &alerts;
        HomeViewSettings* settings = &context.settings;
        // A function rather than a bool, so that the page sees the setting as it is when it asks,
        // not as it was when the page was built.
        inputs.advanced = [settings] { return settings->advancedOrganising(); };
        auto* page = new ThreadTimelineView(std::move(inputs));
        // The toolbar items come from the page itself, so it has to exist before they can be asked
        // for.
        return {page, page->toolbarItems()};
    });
    pages.registerPage(HomePageFactory::Kind::collection, [](const HomePageContext& context) -> HomePage {
        return {new CollectionTimelineView(context.home), {}};
    });
    pages.registerPage(HomePageFactory::Kind::trackerList, [](const HomePageContext& context) -> HomePage {
        // The context's announcer may be null, and the silent one stands in for it.
        Announcer& announcer = context.announcer ? *context.announcer : Announcer::silent();
        return {new ApplicationListView(context.trackers, Confirming::messageBoxes(), announcer), {}};
    });
    pages.registerPage(HomePageFactory::Kind::trackerBoard, [](const HomePageContext& context) -> HomePage {
        return {new TrackerBoardView(context.trackers), {}};
    });
    pages.registerPage(HomePageFactory::Kind::trackerChart, [](const HomePageContext& context) -> HomePage {
        return {new FlowChartView(context.trackers), {}};
    });
    pages.registerPage(HomePageFactory::Kind::trackerKindTabs, [](const HomePageContext& context) {
        auto* tabs = new ApplicationKindTabs(context.trackers);
        // Its natural size, at the leading edge.
        auto* box = new QWidget;
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(tabs);
        // The stretch takes up the spare width, which would otherwise go to the tabs.
        row->addStretch();
        return HomePage{box, {}};
    });
    pages.registerPage(HomePageFactory::Kind::trackerTopSlot, [](const HomePageContext& context) -> HomePage {
        AppEnvironment* environment = AppEnvironment::current();
        // Preferences and defaults are handed over by dereferencing, so when either source is null
        // there is no view to build and an empty page goes back.
        if (!context.preferences || !environment) return {};
        return {new TrackerTopSlotView(*context.preferences, context.scanner, environment->defaults(),
                                       [] {
                                           // Looked up when the view calls it, so openSettings()
                                           // may be set after this page was built; until then the
                                           // call does nothing.
                                           if (openSettings()) openSettings()();
                                       }),
                {}};
    });
    pages.registerPage(HomePageFactory::Kind::palette, [](const HomePageContext& context) -> HomePage {
        auto* palette = new QuickOpenPalette(HomePaletteItems::build(context), context.search, context.close,
                                             context.announcer);
        // The entries follow the models while the palette is shown.
        const auto rebuild = [palette, context] { palette->setItems(HomePaletteItems::build(context)); };
        // One loop can hold these signals because they share one member type; trackersChanged
        // belongs to another class and is connected by itself. The palette is the context object
        // of each connection, so Qt drops them when it is destroyed and rebuild cannot run on a
        // dead pointer. rebuild keeps its own copy of the page context.
        for (auto signal :
             {&HomeModel::tagsChanged, &HomeModel::threadsChanged, &HomeModel::collectionsChanged,
              &HomeModel::savedViewsChanged, &HomeModel::applicationsChanged})
            QObject::connect(&context.home, signal, palette, rebuild);
        QObject::connect(&context.trackers, &InternshipsModel::trackersChanged, palette, rebuild);
        return {palette, {}};
    });
    pages.registerPage(HomePageFactory::Kind::customizeToday, [](const HomePageContext& context) -> HomePage {
        return {new CustomizeTodayView(context.settings), {}};
    });
    pages.registerPage(HomePageFactory::Kind::trackerItem, [](const HomePageContext& context) -> HomePage {
        // The page is rebuilt for every item it shows; typed field values live here so that
        // switching items never drops them.
        static FieldDrafts drafts;
        Announcer& announcer = context.announcer ? *context.announcer : Announcer::silent();
        auto* page = new ApplicationDetailView(context.trackers, announcer, NamePrompting::dialogs(),
                                               Confirming::messageBoxes(), &drafts);
        page->offerCalendar = offerTrackerCalendar;
        InternshipsModel* trackers = &context.trackers;
        // A pointer, since capturing the reference by value would copy the Announcer.
        Announcer* speaker = &announcer;
        QObject::connect(page, &ApplicationDetailView::editingStages, page, [page, trackers, speaker] {
            EditStagesSheet::present(*trackers, Confirming::messageBoxes(), *speaker, page);
        });
        return {page, {}};
    });
}

QString ModelDemoHome::section() const {
    for (const auto& [section, name] : sectionNames)
        if (section == home_.section()) return QString::fromLatin1(name);
    return {};
}

// The names differ, so at most one row matches and the loop needs no break. An unknown name leaves
// the section as it is, and case counts: "Today" does not match "today".
void ModelDemoHome::setSection(const QString& name) {
    for (const auto& [section, raw] : sectionNames)
        if (name == QLatin1String(raw)) home_.setSection(section);
}

bool ModelDemoHome::flag(Flag flag) const {
    switch (flag) {
        case Flag::showingPalette:
            return home_.showingPalette();
        case Flag::customizingToday:
            return home_.customizingToday();
        case Flag::editingSidebar:
            return home_.editingSidebar();
    }
    // The switch has no default case, so a compiler that warns about unhandled enumerators can
    // point out a new flag; until it gets a case, it reads as off.
    return false;
}

// Only switches flags on; nothing here clears one.
void ModelDemoHome::setFlag(Flag flag) {
    switch (flag) {
        case Flag::showingPalette:
            home_.setShowingPalette(true);
            break;
        case Flag::customizingToday:
            // Today is chosen first, so that customizing is switched on with its own page already
            // selected.
            home_.setSection(HomeModel::Section::today);
            home_.setCustomizingToday(true);
            break;
        case Flag::editingSidebar:
            home_.setEditingSidebar(true);
            break;
    }
}

// Shows the first company whose name equals the given one exactly; with no match the page stays as
// it is. A refresh runs only while the list is empty, so companies already loaded are used as they
// are.
QCoro::Task<void> ModelDemoHome::showCompany(const QString& name) {
    QPointer<HomeModel> home(&home_);
    // The demo data may still be loading: the companies come with the first refresh.
    if (home_.threads().empty()) {
        auto loading = home_.refresh();
        co_await loading;
        // The model may have been destroyed while the refresh ran. home_ is a plain reference and
        // cannot tell, so the QPointer is asked before the model is used again.
        if (!home) co_return;
    }
    for (const ThreadSummary& thread : home_.threads()) {
        if (thread.name != name) continue;
        // The coroutine ends right after this wait. If the thread list changed meanwhile, going on
        // with the loop would use iterators that no longer hold.
        auto showing = home_.showThread(thread.id);
        co_await showing;
        co_return;
    }
}

QCoro::Task<void> ModelDemoHome::selectFirstTrackerItem() {
    QPointer<InternshipsModel> trackers(&trackers_);
    auto loading = trackers_.refresh();
    co_await loading;
    if (!trackers) co_return;
    // Only the first group is looked at: with no groups, or an empty first one, this stays empty
    // and select() gets no id. The id is copied out, so it does not depend on the list while
    // select() runs.
    std::optional<QUuid> first;
    if (!trackers_.groups().empty() && !trackers_.groups().front().applications.empty())
        first = trackers_.groups().front().applications.front().id;
    auto selecting = trackers_.select(first);
    co_await selecting;
}

}  // namespace vantel
