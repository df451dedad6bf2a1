/*
 * Works out what the Home page shows from the state of the two models: page, title, page key,
 * notice, page item, counts and the text for an empty section. Wherever the search text is
 * consulted, it outranks the chosen section. A few functions act on the models in return:
 * dismiss(), closeCompany() and runEmptyAction(), which carries out the button that emptyState()
 * names. Nothing is stored here, so each answer holds only for the moment it is asked.
 */
#include "Home/Sidebar/HomePageRules.h"

#include "Mail/ChosenMailClient.h"

#include "Tracker/InternshipsModel.h"

namespace vantel::HomePageRules {

namespace {

// A missing id becomes an empty string, so a key built from it has nothing in that place.
QString idText(const std::optional<QUuid>& id) {
    return id ? id->toString(QUuid::WithoutBraces).toUpper() : QString();
}

// Comes back empty both when nothing is chosen and when the chosen id is not among the records, so
// callers need one fallback for the two cases.
template <typename Records>
std::optional<QString> nameOf(const Records& records, const std::optional<QUuid>& id) {
    if (!id) return std::nullopt;
    for (const auto& record : records)
        if (record.id == *id) return record.name;
    return std::nullopt;
}

QString sectionName(Section section) {
    switch (section) {
        case Section::today:
            return QStringLiteral("today");
        case Section::waiting:
            return QStringLiteral("waiting");
        case Section::pinned:
            return QStringLiteral("pinned");
        case Section::threads:
            return QStringLiteral("threads");
        case Section::tracker:
            return QStringLiteral("tracker");
        case Section::collections:
            return QStringLiteral("collections");
        case Section::tags:
            return QStringLiteral("tags");
        case Section::views:
            return QStringLiteral("views");
    }
    return {};
}

// Zero gives no text at all, 1 gives "1 email" and 3 gives "3 emails". The plural just adds an
// "s", so `one` must be a word that allows it.
std::optional<QString> counted(int count, const QString& one) {
    if (count == 0) return std::nullopt;
    return QString::number(count) + QLatin1Char(' ') + one + (count == 1 ? QString() : QStringLiteral("s"));
}

}  // namespace

// Search wins over each section. Sections with a selection split in two: the page of the chosen
// thing, or the one for no choice. Only the presence of an id counts here, not whether its record
// is loaded.
Page page(const HomeModel& home) {
    if (!home.searchText().isEmpty()) return Page::search;
    switch (home.section()) {
        case Section::today:
            return Page::today;
        case Section::waiting:
            return Page::waiting;
        case Section::pinned:
            return Page::pinned;
        case Section::threads:
            return home.selectedThread() ? Page::company : Page::companies;
        case Section::tracker:
            return Page::tracker;
        case Section::collections:
            return home.selectedCollection() ? Page::collection : Page::collectionsEmpty;
        case Section::tags:
            return home.selectedTag() ? Page::tag : Page::tagsEmpty;
        case Section::views:
            // A saved view goes before a smart list when both are set. title() asks in the same
            // order, and the two must agree or the heading would belong to another page.
            if (home.selectedView()) return Page::savedView;
            if (home.selectedSmart()) return Page::smartList;
            return Page::viewsEmpty;
    }
    return Page::today;
}

// Follows the same branches as page(). A chosen id without a loaded record falls back to the
// section's general name, so a company page can be headed "Companies" until its record is there.
QString title(const HomeModel& home, const InternshipsModel& trackers) {
    if (!home.searchText().isEmpty()) return QStringLiteral("Search");
    switch (home.section()) {
        case Section::today:
            return QStringLiteral("Today");
        case Section::waiting:
            return QStringLiteral("Waiting");
        case Section::pinned:
            return QStringLiteral("Pinned");
        case Section::threads:
            return nameOf(home.threads(), home.selectedThread()).value_or(QStringLiteral("Companies"));
        case Section::tracker:
            if (const auto tracker = trackers.tracker()) return tracker->name;
            return QStringLiteral("Applications");
        case Section::collections:
            return nameOf(home.collections(), home.selectedCollection()).value_or(QStringLiteral("Lists"));
        case Section::tags:
            return nameOf(home.tags(), home.selectedTag()).value_or(QStringLiteral("Tags"));
        case Section::views:
            // If the chosen view has no record, the smart list is tried next, and "Lists" comes
            // last.
            if (const auto name = nameOf(home.savedViews(), home.selectedView())) return *name;
            if (const auto& smart = home.selectedSmart()) return smart->title();
            return QStringLiteral("Lists");
    }
    return {};
}

// For the tracker the key changes with the tracker, the selected application and the layout; with
// neither id set and the list layout it is "tracker---list". For companies it changes with the
// chosen one. Choosing another tag, collection or view leaves the key as it was, since those
// sections use their bare name.
QString pageKey(const HomeModel& home, const InternshipsModel& trackers, const QString& trackerLayout) {
    if (!home.searchText().isEmpty()) return QStringLiteral("search");
    switch (home.section()) {
        case Section::tracker:
            return QStringLiteral("tracker-") + idText(trackers.trackerID()) + QLatin1Char('-') +
                   idText(trackers.selected()) + QLatin1Char('-') + trackerLayout;
        case Section::threads:
            return QStringLiteral("threads-") + idText(home.selectedThread());
        default:
            return sectionName(home.section());
    }
}

// Only one notice shows at a time, the first that applies: a refusal, then a failed change, then a
// failed load. One further down appears once those above it are cleared.
Notice notice(const HomeModel& home, const InternshipsModel& trackers) {
    if (trackers.refusal()) return Notice::refused;
    if (home.actionFailed() || trackers.actionFailed()) return Notice::actionFailed;
    if (home.failed() || trackers.failed()) return Notice::loadFailed;
    return Notice::none;
}

// The refusal's wording is read from the model again here, so a refusal cleared after notice() was
// asked gives an empty text.
QString noticeText(Notice notice, const InternshipsModel& trackers) {
    switch (notice) {
        case Notice::refused:
            return trackers.refusal().value_or(QString());
        case Notice::actionFailed:
            return QStringLiteral("That change didn't save. Try again.");
        case Notice::loadFailed:
            return QStringLiteral("Home couldn't load everything. It tries again on the next change.");
        case Notice::none:
            break;
    }
    return {};
}

// Clears refusals and failed changes but leaves the load failures alone, so a load notice stays,
// or comes into view, after this call.
void dismiss(HomeModel& home, InternshipsModel& trackers) {
    if (home.actionFailed()) home.setActionFailed(false);
    if (trackers.actionFailed()) trackers.setActionFailed(false);
    trackers.setRefusal(std::nullopt);
}

// While a search is on there is no item. An open company or a selected application gets the way
// back; the tracker offers the layout picker only when nothing is selected in it.
PageItem pageItem(const HomeModel& home, const InternshipsModel& trackers) {
    if (!home.searchText().isEmpty()) return PageItem::none;
    switch (home.section()) {
        case Section::today:
            return PageItem::customizeToday;
        case Section::threads:
            return home.selectedThread() ? PageItem::companyReturn : PageItem::none;
        case Section::tracker:
            return trackers.selected() ? PageItem::trackerReturn : PageItem::layoutPicker;
        default:
            return PageItem::none;
    }
}

QString trackerReturnHelp(const InternshipsModel& trackers) {
    const auto tracker = trackers.tracker();
    return QStringLiteral("Back to ") + (tracker ? tracker->name : QStringLiteral("the tracker"));
}

// The tag filter and the items go together with the selection, so that neither is left over from
// the closed company. With no company selected, page() answers with the list of companies.
void closeCompany(HomeModel& home) {
    home.setSelectedThread(std::nullopt);
    home.setThreadTagFilter({});
    home.setItems({});
}

std::optional<QString> emailCount(int count) {
    return counted(count, QStringLiteral("email"));
}

std::optional<QString> itemCount(int count) {
    return counted(count, QStringLiteral("item"));
}

// Has two sources: the store's counts while they are present, otherwise a sum over the loaded
// groups, where groups of 3 and 4 applications make 7.
int shownItems(const InternshipsModel& trackers) {
    // While only the first screen is held, the store counted them.
    if (const auto& counts = trackers.firstScreenCounts()) {
        // The kind filter counts only in the internships tracker; elsewhere the total for all
        // kinds is used. The kind's enum value is the index into `kinds`, so the two must keep the
        // same order.
        const std::optional<JobKind> kind = trackers.isInternships() ? trackers.kindFilter() : std::nullopt;
        return kind ? counts->kinds[std::size_t(*kind)] : counts->all;
    }
    int total = 0;
    for (const CompanyGroup& group : trackers.groups()) total += int(group.applications.size());
    return total;
}

// A stored "chart" is honoured only for the internships tracker and reads as a list in the others.
// The stored text itself is not changed, so the chart is back when that tracker is shown again.
// Empty or unknown text gives the list too.
TrackerLayout trackerLayout(const QString& stored, bool isInternships) {
    if (stored == QLatin1String("board")) return TrackerLayout::board;
    if (stored == QLatin1String("chart") && isInternships) return TrackerLayout::chart;
    return TrackerLayout::list;
}

// An unopened database outranks the caller's own text, which in turn outranks the section's
// standard message.
QString emptyMessage(Section section, bool available, const std::optional<QString>& text) {
    if (!available) return QStringLiteral("Home needs your notes database, which couldn't be opened.");
    if (text) return *text;
    switch (section) {
        case Section::today:
            return QStringLiteral(
                       "Nothing for today. Select an email in %1 to write its note, or double-click an "
                       "email in Home to set a reminder or pin it here.")
                .arg(ChosenMailClient::name());
        case Section::waiting:
            return QStringLiteral("Nothing is waiting on a reply.");
        case Section::pinned:
            return QStringLiteral("Pin an email from its menu to keep it here.");
        case Section::threads:
            return QStringLiteral("Write a note on an email and its company appears here.");
        case Section::tracker:
            return QStringLiteral("Applications and items in your trackers appear here.");
        case Section::collections:
            return QStringLiteral(
                "Choose a list to see its emails. To add an email, right-click it and choose Add to List.");
        case Section::tags:
            return QStringLiteral("Choose a tag to see its emails. To tag an email, double-click it.");
        case Section::views:
            return QString::fromUtf8(
                "A smart list is a saved filter, such as Waiting and Important from the last 30 "
                "days. Choose New… ▸ New Smart List… to make one.");
    }
    return {};
}

// Splits the message at its first full stop followed by a space. "Choose a tag to see its emails."
// becomes the title and "To tag an email, double-click it." the detail. "Nothing is waiting on a
// reply." has no such place, so it is all title. A caller's own text is cut by the same rule, so
// its first sentence should be able to stand alone.
EmptyState emptyState(Section section, bool available, const std::optional<QString>& text) {
    EmptyState state;
    const QString message = emptyMessage(section, available, text);
    const int stop = message.indexOf(QStringLiteral(". "));
    if (stop < 0) {
        state.title = message;
    } else {
        // The title keeps its full stop; the detail starts two characters on, past the stop and
        // the space.
        state.title = message.left(stop + 1);
        state.detail = message.mid(stop + 2);
    }
    switch (section) {
        case Section::today:
            state.symbol = QStringLiteral("sun.max");
            break;
        case Section::waiting:
            state.symbol = QStringLiteral("hourglass");
            break;
        case Section::pinned:
            state.symbol = QStringLiteral("pin");
            break;
        case Section::threads:
            state.symbol = QStringLiteral("building.2");
            break;
        case Section::tracker:
            state.symbol = QStringLiteral("briefcase");
            break;
        case Section::collections:
            state.symbol = QStringLiteral("list.bullet");
            break;
        case Section::tags:
            state.symbol = QStringLiteral("tag");
            break;
        case Section::views:
            state.symbol = QStringLiteral("line.3.horizontal.decrease.circle");
            break;
    }
    // Without the database the section keeps its symbol but gets no button.
    if (!available) return state;
    switch (section) {
        case Section::today:
        case Section::waiting:
        case Section::pinned:
        case Section::threads:
            state.button = QStringLiteral("Open the Note Window");
            break;
        // The tracker has no button, and runEmptyAction() does nothing for it.
        case Section::tracker:
            break;
        case Section::collections:
            state.button = QString::fromUtf8("New List…");
            break;
        case Section::tags:
            state.button = QStringLiteral("Go to Today");
            break;
        case Section::views:
            state.button = QString::fromUtf8("New Smart List…");
            break;
    }
    return state;
}

// The cases mirror the buttons set in emptyState(); a change to one needs the same change in the
// other, or a button would do something other than it says.
void runEmptyAction(HomeModel& home, Section section, const std::function<void()>& openNoteWindow) {
    switch (section) {
        case Section::today:
        case Section::waiting:
        case Section::pinned:
        case Section::threads:
            // The callback may be empty, and calling an empty std::function would throw.
            if (openNoteWindow) openNoteWindow();
            break;
        case Section::tracker:
            break;
        case Section::collections:
            home.setRequestedNew(HomeModel::NewKind::list);
            break;
        case Section::tags:
            home.setSection(Section::today);
            break;
        case Section::views:
            home.setRequestedNew(HomeModel::NewKind::smartList);
            break;
    }
}

}  // namespace vantel::HomePageRules
