// The one loader of the Home model: every service read in a fixed order, one call at a
// time. The first read that fails ends the pass and sets `failed`; the to-dos and the
// tracker date fields only empty their own list.
#include "Home/Model/HomeModel.h"

#include "Home/Model/JudgedScreen.h"
#include "Home/Model/SavedViewItems.h"
#include "Notes/Organizer/PlacedMerge.h"
#include "Support/Uuid.h"

#include <QHash>

#include <algorithm>
#include <iterator>

namespace vantel {

namespace {

using Changed = StoreChanges;

// What each list is read from, for the change log to tell whether a write can have changed it.
constexpr Changed::Tables companyTables = Changed::of({Changed::threads, Changed::threadCounts});
// One write to any table in a set is enough for its list to be read again; a write outside it
// leaves the list as loaded. A table the read depends on but that is left out here would leave the
// list stale.
constexpr Changed::Tables listTables = Changed::of({Changed::chains, Changed::chainItems});
constexpr Changed::Tables tagTables = Changed::of({Changed::tags, Changed::emailTags, Changed::notes});
constexpr Changed::Tables itemTables = Changed::of(
    {Changed::applications, Changed::applicationEmails, Changed::itemChecklist, Changed::customStages,
     Changed::trackers, Changed::trackerFields, Changed::emailLabels, Changed::emailReferences});
constexpr Changed::Tables fieldDateTables =
    Changed::of({Changed::trackerFields, Changed::itemFieldValues, Changed::applications});
constexpr Changed::Tables trackerTables =
    Changed::of({Changed::trackers, Changed::applications, Changed::trackerFields, Changed::customStages});
// Open tasks come from the notes on emails and from the tracked applications, so a write to either
// side reads them again.
constexpr Changed::Tables taskTables =
    Changed::emailRows | Changed::of({Changed::applications, Changed::applicationEmails});
constexpr Changed::Tables viewedTables = Changed::emailRows | Changed::of({Changed::emailViews});
constexpr Changed::Tables searchTables = Changed::emailRows | Changed::of({Changed::threads, Changed::tags});
// The writes that change what a row shows, not which emails a list holds nor their order.
constexpr Changed::Tables rowOnly =
    Changed::of({Changed::notes, Changed::noteTexts, Changed::emailPins, Changed::threadItems});
// The smart lists read the newest emails that have a company, a note, a status or a tag.
constexpr Changed::Tables smartRows =
    Changed::of({Changed::noteTexts, Changed::emailPins, Changed::emailReminders});
// For the followed list a tag write changes what a row shows, while a status or reminder write can
// change which emails belong, so those two are left to placeFollowed.
constexpr Changed::Tables followedRows = rowOnly | Changed::of({Changed::emailTags});
// The reverse of followedRows: status and reminders change only how a tagged row looks, but
// emailTags decides which emails carry the tag, so a write there must read the list whole.
constexpr Changed::Tables taggedRows = rowOnly | Changed::of({Changed::emailStatus, Changed::emailReminders});
// Saved views judge their loaded rows again on each pass, so tags, status and reminders may all be
// patched into those rows without a whole read.
constexpr Changed::Tables viewRows =
    followedRows | Changed::of({Changed::emailStatus, Changed::emailReminders});

using Visit = std::function<void(ThreadItem&)>;

// The returned function holds a reference to the list, not a copy, so the list must outlive it.
// patchRows calls it once before its read and once after, and the second call walks the list as it
// stands by then.
std::function<void(const Visit&)> rowsOf(std::vector<ThreadItem>& list) {
    return [&list](const Visit& visit) {
        for (ThreadItem& item : list) visit(item);
    };
}

// Visits the row inside each email; the date beside it is not handed out, so a patch leaves that
// date as it was.
std::function<void(const Visit&)> rowsOf(std::vector<ThreadedEmail>& list) {
    return [&list](const Visit& visit) {
        for (ThreadedEmail& email : list) visit(email.item);
    };
}

// The screen's rows in its order, or nothing when the store cannot tell them.
std::optional<std::vector<ThreadItem>> smartScreen(const HomeServices& s, SmartFilter filter,
                                                   Clock::WallTime now, const QTimeZone& zone) {
    SmartScreen screen(filter, now, zone, HomeModel::smartScreenRows);
    // The walk hands over keys one at a time and SmartScreen answers whether it wants more, so no
    // rows are loaded here. A store that cannot walk its keys gives nothing, and passPeople goes
    // on to the whole read.
    if (!s.threads || !s.people->walkThreadedKeys(HomeModel::smartListEmails,
                                                  [&](const ThreadedKey& key) { return screen.take(key); }))
        return std::nullopt;
    const EmailRowsRead read = [&](const std::vector<QUuid>& ids) { return s.threads->emailRowsOf(ids); };
    // Some filters cannot be decided from a key alone. For those the keys give only candidates,
    // and judgedScreen loads their rows and applies the real filter, within a bound of a fifth of
    // smartListEmails.
    if (screen.judgesRows()) {
        // Undated emails come last and were not walked: only a full screen is known.
        auto shown = judgedScreen(
            screen.ids(), read,
            [&](std::vector<ThreadItem> rows) {
                // The filter takes dated emails, so the rows are wrapped with an empty date just
                // to pass through it.
                std::vector<ThreadedEmail> threaded;
                for (ThreadItem& row : rows) threaded.push_back({std::nullopt, std::move(row)});
                return filter.apply(threaded, now, zone);
            },
            HomeModel::smartScreenRows, HomeModel::smartListEmails / 5);
        if (!shown || int(shown->size()) < HomeModel::smartScreenRows) return std::nullopt;
        return shown;
    }
    // Here the keys alone decided, so the rows are taken as they come. A screen that did not fill
    // is not told, because emails the walk left out could still belong on it.
    if (!screen.full()) return std::nullopt;
    return judgedScreen(
        screen.ids(), read, [](std::vector<ThreadItem> rows) { return rows; }, HomeModel::smartScreenRows,
        HomeModel::smartScreenRows);
}

// A saved view's first screen from the loaded emails' keys, or nothing when the store cannot tell it.
std::optional<std::vector<ThreadItem>> viewScreen(const HomeServices& s, const SavedViewRecord& view,
                                                  const std::vector<TagRecord>& tags, Clock::WallTime now,
                                                  const QTimeZone& zone) {
    if (!s.threads) return std::nullopt;
    // Keys are read up to the same limit as the whole read in passSavedViews, so both judge the
    // same range of emails.
    const auto keys = s.emailTags->allEmailKeys(HomeModel::savedViewEmails);
    if (!keys) return std::nullopt;
    // Past a fifth of the whole read, the whole read is as near.
    const EmailRowsRead rows = [&](const std::vector<QUuid>& ids) { return s.threads->emailRowsOf(ids); };
    // A store that reads no words apart gives them with the whole rows.
    const EmailRowsRead words = [&](const std::vector<QUuid>& ids) {
        // An empty answer means the store has no separate read for words, and the full rows are
        // then read for the same ids.
        auto read = s.emailTags->emailWordsOf(ids);
        return read ? read : rows(ids);
    };
    return savedViewScreen(view, *keys, words, rows, tags, now, zone, HomeModel::smartScreenRows,
                           HomeModel::savedViewEmails / 5);
}

template <typename Record>
bool has(const std::vector<Record>& records, const QUuid& id) {
    return std::any_of(records.begin(), records.end(), [&](const Record& r) { return r.id == id; });
}

}  // namespace

// Refreshes in place the rows of a list whose membership and order did not change. Answers kept
// when nothing shown was written, patched when the written rows were read again, whole when the
// caller must read the list itself, and stop when the read failed or the model is gone. After stop
// the caller must leave without touching a member. rowTables names the email tables whose writes
// cannot add, remove or move a row of this list.
QCoro::Task<HomeModel::RowsRead> HomeModel::patchRows(EachRow rows, void (HomeModel::*changed)(),
                                                      StoreChanges::Tables rowTables,
                                                      std::shared_ptr<bool> alive) {
    if (!reads(Changed::emailRows)) co_return RowsRead::kept;
    // Takes the email tables written and strikes out the row-only ones; anything left may have
    // changed the list itself. With notes and emailTags written, followedRows leaves nothing and
    // the patch goes on, while taggedRows leaves emailTags and the answer is whole.
    if (changes_.whole || (changes_.tables & Changed::emailRows & ~rowTables) != 0) co_return RowsRead::whole;
    std::vector<QUuid> wanted;
    rows([&](ThreadItem& item) {
        if (changes_.emails.contains(item.id)) wanted.push_back(item.id);
    });
    // The written emails are all outside this list, and row-only writes cannot bring them in, so
    // the store is not asked.
    if (wanted.empty()) co_return RowsRead::kept;
    auto reading = attempt([wanted](const HomeServices& s) { return s.threads->emailRowsOf(wanted); });
    auto read = co_await reading;
    // The flag is looked at before any member after every wait, since the model may have been
    // destroyed meanwhile. It is a shared copy and so outlives the model.
    if (!*alive) co_return RowsRead::stop;
    if (!read) {
        passFailed();
        co_return RowsRead::stop;
    }
    // Two answers lead to the whole read: the store cannot give rows by id, or it gave a different
    // number than asked. With three ids asked and two rows back, one email is gone and the list
    // itself is out of date.
    if (!*read || (*read)->size() != wanted.size()) co_return RowsRead::whole;
    // Points into the rows just read, which stay where they are until this function ends.
    QHash<QUuid, ThreadItem*> fresh;
    for (ThreadItem& row : **read) fresh.insert(row.id, &row);
    bool any = false;
    rows([&](ThreadItem& item) {
        const auto found = fresh.constFind(item.id);
        // Rows that were not asked for, or that came back equal, are left alone, so a write that
        // shows no difference sends no signal.
        if (found == fresh.constEnd() || item == **found) return;
        item = std::move(**found);
        any = true;
    });
    // The signal may be null: the smart list and the saved view patch rows that are not shown
    // themselves, and their steps work out the shown list afterwards. The answer is patched even
    // when no row differed.
    if (any && changed) Q_EMIT(this->*changed)();
    co_return RowsRead::patched;
}

// Brings the followed list up to date without reading it whole: every written email is taken out,
// then those the store still counts as followed are merged back at their place by date.
// passFollowUps calls it after patchRows has answered whole, for writes that can change
// membership. It answers whole whenever the result could not be certain.
QCoro::Task<HomeModel::RowsRead> HomeModel::placeFollowed(std::shared_ptr<bool> alive) {
    // At most this many emails are placed one by one; more read the list whole.
    constexpr qsizetype placed = 512;
    constexpr Changed::Tables placeable =
        followedRows | Changed::of({Changed::emailStatus, Changed::emailReminders});
    // followedDated_ is needed because the order below reads each mail date without checking it.
    // Exactly 512 written emails are still placed; 513 are not. A write to an email table outside
    // placeable could touch the list in ways the ids do not tell.
    if (!keeping_ || changes_.whole || !followedDated_ || changes_.emails.size() > placed ||
        (changes_.tables & Changed::emailRows & ~placeable) != 0)
        co_return RowsRead::whole;
    const std::vector<QUuid> changed(changes_.emails.begin(), changes_.emails.end());
    // Asks for the written emails only; one that comes back is followed now, and one that does not
    // is simply left out of the merged list.
    auto reading = attempt([changed](const HomeServices& s) { return s.threads->followedRowsOf(changed); });
    auto read = co_await reading;
    if (!*alive) co_return RowsRead::stop;
    if (!read) {
        passFailed();
        co_return RowsRead::stop;
    }
    if (!*read) co_return RowsRead::whole;
    std::vector<ThreadItem>& fresh = **read;
    // One undated row is enough to give up, since comparing it would read an empty optional.
    if (!std::all_of(fresh.begin(), fresh.end(),
                     [](const ThreadItem& row) { return row.mailDate.has_value(); }))
        co_return RowsRead::whole;
    // The list's own order: the mail date, then the id as the store sorts its text.
    const auto before = [](const ThreadItem& a, const ThreadItem& b) {
        if (*a.mailDate != *b.mailDate) return *a.mailDate < *b.mailDate;
        // Two emails of the same date need a fixed order, or the merged list could differ from the
        // one the store reads. The text form is compared, not the id's own ordering.
        return uuidString(a.id) < uuidString(b.id);
    };
    // std::merge needs both sides sorted by the same comparison. followed_ already is, as the
    // store gave it, but the fresh rows come in no promised order.
    std::sort(fresh.begin(), fresh.end(), before);
    std::vector<ThreadItem> kept;
    kept.reserve(followed_.size() + fresh.size());
    // An email that is also among the fresh rows is dropped here too, or it would appear twice.
    // The rows are copied rather than moved, so followed_ is still intact when the merged list is
    // assigned over it.
    for (const ThreadItem& item : followed_)
        if (!changes_.emails.contains(item.id)) kept.push_back(item);
    std::vector<ThreadItem> merged;
    merged.reserve(kept.size() + fresh.size());
    // With A, B and C kept at dates 1, 3 and 5 and D fresh at 4, the result is A, B, D, C. On an
    // equal date and id the kept row would come first.
    std::merge(std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()),
               std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()),
               std::back_inserter(merged), before);
    // followedDated_ needs no update: the kept rows had dates and the fresh ones were checked
    // above.
    assign(followed_, std::move(merged), &HomeModel::followedChanged);
    co_return RowsRead::patched;
}

// Runs the steps one after another and stops at the first that says no. The lists that earlier
// steps loaded stay in place, and a step that fails has already set failed through passFailed.
QCoro::Task<void> HomeModel::pass() {
    std::shared_ptr<bool> alive = alive_;
    // Each step answers whether the pass goes on; once one says no, the model may be gone.
    using Step = QCoro::Task<bool> (HomeModel::*)(std::shared_ptr<bool>);
    // The order matters. passCompanies takes in the change log that the later steps ask about,
    // passListsAndTags loads the tags that saved views and the selected tag are judged against,
    // and the search comes last.
    for (const Step step : {&HomeModel::passCompanies, &HomeModel::passListsAndTags,
                            &HomeModel::passFollowUps, &HomeModel::passTrackers, &HomeModel::passPeople,
                            &HomeModel::passSavedViews, &HomeModel::passSearchAndTag}) {
        auto stepping = (this->*step)(alive);
        if (!co_await stepping) co_return;
    }
    // Reached only when every step went through, so an earlier failure stays on show until a whole
    // pass has succeeded.
    assign(failed_, false, &HomeModel::failedChanged);
}

// Marks the pass as failed and returns false, so that a step can end with it directly. Dropping
// settled_ makes the next pass count as unsettled, so it does not build on a log position whose
// changes were only partly read. A search text that was not yet asked for will not be reached in
// this pass, so its waiting state is ended here.
bool HomeModel::passFailed() {
    settled_.reset();
    assign(failed_, true, &HomeModel::failedChanged);
    if (searchAsked_ != searchText_) stopSearching();
    return false;
}

// Remembers the text that got no answer. passSearchAndTag sees unanswered_ filled and runs the
// search again on the next pass, even when the text is unchanged.
void HomeModel::stopSearching() {
    if (!isSearching()) return;
    unanswered_ = searchText_;
    Q_EMIT searchStoppedChanged();
}

// Finds out what was written since the last good pass and reads the companies only if that can
// have changed them. The log position counts only while the hidden record and the day are the same
// as in that pass; otherwise it starts without one.
QCoro::Task<bool> HomeModel::passCompanies(std::shared_ptr<bool> alive) {
    // What was written since the last pass that ended well, over the same hidden record and
    // day, comes in the same call as the companies, which it may spare.
    const bool settled = !passEverything_ && settled_ && settled_->hidden == runningInputs_.hidden &&
                         settled_->day == runningInputs_.day;
    const std::optional<std::int64_t> after = settled ? settledLog_ : std::nullopt;
    const bool keepsUncounted = settled && keepsStoreWideLists();
    if (!logged_ && keepsUncounted) {
        // A store without a log, and no write counted since: nothing to ask.
        takeChanges(std::nullopt, settled);
        auto page = passCompanyPage(alive);
        co_return co_await page;
    }
    // Both answers travel in one call. An empty threads means the companies already loaded still
    // stand, not that there are none.
    struct First {
        std::optional<StoreChanges> changes;
        std::optional<std::vector<ThreadSummary>> threads;
    };
    auto firstRead = attempt([after, keepsUncounted](const HomeServices& s) {
        First first;
        first.changes = s.threads->changesAfter(after);
        // With a log, the companies are kept only if there was a position to read from and no
        // company table was written since. Without a log, the model's own judgement taken before
        // the call decides.
        const bool keep = first.changes ? after && !first.changes->touches(companyTables) : keepsUncounted;
        if (!keep) first.threads = s.threads->threads();
        return first;
    });
    auto first = co_await firstRead;
    if (!*alive) co_return false;
    if (!first) co_return passFailed();
    // Must come before passCompanyPage and the later steps, which decide from these changes what
    // to read.
    takeChanges(std::move(first->changes), settled);
    if (first->threads) assign(threads_, std::move(*first->threads), &HomeModel::threadsChanged);
    auto page = passCompanyPage(alive);
    co_return co_await page;
}

// Loads the emails of the selected company, against the companies as they stand after
// passCompanies.
QCoro::Task<bool> HomeModel::passCompanyPage(std::shared_ptr<bool> alive) {
    if (!selectedThread_) co_return true;
    const QUuid id = *selectedThread_;
    // The company has left the list, so the selection, its emails and the mark of what was read
    // are cleared together. A mark left behind could make the emptied list pass for a loaded one.
    if (!has(threads_, id)) {
        setSelectedThread(std::nullopt);
        itemsRead_.reset();
        assign(items_, {}, &HomeModel::itemsChanged);
        co_return true;
    }
    if (keeps(itemsRead_, id, Changed::emailRows)) co_return true;
    // The mark is made before the read starts and stored only once it succeeded, so the list is
    // not marked as newer than the moment it was asked for.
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

// Loads collections and tags, each only if its tables were written, then the items of the selected
// collection. Hidden records are filtered out first, so a selected collection that is hidden
// counts as missing below.
QCoro::Task<bool> HomeModel::passListsAndTags(std::shared_ptr<bool> alive) {
    if (!offer_.organizer) co_return true;
    if (reads(listTables)) {
        auto chainsRead = attempt([](const HomeServices& s) { return s.organizer->chains(); });
        auto chains = co_await chainsRead;
        if (!*alive) co_return false;
        if (!chains) co_return passFailed();
        assign(collections_, withoutHidden(std::move(*chains)), &HomeModel::collectionsChanged);
    }
    if (reads(tagTables)) {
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
    // Adding an email to a collection changes its items without touching an email row, which is
    // why chainItems is named beside emailRows.
    if (keeps(collectionItemsRead_, id, Changed::emailRows | Changed::of({Changed::chainItems})))
        co_return true;
    const PageRead read = readNow(id);
    auto itemsRead = attempt([id](const HomeServices& s) { return s.organizer->items(id); });
    auto items = co_await itemsRead;
    if (!*alive) co_return false;
    if (!items) co_return passFailed();
    assign(collectionItems_, std::move(*items), &HomeModel::collectionItemsChanged);
    collectionItemsRead_ = read;
    co_return true;
}

// Pinned emails are read whole; the followed list tries the cheapest way first: patch the rows,
// then place the written emails, then read everything. Kept or patched from either of the first
// two ends the step.
QCoro::Task<bool> HomeModel::passFollowUps(std::shared_ptr<bool> alive) {
    if (!offer_.followUps || !reads(Changed::emailRows)) co_return true;
    auto pinnedRead = attempt([](const HomeServices& s) { return s.followUps->pinnedEmails(); });
    auto pinned = co_await pinnedRead;
    if (!*alive) co_return false;
    if (!pinned) co_return passFailed();
    assign(pinned_, std::move(*pinned), &HomeModel::pinnedChanged);

    auto patching = patchRows(rowsOf(followed_), &HomeModel::followedChanged, followedRows, alive);
    const RowsRead patched = co_await patching;
    if (patched == RowsRead::stop) co_return false;
    if (patched != RowsRead::whole) co_return true;
    auto placing = placeFollowed(alive);
    const RowsRead placed = co_await placing;
    if (placed == RowsRead::stop) co_return false;
    if (placed != RowsRead::whole) co_return true;
    auto followedRead = attempt([](const HomeServices& s) { return s.followUps->followedEmails(); });
    auto followed = co_await followedRead;
    if (!*alive) co_return false;
    if (!followed) co_return passFailed();
    assign(followed_, std::move(*followed), &HomeModel::followedChanged);
    // Checked only after a whole read, for placeFollowed to rely on in later passes. An empty list
    // counts as dated, so the first followed email can be placed into it.
    followedDated_ = std::all_of(followed_.begin(), followed_.end(),
                                 [](const ThreadItem& item) { return item.mailDate.has_value(); });
    co_return true;
}

// Loads the applications, the date field values and the trackers. The applications are merged item
// by item where the store tells each one's place, and read whole otherwise.
QCoro::Task<bool> HomeModel::passTrackers(std::shared_ptr<bool> alive) {
    if (!offer_.applications) co_return true;
    if (reads(itemTables)) {
        // Where the log names every item written and nothing else the list is read from, only
        // those items are read again.
        bool patched = false;
        // applicationPlaces_ runs parallel to the applications, one place for each item, so
        // unequal counts rule the merge out. An empty list of places always leads to the whole
        // read.
        if (keeping_ && !applicationPlaces_.empty() && applicationPlaces_.size() == applications_->size() &&
            changes_.onlyItems(itemTables)) {
            auto itemsRead = attempt([ids = changes_.items](const HomeServices& s) {
                return s.applications->placedApplications(std::nullopt, false, ids, Clock::WallTime{},
                                                          std::nullopt);
            });
            auto read = co_await itemsRead;
            if (!*alive) co_return false;
            if (!read) co_return passFailed();
            // Without a place for every item read, the merge cannot order them; patched stays
            // false and the whole read below takes over.
            if (*read && (*read)->places.size() == (*read)->items.size()) {
                PlacedMerge merged = mergePlaced(*applications_, applicationPlaces_, changes_.items, **read);
                applicationPlaces_ = std::move(merged.places);
                // The places are taken over either way, but the list is replaced and signalled
                // only if an item differs.
                if (!merged.same) {
                    applications_ = sharedItemList(std::move(merged.items));
                    Q_EMIT applicationsChanged();
                }
                patched = true;
            }
        }
        if (!patched) {
            auto itemsRead = attempt([](const HomeServices& s) {
                // A store that tells no places still gives the plain list, with the places left
                // empty.
                std::optional<PlacedItems> placed = s.applications->placedApplications(std::nullopt, false);
                if (!placed)
                    placed = PlacedItems{s.applications->applications(std::nullopt, false), {}, {}, {}};
                return std::move(*placed);
            });
            auto items = co_await itemsRead;
            if (!*alive) co_return false;
            if (!items) co_return passFailed();
            // Places are kept only when they match the items one to one. With 40 items and no
            // places this stores an empty list, so the next pass reads whole again instead of
            // merging.
            applicationPlaces_ = items->places.size() == items->items.size() ? std::move(items->places)
                                                                             : std::vector<std::int64_t>{};
            if (*applications_ != items->items) {
                applications_ = sharedItemList(std::move(items->items));
                Q_EMIT applicationsChanged();
            }
        }
    }
    if (reads(fieldDateTables)) {
        auto datesRead = attempt([](const HomeServices& s) { return s.applications->dateFieldValues(); });
        auto dates = co_await datesRead;
        if (!*alive) co_return false;
        // A failed read empties the list and the pass goes on: passFailed is not called, so the
        // trackers and the later steps still run.
        assign(fieldDates_, dates ? std::move(*dates) : std::vector<ItemFieldDate>{},
               &HomeModel::fieldDatesChanged);
    }
    if (reads(trackerTables)) {
        auto trackersRead = attempt([](const HomeServices& s) { return s.applications->trackers(); });
        auto trackers = co_await trackersRead;
        if (!*alive) co_return false;
        if (!trackers) co_return passFailed();
        assign(trackers_, std::move(*trackers), &HomeModel::trackersChanged);
    }
    co_return true;
}

// Loads the recent notes, open tasks and recent views, then the selected smart list and the note
// of the selected company.
QCoro::Task<bool> HomeModel::passPeople(std::shared_ptr<bool> alive) {
    if (!offer_.people) co_return true;
    if (reads(Changed::emailRows)) {
        auto notedRead = attempt([](const HomeServices& s) { return s.people->recentlyNoted(recentLimit); });
        auto noted = co_await notedRead;
        if (!*alive) co_return false;
        if (!noted) co_return passFailed();
        assign(recentlyNoted_, std::move(*noted), &HomeModel::recentlyNotedChanged);
    }
    if (reads(taskTables)) {
        auto tasksRead = attempt([](const HomeServices& s) { return s.people->allOpenTasks(openTaskNotes); });
        auto tasks = co_await tasksRead;
        if (!*alive) co_return false;
        // As with the tracker dates, failed tasks leave an empty list and do not end the pass.
        assign(openTasks_, tasks ? std::move(*tasks) : std::vector<SenderTask>{},
               &HomeModel::openTasksChanged);
    }
    if (reads(viewedTables)) {
        auto viewedRead =
            attempt([](const HomeServices& s) { return s.people->recentlyViewed(recentLimit); });
        auto viewed = co_await viewedRead;
        if (!*alive) co_return false;
        if (!viewed) co_return passFailed();
        assign(recentlyViewed_, std::move(*viewed), &HomeModel::recentlyViewedChanged);
    }

    if (selectedSmart_) {
        const SmartFilter filter = *selectedSmart_;
        RowsRead smartRead = RowsRead::whole;
        // The null id stands for no particular object: these rows are shared by all smart filters.
        // Choosing another filter while they are loaded needs no new read, only the filter applied
        // again below.
        if (smartRowsRead_ && keeps(smartRowsRead_, QUuid(), Changed::of({Changed::threads}))) {
            auto patching = patchRows(rowsOf(smartRows_), nullptr, smartRows, alive);
            smartRead = co_await patching;
            if (smartRead == RowsRead::stop) co_return false;
        }
        if (smartRead == RowsRead::whole) {
            // A list just opened shows its first screen from a walk of the keys, before the
            // whole read of thousands of rows; the whole list then stands beside it unchanged.
            if (!smartRowsRead_) {
                auto screenRead = attempt([filter, now = clock_->now(), zone = zone](const HomeServices& s) {
                    return smartScreen(s, filter, now, zone);
                });
                auto screen = co_await screenRead;
                if (!*alive) co_return false;
                // A first screen that failed or could not be told is not an error; the step simply
                // goes on to the whole read, which decides whether the pass fails.
                if (screen && *screen) {
                    smartScreenOnly_ = true;
                    assign(smartItems_, std::move(**screen), &HomeModel::smartItemsChanged);
                }
            }
            const PageRead read = readNow(QUuid());
            auto rowsRead =
                attempt([](const HomeServices& s) { return s.people->threadedEmails(smartListEmails); });
            auto rows = co_await rowsRead;
            if (!*alive) co_return false;
            if (!rows) co_return passFailed();
            smartRows_ = std::move(*rows);
            smartRowsRead_ = read;
        }
        // Runs on every pass while a smart list is selected, even if no row changed, because the
        // result also depends on the present time.
        settle(smartItems_, filter.apply(smartRows_, clock_->now(), zone), smartScreenOnly_,
               &HomeModel::smartItemsChanged);
    } else {
        // With no smart list selected the rows are released. Clearing the mark also makes the next
        // list opened start with its first screen again.
        smartScreenOnly_ = false;
        smartRows_ = {};
        smartRowsRead_.reset();
    }

    if (!selectedThread_) {
        companyNoteRead_.reset();
        assign(companyNote_, {}, &HomeModel::companyNoteChanged);
        co_return true;
    }
    const QUuid id = *selectedThread_;
    if (keeps(companyNoteRead_, id, Changed::of({Changed::companyNotes}))) co_return true;
    const PageRead read = readNow(id);
    auto noteRead = attempt([id](const HomeServices& s) { return s.people->companyNote(id); });
    auto note = co_await noteRead;
    if (!*alive) co_return false;
    if (!note) co_return passFailed();
    // The selection may have changed while the note was read; a note of the earlier company is
    // then dropped, and the mark with it.
    if (selectedThread_ == id) {
        assign(companyNote_, std::move(*note), &HomeModel::companyNoteChanged);
        companyNoteRead_ = read;
    }
    co_return true;
}

// Loads the saved views and then the emails of the selected one. The loaded rows do not depend on
// the view, so they serve whichever view is selected, and savedViewItems picks from them.
QCoro::Task<bool> HomeModel::passSavedViews(std::shared_ptr<bool> alive) {
    if (!offer_.organizer) co_return true;
    if (reads(Changed::of({Changed::savedViews}))) {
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
    // Covers a view that was deleted or hidden, and a store that offers no email tags to read
    // from. Everything belonging to the view is cleared at once, so nothing of it is taken for
    // loaded later.
    if (view == savedViews_.end() || !offer_.emailTags) {
        setSelectedView(std::nullopt);
        viewScreenOnly_ = false;
        assign(viewItems_, {}, &HomeModel::viewItemsChanged);
        viewRows_ = {};
        viewRowsRead_.reset();
        co_return true;
    }
    // Copied because the iterator points into savedViews_, which may be replaced during the waits
    // below.
    const SavedViewRecord record = *view;
    RowsRead viewRead = RowsRead::whole;
    // No further table is named here; which writes may be patched is left to patchRows and
    // viewRows.
    if (viewRowsRead_ && keeps(viewRowsRead_, QUuid(), 0)) {
        auto patching = patchRows(rowsOf(viewRows_), nullptr, viewRows, alive);
        viewRead = co_await patching;
        if (viewRead == RowsRead::stop) co_return false;
    }
    if (viewRead == RowsRead::whole) {
        // As a smart list: a view just opened shows its first screen told from the emails'
        // keys before the whole read, which then stands in its place.
        if (!viewRowsRead_) {
            auto screenRead =
                attempt([record, tags = tags_, now = clock_->now(), zone = zone](const HomeServices& s) {
                    return viewScreen(s, record, tags, now, zone);
                });
            auto screen = co_await screenRead;
            if (!*alive) co_return false;
            if (screen && *screen) {
                // Fewer than a screen is the whole list.
                viewScreenOnly_ = int((*screen)->size()) >= smartScreenRows;
                assign(viewItems_, std::move(**screen), &HomeModel::viewItemsChanged);
            }
        }
        const PageRead read = readNow(QUuid());
        auto emailsRead =
            attempt([](const HomeServices& s) { return s.emailTags->allEmails(savedViewEmails); });
        auto emails = co_await emailsRead;
        if (!*alive) co_return false;
        if (!emails) co_return passFailed();
        viewRows_ = std::move(*emails);
        viewRowsRead_ = read;
    }
    // Judged anew on every pass, since the view's own record, the tags or the time may have
    // changed while the rows did not.
    settle(viewItems_, savedViewItems(record, viewRows_, tags_, clock_->now(), zone), viewScreenOnly_,
           &HomeModel::viewItemsChanged);
    co_return true;
}

// Runs one search for the text in the field. An answer is taken only if that text is still there
// when it arrives.
QCoro::Task<bool> HomeModel::passSearch(std::shared_ptr<bool> alive) {
    if (!offer_.emailTags || searchText_.isEmpty()) co_return true;
    const QString text = searchText_;
    const SearchQuery query = SearchQuery::parse(text, zone);
    // Letters typed while the store is busy queue one search each; those whose text has left
    // the field by their turn are not run, so the text in it is answered after one search.
    const std::uint64_t asked = *searchTextChanges_;
    auto foundRead = attemptSearch([query, asked, changes = searchTextChanges_](
                                       EmailTagServing& store) -> std::optional<std::vector<ThreadItem>> {
        // The counter is compared when the search gets its turn. If it stood at 5 when queued and
        // is 7 now, two changes came after, and this search gives an empty answer without touching
        // the store.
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
        // Told apart so that a new text is signalled even when it finds the same emails as the one
        // before. Going from one text to a longer one with the same three results still signals;
        // asking the same text again with equal results does not.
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

// Answers the search if it is still open, then loads the emails of the selected tag. Either part
// may be skipped without affecting the other, but a failed search ends the step before the tag.
QCoro::Task<bool> HomeModel::passSearchAndTag(std::shared_ptr<bool> alive) {
    if (!offer_.emailTags) co_return true;
    // The text's answer stands as long as the store-wide lists do.
    const bool answered = !reads(searchTables) && searchText_ == answeredSearch_ && unanswered_.isEmpty();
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
    // A list read under another limit cannot be patched, since raising the limit from 50 to 100
    // asks for rows that were never loaded.
    if (taggedReadLimit_ == taggedLimit_ && keeps(taggedRead_, id, 0)) {
        auto patching = patchRows(rowsOf(taggedItems_), &HomeModel::taggedItemsChanged, taggedRows, alive);
        const RowsRead patched = co_await patching;
        if (patched == RowsRead::stop) co_return false;
        if (patched != RowsRead::whole) co_return true;
    }
    const PageRead read = readNow(id);
    // Fixed before the wait, so the limit recorded afterwards is the one really read. If
    // taggedLimit_ grows meanwhile, the two differ and the next pass reads the list again.
    const int limit = taggedLimit_;
    auto taggedRead =
        attempt([id, limit](const HomeServices& s) { return s.emailTags->taggedEmails(id, limit); });
    auto tagged = co_await taggedRead;
    if (!*alive) co_return false;
    if (!tagged) co_return passFailed();
    assign(taggedItems_, std::move(*tagged), &HomeModel::taggedItemsChanged);
    taggedRead_ = read;
    taggedReadLimit_ = limit;
    co_return true;
}

}  // namespace vantel
