// The one loader of the Home model: every service read in a fixed order, one call at a
// time. The first read that fails ends the pass and sets `failed`; the to-dos and the
// tracker date fields only empty their own list.
#include "Home/Model/HomeModel.h"

#include "Home/Model/SavedViewItems.h"

#include <algorithm>

namespace vantel {

namespace {

template <typename Record>
bool has(const std::vector<Record>& records, const QUuid& id) {
    return std::any_of(records.begin(), records.end(), [&](const Record& r) { return r.id == id; });
}

}  // namespace

QCoro::Task<void> HomeModel::pass() {
    std::shared_ptr<bool> alive = alive_;
    // Each step answers whether the pass goes on; once one says no, the model may be gone.
    using Step = QCoro::Task<bool> (HomeModel::*)(std::shared_ptr<bool>);
    for (const Step step : {&HomeModel::passCompanies, &HomeModel::passListsAndTags,
                            &HomeModel::passFollowUps, &HomeModel::passTrackers, &HomeModel::passPeople,
                            &HomeModel::passSavedViews, &HomeModel::passSearchAndTag}) {
        auto stepping = (this->*step)(alive);
        if (!co_await stepping) co_return;
    }
    assign(failed_, false, &HomeModel::failedChanged);
}

bool HomeModel::passFailed() {
    settled_.reset();
    assign(failed_, true, &HomeModel::failedChanged);
    if (searchAsked_ != searchText_) stopSearching();
    return false;
}

void HomeModel::stopSearching() {
    if (!isSearching()) return;
    unanswered_ = searchText_;
    Q_EMIT searchStoppedChanged();
}

QCoro::Task<bool> HomeModel::passCompanies(std::shared_ptr<bool> alive) {
    if (!keeping_) {
        auto threadsRead = attempt([](const HomeServices& s) { return s.threads->threads(); });
        auto threads = co_await threadsRead;
        if (!*alive) co_return false;
        if (!threads) co_return passFailed();
        assign(threads_, std::move(*threads), &HomeModel::threadsChanged);
    }

    if (!selectedThread_) co_return true;
    const QUuid id = *selectedThread_;
    if (!has(threads_, id)) {
        setSelectedThread(std::nullopt);
        itemsRead_.reset();
        assign(items_, {}, &HomeModel::itemsChanged);
        co_return true;
    }
    if (keeps(itemsRead_, id)) co_return true;
    const PageRead read = readNow(id);
    auto itemsRead = attempt([id](const HomeServices& s) { return s.threads->threadItems(id); });
    auto items = co_await itemsRead;
    if (!*alive) co_return false;
    if (!items) co_return passFailed();
    // A company picked while the read ran gets its own pass.
    if (selectedThread_ == id) {
        assign(items_, std::move(*items), &HomeModel::itemsChanged);
        itemsRead_ = read;
    }
    co_return true;
}

QCoro::Task<bool> HomeModel::passListsAndTags(std::shared_ptr<bool> alive) {
    if (!offer_.organizer) co_return true;
    if (!keeping_) {
        auto chainsRead = attempt([](const HomeServices& s) { return s.organizer->chains(); });
        auto chains = co_await chainsRead;
        if (!*alive) co_return false;
        if (!chains) co_return passFailed();
        assign(collections_, withoutHidden(std::move(*chains)), &HomeModel::collectionsChanged);

        auto tagsRead = attempt([](const HomeServices& s) { return s.organizer->tags(); });
        auto tags = co_await tagsRead;
        if (!*alive) co_return false;
        if (!tags) co_return passFailed();
        assign(tags_, withoutHidden(std::move(*tags)), &HomeModel::tagsChanged);
    }

    if (!selectedCollection_) co_return true;
    const QUuid id = *selectedCollection_;
    if (!has(collections_, id)) {
        setSelectedCollection(std::nullopt);
        collectionItemsRead_.reset();
        assign(collectionItems_, {}, &HomeModel::collectionItemsChanged);
        co_return true;
    }
    if (keeps(collectionItemsRead_, id)) co_return true;
    const PageRead read = readNow(id);
    auto itemsRead = attempt([id](const HomeServices& s) { return s.organizer->items(id); });
    auto items = co_await itemsRead;
    if (!*alive) co_return false;
    if (!items) co_return passFailed();
    assign(collectionItems_, std::move(*items), &HomeModel::collectionItemsChanged);
    collectionItemsRead_ = read;
    co_return true;
}

QCoro::Task<bool> HomeModel::passFollowUps(std::shared_ptr<bool> alive) {
    if (!offer_.followUps || keeping_) co_return true;
    auto pinnedRead = attempt([](const HomeServices& s) { return s.followUps->pinnedEmails(); });
    auto pinned = co_await pinnedRead;
    if (!*alive) co_return false;
    if (!pinned) co_return passFailed();
    assign(pinned_, std::move(*pinned), &HomeModel::pinnedChanged);

    auto followedRead = attempt([](const HomeServices& s) { return s.followUps->followedEmails(); });
    auto followed = co_await followedRead;
    if (!*alive) co_return false;
    if (!followed) co_return passFailed();
    assign(followed_, std::move(*followed), &HomeModel::followedChanged);
    co_return true;
}

QCoro::Task<bool> HomeModel::passTrackers(std::shared_ptr<bool> alive) {
    if (!offer_.applications || keeping_) co_return true;
    auto itemsRead =
        attempt([](const HomeServices& s) { return s.applications->applications(std::nullopt, false); });
    auto items = co_await itemsRead;
    if (!*alive) co_return false;
    if (!items) co_return passFailed();
    assign(applications_, std::move(*items), &HomeModel::applicationsChanged);

    auto datesRead = attempt([](const HomeServices& s) { return s.applications->dateFieldValues(); });
    auto dates = co_await datesRead;
    if (!*alive) co_return false;
    assign(fieldDates_, dates ? std::move(*dates) : std::vector<ItemFieldDate>{},
           &HomeModel::fieldDatesChanged);

    auto trackersRead = attempt([](const HomeServices& s) { return s.applications->trackers(); });
    auto trackers = co_await trackersRead;
    if (!*alive) co_return false;
    if (!trackers) co_return passFailed();
    assign(trackers_, std::move(*trackers), &HomeModel::trackersChanged);
    co_return true;
}

QCoro::Task<bool> HomeModel::passPeople(std::shared_ptr<bool> alive) {
    if (!offer_.people) co_return true;
    if (!keeping_) {
        auto notedRead = attempt([](const HomeServices& s) { return s.people->recentlyNoted(recentLimit); });
        auto noted = co_await notedRead;
        if (!*alive) co_return false;
        if (!noted) co_return passFailed();
        assign(recentlyNoted_, std::move(*noted), &HomeModel::recentlyNotedChanged);

        auto tasksRead = attempt([](const HomeServices& s) { return s.people->allOpenTasks(openTaskNotes); });
        auto tasks = co_await tasksRead;
        if (!*alive) co_return false;
        assign(openTasks_, tasks ? std::move(*tasks) : std::vector<SenderTask>{},
               &HomeModel::openTasksChanged);

        auto viewedRead =
            attempt([](const HomeServices& s) { return s.people->recentlyViewed(recentLimit); });
        auto viewed = co_await viewedRead;
        if (!*alive) co_return false;
        if (!viewed) co_return passFailed();
        assign(recentlyViewed_, std::move(*viewed), &HomeModel::recentlyViewedChanged);
    }

    if (selectedSmart_) {
        const SmartFilter filter = *selectedSmart_;
        auto rowsRead =
            attempt([](const HomeServices& s) { return s.people->threadedEmails(smartListEmails); });
        auto rows = co_await rowsRead;
        if (!*alive) co_return false;
        if (!rows) co_return passFailed();
        assign(smartItems_, filter.apply(*rows, clock_->now(), zone), &HomeModel::smartItemsChanged);
    }

    if (!selectedThread_) {
        companyNoteRead_.reset();
        assign(companyNote_, {}, &HomeModel::companyNoteChanged);
        co_return true;
    }
    const QUuid id = *selectedThread_;
    if (keeps(companyNoteRead_, id)) co_return true;
    const PageRead read = readNow(id);
    auto noteRead = attempt([id](const HomeServices& s) { return s.people->companyNote(id); });
    auto note = co_await noteRead;
    if (!*alive) co_return false;
    if (!note) co_return passFailed();
    if (selectedThread_ == id) {
        assign(companyNote_, std::move(*note), &HomeModel::companyNoteChanged);
        companyNoteRead_ = read;
    }
    co_return true;
}

QCoro::Task<bool> HomeModel::passSavedViews(std::shared_ptr<bool> alive) {
    if (!offer_.organizer) co_return true;
    if (!keeping_) {
        auto viewsRead = attempt([](const HomeServices& s) { return s.organizer->savedViews(); });
        auto views = co_await viewsRead;
        if (!*alive) co_return false;
        if (!views) co_return passFailed();
        assign(savedViews_, withoutHidden(std::move(*views)), &HomeModel::savedViewsChanged);
    }

    if (!selectedView_) co_return true;
    const QUuid id = *selectedView_;
    const auto view = std::find_if(savedViews_.begin(), savedViews_.end(),
                                   [&](const SavedViewRecord& r) { return r.id == id; });
    if (view == savedViews_.end() || !offer_.emailTags) {
        setSelectedView(std::nullopt);
        assign(viewItems_, {}, &HomeModel::viewItemsChanged);
        co_return true;
    }
    const SavedViewRecord record = *view;
    auto emailsRead = attempt([](const HomeServices& s) { return s.emailTags->allEmails(savedViewEmails); });
    auto emails = co_await emailsRead;
    if (!*alive) co_return false;
    if (!emails) co_return passFailed();
    assign(viewItems_, savedViewItems(record, std::move(*emails), tags_, clock_->now(), zone),
           &HomeModel::viewItemsChanged);
    co_return true;
}

QCoro::Task<bool> HomeModel::passSearch(std::shared_ptr<bool> alive) {
    if (!offer_.emailTags || searchText_.isEmpty()) co_return true;
    const QString text = searchText_;
    const SearchQuery query = SearchQuery::parse(text, zone);
    // Letters typed while the store is busy queue one search each; those whose text has left
    // the field by their turn are not run, so the text in it is answered after one search.
    const std::uint64_t asked = *searchTextChanges_;
    auto foundRead = attemptSearch([query, asked, changes = searchTextChanges_](
                                       EmailTagServing& store) -> std::optional<std::vector<ThreadItem>> {
        if (*changes != asked) return std::nullopt;
        return store.searchEmails(query, searchLimit);
    });
    auto answer = co_await foundRead;
    if (!*alive) co_return false;
    if (!answer) co_return passFailed();
    // Not run: the search of the newer text answers.
    if (!*answer) co_return true;
    auto& found = *answer;
    // Results of a text no longer in the box are dropped.
    if (searchText_ == text) {
        const bool answered = answeredSearch_ != text;
        answeredSearch_ = text;
        unanswered_.clear();
        if (searchResults_ != *found) {
            searchResults_ = std::move(*found);
            Q_EMIT searchResultsChanged();
        } else if (answered) {
            Q_EMIT searchResultsChanged();
        }
    }
    co_return true;
}

QCoro::Task<bool> HomeModel::passSearchAndTag(std::shared_ptr<bool> alive) {
    if (!offer_.emailTags) co_return true;
    // The text's answer stands as long as the store-wide lists do.
    const bool answered = keeping_ && searchText_ == answeredSearch_ && unanswered_.isEmpty();
    if (!answered) {
        auto searching = passSearch(alive);
        if (!co_await searching) co_return false;
    }
    if (!selectedTag_) co_return true;
    const QUuid id = *selectedTag_;
    // Against the tags as loaded above: a tag whose delete waits counts as gone.
    if (!has(tags_, id)) {
        setSelectedTag(std::nullopt);
        taggedRead_.reset();
        assign(taggedItems_, {}, &HomeModel::taggedItemsChanged);
        co_return true;
    }
    if (keeps(taggedRead_, id)) co_return true;
    const PageRead read = readNow(id);
    auto taggedRead = attempt([id](const HomeServices& s) { return s.emailTags->taggedEmails(id); });
    auto tagged = co_await taggedRead;
    if (!*alive) co_return false;
    if (!tagged) co_return passFailed();
    assign(taggedItems_, std::move(*tagged), &HomeModel::taggedItemsChanged);
    taggedRead_ = read;
    co_return true;
}

}  // namespace vantel
