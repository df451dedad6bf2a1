// The one model behind the Home window and the tray's Today: which page is shown, what
// is selected on each page, every list those pages show as the last refresh loaded it,
// a few view flags and two failure flags. Views read it and call its operations; they
// never reach the stores themselves. Every list and flag signals only on a real change,
// so a refresh over unchanged data redraws nothing.
//
// GUI thread only. Services come through one HomeCaller; a service the store does not
// offer is absent and its part of the refresh is skipped.
#pragma once

#include "Appearance/Undo/PendingDelete.h"
#include "Home/Lists/SmartFilter.h"
#include "Home/Lists/TodaySummary.h"
#include "Home/Model/HomeCaller.h"
#include "Notes/Database/ChangeLog.h"
#include "Notes/Organizer/ChainItemRecord.h"
#include "Notes/Organizer/ChainRecord.h"
#include "Notes/Organizer/FollowUps/FollowUpSchedule.h"
#include "Notes/Organizer/SavedViewRecord.h"
#include "Notes/Organizer/SenderTask.h"
#include "Notes/Organizer/SharedItemList.h"
#include "Notes/Organizer/TagRecord.h"
#include "Notes/Organizer/ThreadItem.h"
#include "Notes/Organizer/ThreadSummary.h"
#include "Notes/People/PersonProfileModel.h"
#include "Platform/Defaults.h"
#include "Support/Clock.h"
#include "Support/ServiceCalls.h"

#include <QDate>
#include <QObject>
#include <QSet>
#include <QTimeZone>
#include <QUrl>
#include <QUuid>

#include <coroutine>
#include <vector>

#include <QCoroTask>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantel {

class ThreadRecorder;

class HomeModel final : public QObject {
    Q_OBJECT
public:
    // The Home pages, in sidebar order.
    enum class Section { today, waiting, pinned, threads, tracker, collections, tags, views };
    static constexpr std::array<Section, 8> allSections{
        Section::today,   Section::waiting,     Section::pinned, Section::threads,
        Section::tracker, Section::collections, Section::tags,   Section::views};
    // What the sidebar's add menu asked for.
    enum class NewKind { list, smartList };

    // Takes the URL as text: a message URL names its Message-ID where URL parsers want a host.
    using OpenURL = std::function<void(const QString&)>;
    using TickTask = std::function<QCoro::Task<bool>(SenderTask)>;

    // `store` may be null: then nothing loads. `openURL` empty means the desktop opens it.
    HomeModel(std::unique_ptr<HomeCaller> store, Announcer& announcer, Timers& timers = Timers::system(),
              const Clock& clock = Clock::system(), OpenURL openURL = {}, QObject* parent = nullptr);
    ~HomeModel() override;

    // Replaceable by the owner at any time.
    TickTask tickTask;
    std::function<void()> onRemindersChanged = [] {};
    // The user's time zone: days of search filters, smart lists and Today are read in it.
    QTimeZone zone = QTimeZone::systemTimeZone();
    // When set, searches go this way (a connection of their own to the store) instead of
    // queueing behind the refresh's reads on the store's thread.
    ServiceCalls<EmailTagServing> searches;

    // The services as offered at construction.
    bool hasStore() const { return offer_.threads; }
    bool hasOrganizer() const { return offer_.organizer; }
    bool hasEmailTags() const { return offer_.emailTags; }
    bool hasFollowUps() const { return offer_.followUps; }
    bool hasApplications() const { return offer_.applications; }
    bool hasPeople() const { return offer_.people; }

    // Refreshes after every filing of `recorder`, replacing its onRecorded; holds this weakly.
    void follow(ThreadRecorder& recorder);

    // Reloads everything, in a fixed order; never throws. Asked while one runs, it is
    // merged into one more pass after it, and finishes when that pass has.
    QCoro::Task<void> refresh();
    // The same pass, but a list read by an earlier pass that no write since can have changed
    // (and, for a page, with the same selection) is kept rather than read again: at a million
    // emails the store-wide lists take seconds to read. Where the store logs its changes, the
    // log tells which lists a write, of any connection, can have changed; else a list stands
    // only while writesSeen counts no write, and without writesSeen everything is read.
    QCoro::Task<void> refreshChanged();
    // After stored data changed: refreshChanged() where the store logs its changes, else
    // refresh(), since a count of this process's writes may not have reached them yet.
    QCoro::Task<void> reload();
    // Starts a reload() in a task of its own on the main thread, after the caller returns;
    // nothing once the model is gone. For hooks of other models that changed stored data.
    void refreshLater();
    // How many store writes have been seen so far; each pass notes it as it starts.
    std::function<std::uint64_t()> writesSeen;
    // A refresh later for the writes up to `writes`, unless a pass that started after
    // them has already read them.
    void refreshForWrites(std::uint64_t writes);

    // Open a page; each finishes after the refresh it starts.
    QCoro::Task<void> showThread(QUuid thread);
    QCoro::Task<void> showCollection(QUuid collection);
    QCoro::Task<void> showTag(QUuid tag);
    // The Saved views page shows one saved view or one smart list: each clears the other.
    QCoro::Task<void> showView(QUuid view);
    QCoro::Task<void> showSmart(SmartFilter filter);
    // Trims `text`; an empty text empties the results without a refresh. The text is searched
    // at once and its rows shown; the whole refresh follows unless searchAloneWillDo(). Typed
    // while a refresh runs, it waits for that refresh (which searches it too), and searches
    // once more when that one failed before answering it.
    QCoro::Task<void> search(QString text);

    // Company changes. Each is one store write; a failed one sets actionFailed; the
    // reload runs either way.
    QCoro::Task<void> move(std::vector<QUuid> emails, QUuid thread);
    QCoro::Task<void> split(std::vector<QUuid> emails, QString name);
    QCoro::Task<void> merge(QUuid source, QUuid target);
    QCoro::Task<void> rename(QUuid thread, QString name);
    QCoro::Task<void> remove(QUuid email);
    // The summary of `thread`, or of the selected company when none is given (a panel
    // saving typed text after the user moved on names the company it was typed for);
    // whether it was stored (a failure does not reload, so the page keeps the typed text).
    QCoro::Task<bool> saveCompanyNote(QString text, std::optional<QUuid> thread = std::nullopt);
    QCoro::Task<void> clearRecentlyViewed();
    // A new, unloaded profile of the email's sender; none without a sender key.
    QCoro::Task<std::unique_ptr<PersonProfileModel>> profile(ThreadItem email);
    // The selected company as Markdown; none when it cannot be read whole.
    QCoro::Task<std::optional<QString>> exportThreadMarkdown(QTimeZone zone);

    // Lists. The creates and renames answer instead of setting actionFailed; a list made
    // whose email then cannot go in is answered, and the failed add sets actionFailed.
    QCoro::Task<std::optional<ChainRecord>> createCollection(QString name, std::optional<ThreadItem> email);
    QCoro::Task<void> add(ThreadItem email, QUuid collection);
    QCoro::Task<void> removeFromCollection(QUuid reference, QUuid collection);
    QCoro::Task<bool> renameCollection(QUuid collection, QString name);

    // Saved views; like the list creates and renames, they answer instead of flagging.
    QCoro::Task<std::optional<SavedViewRecord>> createView(QString name, SavedViewDefinition definition);
    QCoro::Task<bool> renameView(QUuid view, QString name);
    QCoro::Task<bool> updateView(QUuid view, SavedViewDefinition definition);

    // Undoable deletes: the record leaves the lists at once, the store delete runs when
    // the undo window ends, another delete starts or commitPendingDeletes() is called.
    QCoro::Task<void> deleteCollectionUndoably(QUuid collection);
    QCoro::Task<void> deleteViewUndoably(QUuid view);
    QCoro::Task<void> deleteTagUndoably(QUuid tag);
    QCoro::Task<void> commitPendingDeletes();

    // Tags.
    QCoro::Task<void> setTag(QUuid tag, QSet<QUuid> emails, bool attached);
    QCoro::Task<void> toggle(QUuid tag, ThreadItem email);
    // The tag of that name, made when no tag has its name key, put on `email`.
    QCoro::Task<std::optional<TagRecord>> createTag(QString name, std::optional<ThreadItem> email);
    QCoro::Task<bool> renameTag(QUuid tag, QString name);
    QCoro::Task<void> setColor(std::optional<QString> color, QUuid tag);
    QCoro::Task<void> tick(SenderTask task);
    // Once per user: the premade tags, then the key is set.
    QCoro::Task<void> addPremadeTagsIfNeeded(Defaults& defaults);
    static constexpr const char* premadeTagsKey = "tobrenz.tags.premadeAdded";
    static QStringList premadeTags();

    // Follow-ups of one email, as last loaded. Without the follow-up service nothing is
    // written or reloaded (the reminder changes still call onRemindersChanged).
    QCoro::Task<void> setStatus(std::optional<TrackerStatus> status, ThreadItem email);
    QCoro::Task<void> setDue(std::optional<QString> day, ThreadItem email);
    QCoro::Task<void> remind(ThreadItem email, FollowUpTime at);
    QCoro::Task<void> remind(ThreadItem email, Clock::WallTime at);
    // 09:00 of the chosen calendar day in `zone`; a day without one sets actionFailed and
    // writes, reloads and tells nothing. The due day is left alone.
    QCoro::Task<void> remind(ThreadItem email, FollowUpQuickChoice choice, Clock::WallTime now,
                             QTimeZone zone);
    QCoro::Task<void> clearReminder(ThreadItem email);
    QCoro::Task<void> togglePin(ThreadItem email);

    // Derived lists and lookups.
    std::vector<ThreadItem> visibleItems() const;
    // The waiting emails, the longest wait first (no date counts as later than any). Kept
    // until the followed emails change: every page, tile and pass asks for it.
    const std::vector<ThreadItem>& waitingItems() const;
    // Changes whenever the waiting emails, or their order, do (not for a change within a row).
    quint64 waitingRevision() const;
    std::vector<TagRecord> tagsOn(const ThreadItem& email) const;
    std::optional<ThreadItem> email(const QUuid& id) const;
    TodaySummary today(Clock::WallTime now, const QTimeZone& zone) const;

    // "message://%3C<id>%3E", the ID percent-encoded; none for an absent or empty ID.
    static std::optional<QString> messageURL(const std::optional<QString>& messageID);
    void openInMail(const ThreadItem& email) const;
    void openInMail(const ChainItemRecord& item) const;
    void openInMail(const SenderTask& task) const;

    // Written by the window as well as by the model.
    Section section() const { return section_; }
    void setSection(Section section);
    bool customizingToday() const { return customizingToday_; }
    void setCustomizingToday(bool on);
    bool editingSidebar() const { return editingSidebar_; }
    void setEditingSidebar(bool on);
    const std::optional<NewKind>& requestedNew() const { return requestedNew_; }
    void setRequestedNew(std::optional<NewKind> kind);
    bool showingPalette() const { return showingPalette_; }
    void setShowingPalette(bool on);
    const std::optional<QUuid>& selectedThread() const { return selectedThread_; }
    void setSelectedThread(std::optional<QUuid> id);
    const std::optional<QUuid>& selectedCollection() const { return selectedCollection_; }
    void setSelectedCollection(std::optional<QUuid> id);
    const std::optional<QUuid>& selectedTag() const { return selectedTag_; }
    void setSelectedTag(std::optional<QUuid> id);
    const std::optional<QUuid>& selectedView() const { return selectedView_; }
    void setSelectedView(std::optional<QUuid> id);
    const std::optional<SmartFilter>& selectedSmart() const { return selectedSmart_; }
    void setSelectedSmart(std::optional<SmartFilter> filter);
    const QSet<QUuid>& threadTagFilter() const { return threadTagFilter_; }
    void setThreadTagFilter(QSet<QUuid> filter);
    bool actionFailed() const { return actionFailed_; }
    void setActionFailed(bool failed);

    // Written by the model only.
    const std::vector<ThreadSummary>& threads() const { return threads_; }
    const std::vector<ThreadItem>& items() const { return items_; }
    const std::vector<ChainRecord>& collections() const { return collections_; }
    const std::vector<ChainItemRecord>& collectionItems() const { return collectionItems_; }
    const std::vector<TagRecord>& tags() const { return tags_; }
    // The selected tag's emails as far as read: the first taggedPage, a page more at each
    // showMoreTagged().
    const std::vector<ThreadItem>& taggedItems() const { return taggedItems_; }
    static constexpr int taggedPage = 500;
    // Whether the selected tag has emails beyond those read.
    bool hasMoreTagged() const;
    // Reads the next page of the selected tag's emails; finishes after the refresh it starts.
    QCoro::Task<void> showMoreTagged();
    const QString& searchText() const { return searchText_; }
    const std::vector<ThreadItem>& searchResults() const { return searchResults_; }
    // A search text whose results have not come yet (the results shown are an older text's).
    bool isSearching() const {
        return !searchText_.isEmpty() && answeredSearch_ != searchText_ && unanswered_ != searchText_;
    }
    // The search text will get no answer until the next refresh: a read failed (`failed` says so).
    bool searchStopped() const { return !searchText_.isEmpty() && unanswered_ == searchText_; }
    const std::vector<SavedViewRecord>& savedViews() const { return savedViews_; }
    const std::vector<ThreadItem>& viewItems() const { return viewItems_; }
    // False while only a view's or a smart list's first screen is held: its size is then no
    // count of the list.
    bool viewItemsWhole() const { return !viewScreenOnly_; }
    bool smartItemsWhole() const { return !smartScreenOnly_; }
    const std::vector<ThreadItem>& pinned() const { return pinned_; }
    const std::vector<ThreadItem>& followed() const { return followed_; }
    const std::vector<ApplicationSummary>& applications() const { return *applications_; }
    const std::vector<ItemFieldDate>& fieldDates() const { return fieldDates_; }
    const std::vector<TrackerInfo>& trackers() const { return trackers_; }
    bool failed() const { return failed_; }
    const std::vector<ThreadItem>& recentlyNoted() const { return recentlyNoted_; }
    const std::vector<SenderTask>& openTasks() const { return openTasks_; }
    const std::vector<ThreadItem>& recentlyViewed() const { return recentlyViewed_; }
    const std::vector<ThreadItem>& smartItems() const { return smartItems_; }
    const std::optional<QString>& companyNote() const { return companyNote_; }
    // The undoable delete in progress; while it waits its record is left out of the lists.
    PendingDelete& deletes() const { return *deletes_; }

    // The Home window empties the open company's emails when it closes the company.
    void setItems(std::vector<ThreadItem> items);

    // Per-refresh limits.
    static constexpr int recentLimit = 5;
    static constexpr int openTaskNotes = 50;
    static constexpr int smartListEmails = 5000;
    // Rows of a smart list shown from its keys before the list is read whole.
    static constexpr int smartScreenRows = 50;
    static constexpr int savedViewEmails = 5000;
    static constexpr int searchLimit = 200;

Q_SIGNALS:
    void sectionChanged();
    void customizingTodayChanged();
    void editingSidebarChanged();
    void requestedNewChanged();
    void showingPaletteChanged();
    void threadsChanged();
    void selectedThreadChanged();
    void itemsChanged();
    void collectionsChanged();
    void selectedCollectionChanged();
    void collectionItemsChanged();
    void tagsChanged();
    void selectedTagChanged();
    void taggedItemsChanged();
    void searchTextChanged();
    void searchResultsChanged();
    // The search text stopped waiting for its answer (see searchStopped()); an answer that
    // comes later signals searchResultsChanged.
    void searchStoppedChanged();
    void threadTagFilterChanged();
    void savedViewsChanged();
    void selectedViewChanged();
    void viewItemsChanged();
    void pinnedChanged();
    void followedChanged();
    void applicationsChanged();
    void fieldDatesChanged();
    void trackersChanged();
    void failedChanged();
    void actionFailedChanged();
    void recentlyNotedChanged();
    void openTasksChanged();
    void recentlyViewedChanged();
    void selectedSmartChanged();
    void smartItemsChanged();
    void companyNoteChanged();
    // Ends each refresh pass; merged refreshes wait for it.
    void passEnded();

private:
    // Stores the value and signals, only when it differs from the one held.
    template <typename T>
    void assign(T& field, T value, void (HomeModel::*signal)()) {
        if (field == value) return;
        field = std::move(value);
        Q_EMIT(this->*signal)();
    }
    // The whole list in place of a first screen: told even when its rows are the screen's.
    template <typename T>
    void settle(T& field, T value, bool& screenOnly, void (HomeModel::*signal)()) {
        const bool wasScreen = std::exchange(screenOnly, false);
        if (wasScreen && field == value) Q_EMIT(this->*signal)();
        assign(field, std::move(value), signal);
    }
    std::optional<QUuid> hidden() const;
    // One store call; none when it threw (what it threw is not kept: Home shows only flags).
    template <typename Body>
    QCoro::Task<std::optional<std::invoke_result_t<Body&, const HomeServices&>>> attempt(Body body) {
        try {
            auto calling = store_->call(std::move(body));
            co_return co_await calling;
        } catch (...) {
            co_return std::nullopt;
        }
    }
    // A search, through `searches` when set; none when it threw.
    template <typename Body>
    QCoro::Task<std::optional<std::invoke_result_t<Body&, EmailTagServing&>>> attemptSearch(Body body) {
        try {
            if (!searches) {
                auto calling = store_->call(
                    [body = std::move(body)](const HomeServices& s) mutable { return body(*s.emailTags); });
                co_return co_await calling;
            }
            auto asking = askService(searches, std::move(body));
            co_return co_await asking;
        } catch (...) {
            co_return std::nullopt;
        }
    }
    // A store call whose answer the caller shows itself: no flag, and the reload runs
    // whether it answered or threw.
    template <typename Body>
    QCoro::Task<std::optional<std::invoke_result_t<Body&, const HomeServices&>>> answerThenReload(Body body) {
        std::shared_ptr<bool> alive = alive_;
        auto asking = attempt(std::move(body));
        auto answer = co_await asking;
        if (!*alive) co_return answer;
        auto loading = reload();
        co_await loading;
        co_return answer;
    }
    // The action pattern: one store write, actionFailed when it throws, then the reload
    // (skipped after a failure when `reloadOnFailure` is false). Whether it stored.
    template <typename Body>
    QCoro::Task<bool> write(Body body, bool reloadOnFailure = true) {
        std::shared_ptr<bool> alive = alive_;
        auto writing = attempt([body = std::move(body)](const HomeServices& s) mutable {
            (void)body(s);
            return true;
        });
        const auto storedAnswer = co_await writing;
        const bool stored = storedAnswer.has_value();
        if (!*alive) co_return stored;
        if (!stored) setActionFailed(true);
        if (stored || reloadOnFailure) {
            auto loading = reload();
            co_await loading;
        }
        co_return stored;
    }
    QCoro::Task<void> deleteUndoably(QUuid id, QString message,
                                     std::function<QCoro::Task<void>(HomeModel&)> commit);
    template <typename Service>
    ServiceCalls<Service> callsOf(Service* HomeServices::* member) const;
    template <typename Record>
    std::vector<Record> withoutHidden(std::vector<Record> records) const {
        if (const auto id = hidden()) std::erase_if(records, [&](const Record& r) { return r.id == *id; });
        return records;
    }
    // One pass of the refresh, its steps in order. Each step is true when the pass goes on,
    // false when a read failed (`failed` is then set) or the model went.
    QCoro::Task<void> pass();
    // Sets `failed`; a search text still waiting for its answer stops waiting, unless a
    // search() will still ask for it.
    bool passFailed();
    void stopSearching();
    // What a pass reads besides the stored data. A pass over the same inputs, with no write
    // since it started, reads the same lists again.
    struct PassInputs {
        std::optional<QUuid> thread, collection, tag, view;
        std::optional<SmartFilter> smart;
        std::optional<QUuid> hidden;
        QDate day;
        std::uint64_t writes = 0;
        bool operator==(const PassInputs&) const = default;
    };
    PassInputs inputs() const;
    QCoro::Task<void> refreshing(bool everything);
    // Whether the running pass keeps the store-wide lists of the last pass that ended well:
    // writes are counted, none came since, and neither the hidden record nor the day changed.
    bool keepsStoreWideLists() const;
    // A page's list as read: for which selection, at which count of writes and at which
    // entry of the change log (renewed each pass that keeps it).
    struct PageRead {
        QUuid id;
        std::uint64_t writes = 0;
        std::optional<std::int64_t> logged;
        bool operator==(const PageRead&) const = default;
    };
    // Whether the page's list, read as `read`, still holds for `id` in the running pass,
    // given the tables it reads; a kept read is marked as checked by this pass.
    bool keeps(std::optional<PageRead>& read, const QUuid& id, StoreChanges::Tables tables);
    PageRead readNow(const QUuid& id) const {
        return {id, runningInputs_.writes, logged_ ? std::optional(changes_.end) : std::nullopt};
    }
    // How a list of email rows is brought up to date: kept, its changed rows read again in
    // place, or read whole.
    enum class RowsRead { kept, patched, whole, stop };
    // Brings `list` (whose change signal is `changed`, if any) up to date. Writes only to `rowTables`
    // change what some rows show, not which emails the list holds or their order: then only
    // the rows of the emails they changed are read again. `stop` when the pass ends.
    // Each row of a list, to visit in place.
    using EachRow = std::function<void(const std::function<void(ThreadItem&)>&)>;
    QCoro::Task<RowsRead> patchRows(EachRow rows, void (HomeModel::*changed)(),
                                    StoreChanges::Tables rowTables, std::shared_ptr<bool> alive);
    // The followed emails after writes only to their rows, statuses and reminders: the changed
    // emails taken out and those still followed put back in the list's order (the mail date,
    // then the id). `whole` where an email has no mail date to place it by.
    QCoro::Task<RowsRead> placeFollowed(std::shared_ptr<bool> alive);
    // Whether the running pass reads a store-wide list of these tables again.
    bool reads(StoreChanges::Tables tables) const { return !keeping_ || changes_.touches(tables); }
    // What was written since the last pass that ended well (none where the store keeps no
    // log), read by the running pass's first call: sets changes_, logged_ and keeping_.
    void takeChanges(std::optional<StoreChanges> read, bool settled);
    // Whether the lists of the last pass that ended well stand as they are: writes are
    // counted and none came since, and nothing it read for changed.
    bool searchAloneWillDo() const;
    QCoro::Task<bool> passCompanies(std::shared_ptr<bool> alive);
    QCoro::Task<bool> passCompanyPage(std::shared_ptr<bool> alive);
    QCoro::Task<bool> passListsAndTags(std::shared_ptr<bool> alive);
    QCoro::Task<bool> passFollowUps(std::shared_ptr<bool> alive);
    QCoro::Task<bool> passTrackers(std::shared_ptr<bool> alive);
    QCoro::Task<bool> passPeople(std::shared_ptr<bool> alive);
    QCoro::Task<bool> passSavedViews(std::shared_ptr<bool> alive);
    QCoro::Task<bool> passSearchAndTag(std::shared_ptr<bool> alive);
    // The search step: the text as it starts, its results stored while it is still the text.
    QCoro::Task<bool> passSearch(std::shared_ptr<bool> alive);
    void openMessage(const std::optional<QString>& messageID) const;

    std::unique_ptr<HomeCaller> store_;
    HomeOffer offer_;
    const Clock* clock_;
    OpenURL openURL_;
    std::unique_ptr<PendingDelete> deletes_;
    // Cleared when the model goes, so a coroutine resuming after that stops.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Refreshes merged into a running pass wait here, not on `passEnded`: a coroutine
    // resumed from inside a signal's own connection may free that connection's state
    // while the emission still runs through it.
    struct PassEnd {
        HomeModel* model;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting) { model->passWaiters_.push_back(waiting); }
        void await_resume() const noexcept {}
    };
    std::vector<std::coroutine_handle<>> passWaiters_;
    void resumePassWaiters();

    Section section_ = Section::today;
    bool customizingToday_ = false;
    bool editingSidebar_ = false;
    std::optional<NewKind> requestedNew_;
    bool showingPalette_ = false;
    std::vector<ThreadSummary> threads_;
    std::optional<QUuid> selectedThread_;
    std::vector<ThreadItem> items_;
    std::vector<ChainRecord> collections_;
    std::optional<QUuid> selectedCollection_;
    std::vector<ChainItemRecord> collectionItems_;
    std::vector<TagRecord> tags_;
    std::optional<QUuid> selectedTag_;
    std::vector<ThreadItem> taggedItems_;
    QString searchText_;
    // Each change of searchText_, read on the store's thread by the searches queued there.
    std::shared_ptr<std::atomic<std::uint64_t>> searchTextChanges_ =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    std::vector<ThreadItem> searchResults_;
    QString answeredSearch_;  // the text searchResults_ answer
    QString unanswered_;      // a text a failed read left without an answer
    QString searchAsked_;     // the text a search() will still ask for or is asking for
    QSet<QUuid> threadTagFilter_;
    std::vector<SavedViewRecord> savedViews_;
    std::optional<QUuid> selectedView_;
    std::vector<ThreadItem> viewItems_;
    std::vector<ThreadItem> pinned_;
    std::vector<ThreadItem> followed_;
    bool followedDated_ = false;  // every followed email has a mail date
    // waitingItems() as last sorted from followed_; stale once followedChanged is told.
    void keepWaiting() const;
    mutable std::vector<ThreadItem> waiting_;
    mutable bool waitingKept_ = false;
    mutable quint64 waitingRevision_ = 0;
    // Shared with a tracker page that reads the same items.
    ItemList applications_ = std::make_shared<const std::vector<ApplicationSummary>>();
    // Each item's place in the store's order, when the store tells it: an item written is
    // then read alone and put back.
    std::vector<std::int64_t> applicationPlaces_;
    std::vector<ItemFieldDate> fieldDates_;
    std::vector<TrackerInfo> trackers_;
    bool failed_ = false;
    bool actionFailed_ = false;
    std::vector<ThreadItem> recentlyNoted_;
    std::vector<SenderTask> openTasks_;
    std::vector<ThreadItem> recentlyViewed_;
    std::optional<SmartFilter> selectedSmart_;
    std::vector<ThreadItem> smartItems_;
    std::optional<QString> companyNote_;

    // Refresh merging: asked_ counts requests, done_ the requests covered by ended passes.
    quint64 asked_ = 0;
    quint64 done_ = 0;
    bool running_ = false;
    std::uint64_t passStartWrites_ = 0;  // writesSeen as the latest pass started
    PassInputs runningInputs_;           // as the running pass started
    bool everythingAsked_ = false;       // a refresh() waits for the next pass
    bool keeping_ = false;               // the running pass keeps the store-wide lists
    std::optional<PageRead> itemsRead_, collectionItemsRead_, taggedRead_, companyNoteRead_;
    int taggedLimit_ = taggedPage;       // how many of the selected tag's emails to read
    int taggedReadLimit_ = 0;            // how many the tag's list was read for
    std::optional<PassInputs> settled_;  // of the last pass that ended well, until a read fails
    // The change log's last entry as the last pass that ended well started; none without a log.
    std::optional<std::int64_t> settledLog_;
    bool logged_ = false;          // the store logs its changes (known from the running pass's read)
    bool passEverything_ = false;  // the running pass reads everything
    StoreChanges changes_;         // what the running pass reads again for
    // The rows a smart list or saved view is made from, kept while no write touches them: the
    // filter is applied again at each pass, since it depends on the time.
    std::vector<ThreadedEmail> smartRows_;
    std::vector<ThreadItem> viewRows_;
    std::optional<PageRead> smartRowsRead_, viewRowsRead_;
    bool smartScreenOnly_ = false, viewScreenOnly_ = false;
};

}  // namespace vantel
