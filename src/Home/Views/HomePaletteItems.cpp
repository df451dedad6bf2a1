#include "Home/Views/HomePaletteItems.h"

#include "Home/Model/HomeModel.h"
#include "Home/Sidebar/HomePageRules.h"
#include "Home/Sidebar/HomeViewSettings.h"
#include "Home/Views/Tracker/TrackerItemWords.h"
#include "Tracker/InternshipsModel.h"

#include <QPointer>

namespace vantel {

namespace {

using Section = HomeModel::Section;

QString idText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

template <typename Operation>
std::function<void()> onHome(HomeModel& home, Operation operation) {
    return [home = QPointer<HomeModel>(&home), operation] {
        [](QPointer<HomeModel> home, Operation operation) -> QCoro::Task<void> {
            if (!home) co_return;
            auto running = operation(*home);
            co_await running;
        }(home, operation);
    };
}

}  // namespace

std::vector<PaletteItem> HomePaletteItems::build(const HomePageContext& context) {
    HomeModel& home = context.home;
    const QPointer<HomeModel> model(&home);
    const QPointer<InternshipsModel> trackers(&context.trackers);
    const HomeAppActions app = context.app ? *context.app : HomeAppActions{};
    std::vector<PaletteItem> out;

    struct Place {
        const char* title;
        const char* symbol;
        Section section;
    };
    for (const Place& place : {Place{"Today", "sun.max", Section::today}, Place{"Waiting", "hourglass", Section::waiting},
                               Place{"Pinned", "pin", Section::pinned}, Place{"Companies", "building.2", Section::threads}}) {
        const Section section = place.section;
        out.push_back({QStringLiteral("place-") + QString::fromLatin1(place.title), QString::fromLatin1(place.title),
                       QStringLiteral("Place"), QString::fromLatin1(place.symbol), [model, section] {
                           if (!model) return;
                           if (model->section() != section) model->setSection(section);
                           if (section == Section::threads) HomePageRules::closeCompany(*model);
                       }});
    }

    const auto action = [&](const char* id, const char* title, const char* symbol, std::function<void()> run) {
        out.push_back({QString::fromLatin1(id), QString::fromUtf8(title), QStringLiteral("Action"),
                       QString::fromLatin1(symbol), std::move(run)});
    };
    action("new-note", "New Note", "square.and.pencil", [open = context.openNoteWindow] {
        if (open) open();
    });
    action("customize-today", "Customize Today…", "slider.horizontal.3", [model] {
        if (!model) return;
        if (model->section() != Section::today) model->setSection(Section::today);
        model->setCustomizingToday(true);
    });
    action("edit-sidebar", "Edit Sidebar…", "sidebar.left", [model] {
        if (model) model->setEditingSidebar(true);
    });
    action("diagnostics", "Mail Connection Diagnostics…", "stethoscope", [open = app.openDiagnostics] {
        if (open) open();
    });
    action("report-problem", "Report a Problem…", "exclamationmark.bubble", [report = app.reportProblem] {
        if (report) report();
    });

    // Read afresh on every build.
    const bool rules = context.settings.advancedOrganising() || (app.hasEmailRules && app.hasEmailRules());
    struct Page {
        const char* tab;
        const char* name;
        bool listed;
    };
    for (const Page& page : {Page{"general", "General", true}, Page{"appearance", "Appearance", true},
                             Page{"writing", "Writing", true}, Page{"rules", "Rules", rules},
                             Page{"data", "Data & Privacy", true}, Page{"account", "Account", true}}) {
        if (!page.listed) continue;
        const QString tab = QString::fromLatin1(page.tab);
        out.push_back({QStringLiteral("settings-") + tab, QStringLiteral("Settings: ") + QString::fromUtf8(page.name),
                       QStringLiteral("Settings"), QStringLiteral("gearshape"), [open = app.openSettings, tab] {
                           if (open) open(tab);
                       }});
    }

    for (const TrackerInfo& tracker : context.trackers.trackers()) {
        const QUuid id = tracker.id;
        out.push_back({QStringLiteral("tracker-") + idText(id), tracker.name, QStringLiteral("Tracker"),
                       QStringLiteral("tablecells"), [model, trackers, id] {
                           if (model && model->section() != Section::tracker) model->setSection(Section::tracker);
                           [](QPointer<InternshipsModel> trackers, QUuid id) -> QCoro::Task<void> {
                               if (!trackers) co_return;
                               trackers->setTrackerID(id);
                               trackers->setSelected(std::nullopt);
                               trackers->setEmails({});
                               auto loading = trackers->refresh();
                               co_await loading;
                           }(trackers, id);
                       }});
    }
    for (const TagRecord& tag : home.tags()) {
        const QUuid id = tag.id;
        out.push_back({QStringLiteral("tag-") + idText(id), tag.name, QStringLiteral("Tag"), QStringLiteral("tag"),
                       onHome(home, [id](HomeModel& h) { return h.showTag(id); })});
    }
    for (const ThreadSummary& thread : home.threads()) {
        const QUuid id = thread.id;
        out.push_back({QStringLiteral("company-") + idText(id), thread.name,
                       thread.domain && !thread.domain->isEmpty() ? *thread.domain : QStringLiteral("Company"),
                       QStringLiteral("building.2"), onHome(home, [id](HomeModel& h) { return h.showThread(id); })});
    }
    for (const ChainRecord& list : home.collections()) {
        const QUuid id = list.id;
        out.push_back({QStringLiteral("list-") + idText(id), list.name, QStringLiteral("List"),
                       QStringLiteral("list.bullet"), onHome(home, [id](HomeModel& h) { return h.showCollection(id); })});
    }
    for (const SavedViewRecord& view : home.savedViews()) {
        const QUuid id = view.id;
        out.push_back({QStringLiteral("view-") + idText(id), view.name, QStringLiteral("Smart List"),
                       QStringLiteral("line.3.horizontal.decrease"),
                       onHome(home, [id](HomeModel& h) { return h.showView(id); })});
    }
    // Tracker items by their company and name, kind the tracker's name; the item's page opens.
    for (const ApplicationSummary& item : home.applications()) {
        QString kind = QStringLiteral("Item");
        for (const TrackerInfo& tracker : context.trackers.trackers())
            if (tracker.id == item.trackerID) kind = tracker.name;
        const QString title = item.companyName.isEmpty() ? item.role : TrackerItemWords::itemLabel(item);
        const QUuid tracker = item.trackerID;
        const QUuid id = item.id;
        out.push_back({QStringLiteral("item-") + idText(id), title, kind, QStringLiteral("briefcase"),
                       [model, trackers, tracker, id] {
                           if (model && model->section() != Section::tracker) model->setSection(Section::tracker);
                           [](QPointer<InternshipsModel> trackers, QUuid tracker, QUuid id) -> QCoro::Task<void> {
                               if (!trackers) co_return;
                               trackers->setTrackerID(tracker);
                               trackers->setEmails({});
                               auto selecting = trackers->select(id);
                               co_await selecting;
                           }(trackers, tracker, id);
                       }});
    }
    // Search results stand in front of every page: a place chosen while a search is active
    // ends the search, so that the place shows.
    if (context.search) {
        for (PaletteItem& item : out) {
            if (item.id.startsWith(QLatin1String("settings-")) || item.kind == QLatin1String("Action"))
                continue;
            item.run = [search = context.search, run = std::move(item.run)] {
                search(QString());
                if (run) run();
            };
        }
    }
    return out;
}

}  // namespace vantel
