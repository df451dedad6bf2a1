/*
 * Collects the palette's entries into one vector, each with an id, a title, a kind, a symbol and a
 * closure that opens it. build() adds places, actions, Settings pages and trackers, then wraps the
 * places and trackers so that they end a search, and after that adds the records, whose closures
 * end the search themselves. The closures hold the models through QPointer, so an entry run after
 * a model is gone skips the part that needs it.
 */
#include "Home/Views/HomePaletteItems.h"

#include "Home/Model/HomeModel.h"
#include "Home/Sidebar/HomePageRules.h"
#include "Home/Sidebar/HomeViewSettings.h"
#include "Home/Views/Tracker/TrackerItemWords.h"
#include "Tracker/InternshipsModel.h"

#include <QPointer>

#include <cstdint>
#include <memory>

namespace vantel {

namespace {

using Section = HomeModel::Section;

// `prefix` and the id's digits in capitals, written straight into one string: QString's
// toUpper (the full Unicode mapping) was most of the cost of a large palette.
QString idText(QLatin1String prefix, const QUuid& id) {
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    // A UUID without braces has 36 characters, 32 digits and 4 hyphens. The text starts
    // uninitialised, so the writes below must fill every position and no more.
    QString text(prefix.size() + 36, Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : prefix) *out++ = QLatin1Char(c);
    // Writes the lowest `count` hex digits of the value, highest first: for a count of 4 the
    // shifts are 12, 8, 4 and 0, so 0x1a2b gives 1A2B and 0x2b gives 002B.
    const auto hex = [&](std::uint64_t value, int count) {
        for (int shift = 4 * (count - 1); shift >= 0; shift -= 4) *out++ = digits[(value >> shift) & 0xf];
    };
    hex(id.data1, 8);
    *out++ = u'-';
    hex(id.data2, 4);
    *out++ = u'-';
    hex(id.data3, 4);
    *out++ = u'-';
    // The first two bytes of data4 make the fourth group, the other six the last one: 0x8f and
    // 0x01 give 8F01.
    hex(std::uint64_t(id.data4[0]) << 8 | id.data4[1], 4);
    *out++ = u'-';
    std::uint64_t node = 0;
    for (int i = 2; i < 8; ++i) node = node << 8 | id.data4[i];
    hex(node, 12);
    return text;
}

// What a record's entry reaches, shared by every entry of one build: one capture a
// record, so that each entry costs one small closure.
struct Reach {
    QPointer<HomeModel> home;
    // May be empty, so it is checked before each call; an empty string passed to it ends the
    // search.
    std::function<void(const QString&)> search;
};

using Show = QCoro::Task<void> (HomeModel::*)(QUuid);

// Takes the HomeModel method as a pointer, so that tags, companies, lists and smart lists share
// one way of opening. The shared Reach keeps the search function and the model pointer available
// for as long as any entry holds it.
std::function<void()> showOnHome(const std::shared_ptr<const Reach>& reach, Show show, QUuid id) {
    return [reach, show, id] {
        // Search results stand in front of every page: the search ends so that the record shows.
        if (reach->search) reach->search(QString());
        // Model, method and id are parameters, not captures: a coroutine copies its parameters
        // into its frame, while captures stay in the lambda object, which is gone once this
        // statement ends. With captures, code after a suspension would read freed memory.
        [](QPointer<HomeModel> home, Show show, QUuid id) -> QCoro::Task<void> {
            if (!home) co_return;
            auto running = ((*home).*show)(id);
            co_await running;
        }(reach->home, show, id);
    };
}

}  // namespace

std::vector<PaletteItem> HomePaletteItems::build(const HomePageContext& context) {
    HomeModel& home = context.home;
    const QPointer<HomeModel> model(&home);
    const QPointer<InternshipsModel> trackers(&context.trackers);
    // Without app actions an empty set stands in: the entries are still listed, but those that
    // need a missing function do nothing.
    const HomeAppActions app = context.app ? *context.app : HomeAppActions{};
    std::vector<PaletteItem> out;
    // Room for 4 places, 5 actions, 6 Settings pages and one entry a record: 2 trackers and 3 tags
    // alone make 20. When Rules is left out, one slot stays spare.
    out.reserve(4 + 5 + 6 + context.trackers.trackers().size() + home.tags().size() + home.threads().size() +
                home.collections().size() + home.savedViews().size() + home.applications().size());

    struct Place {
        const char* title;
        const char* symbol;
        Section section;
    };
    for (const Place& place :
         {Place{"Today", "sun.max", Section::today}, Place{"Waiting", "hourglass", Section::waiting},
          Place{"Pinned", "pin", Section::pinned}, Place{"Companies", "building.2", Section::threads}}) {
        const Section section = place.section;
        // The id is made from the title, as in place-Today, so changing a title here changes the
        // id too.
        out.push_back({QStringLiteral("place-") + QString::fromLatin1(place.title),
                       QString::fromLatin1(place.title), QStringLiteral("Place"),
                       QString::fromLatin1(place.symbol), [model, section] {
                           if (!model) return;
                           // The section is set only when it differs, but Companies calls
                           // closeCompany even when it is already the current section.
                           if (model->section() != section) model->setSection(section);
                           if (section == Section::threads) HomePageRules::closeCompany(*model);
                       }});
    }

    // The title is read as UTF-8 because some titles hold an ellipsis character, which Latin-1
    // would split into several; ids and symbols are plain ASCII.
    const auto action = [&](const char* id, const char* title, const char* symbol,
                            std::function<void()> run) {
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
        out.push_back(
            {QStringLiteral("settings-") + tab, QStringLiteral("Settings: ") + QString::fromUtf8(page.name),
             QStringLiteral("Settings"), QStringLiteral("gearshape"), [open = app.openSettings, tab] {
                 if (open) open(tab);
             }});
    }

    for (const TrackerInfo& tracker : context.trackers.trackers()) {
        const QUuid id = tracker.id;
        out.push_back({idText(QLatin1String("tracker-"), id), tracker.name, QStringLiteral("Tracker"),
                       QStringLiteral("tablecells"), [model, trackers, id] {
                           if (model && model->section() != Section::tracker)
                               model->setSection(Section::tracker);
                           // As in showOnHome, the coroutine gets its values as parameters so that
                           // they last across the wait.
                           [](QPointer<InternshipsModel> trackers, QUuid id) -> QCoro::Task<void> {
                               if (!trackers) co_return;
                               // The new id is set and the old selection and emails are cleared
                               // before refresh() starts, so the reload doesn't begin with the
                               // former tracker's item still selected.
                               trackers->setTrackerID(id);
                               trackers->setSelected(std::nullopt);
                               trackers->setEmails({});
                               auto loading = trackers->refresh();
                               co_await loading;
                           }(trackers, id);
                       }});
    }
    // Search results stand in front of every page: a place chosen while a search is active
    // ends the search, so that the place shows.
    if (context.search) {
        // Wraps only what has been added so far. The loop must stay ahead of the records below,
        // whose closures already end the search and would otherwise do it twice.
        for (PaletteItem& item : out) {
            // Settings pages are told by their id prefix and actions by their kind; both leave a
            // running search as it is.
            if (item.id.startsWith(QLatin1String("settings-")) || item.kind == QLatin1String("Action"))
                continue;
            // The old closure is moved into the new one before the assignment replaces it, and
            // runs after the search has ended.
            item.run = [search = context.search, run = std::move(item.run)] {
                search(QString());
                if (run) run();
            };
        }
    }

    const auto reach = std::make_shared<const Reach>(Reach{model, context.search});
    for (const TagRecord& tag : home.tags())
        out.push_back({idText(QLatin1String("tag-"), tag.id), tag.name, QStringLiteral("Tag"),
                       QStringLiteral("tag"), showOnHome(reach, &HomeModel::showTag, tag.id)});
    // A company's kind is its domain, or the word Company when the domain is unset or empty.
    for (const ThreadSummary& thread : home.threads())
        out.push_back(
            {idText(QLatin1String("company-"), thread.id), thread.name,
             thread.domain && !thread.domain->isEmpty() ? *thread.domain : QStringLiteral("Company"),
             QStringLiteral("building.2"), showOnHome(reach, &HomeModel::showThread, thread.id)});
    for (const ChainRecord& list : home.collections())
        out.push_back({idText(QLatin1String("list-"), list.id), list.name, QStringLiteral("List"),
                       QStringLiteral("list.bullet"),
                       showOnHome(reach, &HomeModel::showCollection, list.id)});
    for (const SavedViewRecord& view : home.savedViews())
        out.push_back({idText(QLatin1String("view-"), view.id), view.name, QStringLiteral("Smart List"),
                       QStringLiteral("line.3.horizontal.decrease"),
                       showOnHome(reach, &HomeModel::showView, view.id)});
    // Tracker items by their company and name, kind the tracker's name; the item's page opens.
    for (const ApplicationSummary& item : home.applications()) {
        // Stays "Item" when no loaded tracker has the item's trackerID.
        QString kind = QStringLiteral("Item");
        for (const TrackerInfo& tracker : context.trackers.trackers())
            if (tracker.id == item.trackerID) kind = tracker.name;
        // Without a company name the role alone is the title.
        const QString title = item.companyName.isEmpty() ? item.role : TrackerItemWords::itemLabel(item);
        const QUuid tracker = item.trackerID;
        const QUuid id = item.id;
        out.push_back({idText(QLatin1String("item-"), id), title, kind, QStringLiteral("briefcase"),
                       [reach, trackers, tracker, id] {
                           if (reach->search) reach->search(QString());
                           const QPointer<HomeModel>& model = reach->home;
                           if (model && model->section() != Section::tracker)
                               model->setSection(Section::tracker);
                           [](QPointer<InternshipsModel> trackers, QUuid tracker,
                              QUuid id) -> QCoro::Task<void> {
                               if (!trackers) co_return;
                               // The item's own tracker is set first, so that it is current by the
                               // time select() looks for the item. Unlike a tracker's entry, this
                               // one doesn't clear the selection, as select() follows at once.
                               trackers->setTrackerID(tracker);
                               trackers->setEmails({});
                               auto selecting = trackers->select(id);
                               co_await selecting;
                           }(trackers, tracker, id);
                       }});
    }
    return out;
}

}  // namespace vantel
