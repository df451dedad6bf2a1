#include "Home/Model/HomeModel.h"

#include "Support/Allocator.h"

#include "Mail/ChosenMailClient.h"

#include "Notes/MessageURL.h"
#include "Notes/Threads/ThreadRecorder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace vantel {

HomeModel::HomeModel(std::unique_ptr<HomeCaller> store, Announcer& announcer, Timers& timers,
                     const Clock& clock, OpenURL openURL, QObject* parent)
    : QObject(parent),
      store_(std::move(store)),
      offer_(store_ ? store_->offered() : HomeOffer{}),
      clock_(&clock),
      openURL_(openURL ? std::move(openURL) : OpenURL([](const QString& url) {
          if (!ChosenMailClient::openMessageLink(url))
              QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode));
      })),
      deletes_(std::make_unique<PendingDelete>(announcer, timers)) {
    // Without the threads service nothing else is reached either.
    if (!offer_.threads) offer_ = HomeOffer{};
    // Connected before any view, so a view told of the change reads the new list.
    connect(this, &HomeModel::followedChanged, this, [this] { waitingKept_ = false; });
}

HomeModel::~HomeModel() {
    *alive_ = false;
    // The running pass ends without resuming the refreshes merged into it, so they resume
    // here, each seeing the model gone. Not at once: whoever awaits them may be the owner
    // that is destroying this model and must be gone too when they go on.
    if (passWaiters_.empty() || !QCoreApplication::instance()) return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [waiters = std::exchange(passWaiters_, {})] {
            for (std::coroutine_handle<> waiting : waiters) waiting.resume();
        },
        Qt::QueuedConnection);
}

void HomeModel::resumePassWaiters() {
    // Every waiter checks whether the model is still there before touching it.
    for (std::coroutine_handle<> waiting : std::exchange(passWaiters_, {})) waiting.resume();
}

void HomeModel::follow(ThreadRecorder& recorder) {
    QPointer<HomeModel> self(this);
    recorder.setOnRecorded([self] {
        if (self) self->refreshLater();
    });
}

void HomeModel::refreshLater() {
    QPointer<HomeModel> self(this);
    // A new task on the main thread, not inside the caller's own call.
    QTimer::singleShot(0, this, [self] {
        [](QPointer<HomeModel> model) -> QCoro::Task<void> {
            if (!model) co_return;
            auto pass = model->reload();
            co_await pass;
        }(self);
    });
}

void HomeModel::refreshForWrites(std::uint64_t writes) {
    if (passStartWrites_ >= writes) return;
    QPointer<HomeModel> self(this);
    QTimer::singleShot(0, this, [self] {
        [](QPointer<HomeModel> model) -> QCoro::Task<void> {
            if (!model) co_return;
            // The writes are counted already, so without a log they are read in full anyway.
            auto pass = model->refreshChanged();
            co_await pass;
        }(self);
    });
}

QCoro::Task<void> HomeModel::refresh() {
    auto loading = refreshing(true);
    co_await loading;
}

QCoro::Task<void> HomeModel::refreshChanged() {
    auto loading = refreshing(false);
    co_await loading;
}

QCoro::Task<void> HomeModel::reload() {
    auto loading = refreshing(!logged_);
    co_await loading;
}

void HomeModel::takeChanges(std::optional<StoreChanges> read, bool settled) {
    if (read) {
        logged_ = true;
        changes_ = std::move(*read);
        keeping_ = settled && !changes_.whole;
        return;
    }
    // No log: the count of this process's writes decides.
    logged_ = false;
    changes_ = StoreChanges{};
    keeping_ = settled && keepsStoreWideLists();
    changes_.whole = !keeping_;
}

QCoro::Task<void> HomeModel::refreshing(bool everything) {
    if (!offer_.threads) co_return;
    if (everything) everythingAsked_ = true;
    const quint64 ticket = ++asked_;
    std::shared_ptr<bool> alive = alive_;
    if (running_) {
        // The running pass may have read what this caller changed already; the pass after
        // it covers every request made before it starts.
        while (*alive && done_ < ticket) co_await PassEnd{this};
        co_return;
    }
    running_ = true;
    while (done_ < asked_) {
        const quint64 covers = asked_;
        if (writesSeen) passStartWrites_ = std::max(passStartWrites_, writesSeen());
        runningInputs_ = inputs();
        passEverything_ = std::exchange(everythingAsked_, false);
        auto loading = pass();
        co_await loading;
        if (!*alive) co_return;
        if (!failed_) {
            settled_ = runningInputs_;
            settledLog_ = logged_ ? std::optional(changes_.end) : std::nullopt;
        }
        done_ = covers;
        Q_EMIT passEnded();
        if (!*alive) co_return;
        resumePassWaiters();
        if (!*alive) co_return;
    }
    running_ = false;
    HeapTrim::afterLargeWork();
}

QCoro::Task<void> HomeModel::showThread(QUuid thread) {
    setSection(Section::threads);
    if (selectedThread_ != thread) setThreadTagFilter({});
    setSelectedThread(thread);
    auto loading = refreshChanged();
    co_await loading;
}

QCoro::Task<void> HomeModel::showCollection(QUuid collection) {
    setSection(Section::collections);
    setSelectedCollection(collection);
    auto loading = refreshChanged();
    co_await loading;
}

QCoro::Task<void> HomeModel::showTag(QUuid tag) {
    setSection(Section::tags);
    setSelectedTag(tag);
    auto loading = refreshChanged();
    co_await loading;
}

QCoro::Task<void> HomeModel::showView(QUuid view) {
    setSection(Section::views);
    setSelectedSmart(std::nullopt);
    setSelectedView(view);
    auto loading = refreshChanged();
    co_await loading;
}

QCoro::Task<void> HomeModel::showSmart(SmartFilter filter) {
    setSection(Section::views);
    setSelectedView(std::nullopt);
    setSelectedSmart(filter);
    auto loading = refreshChanged();
    co_await loading;
}

QCoro::Task<void> HomeModel::search(QString text) {
    const QString typed = text.trimmed();
    if (typed != searchText_) {
        unanswered_.clear();
        searchAsked_.clear();
        ++*searchTextChanges_;
    }
    assign(searchText_, typed, &HomeModel::searchTextChanged);
    if (searchText_.isEmpty()) {
        answeredSearch_.clear();
        assign(searchResults_, {}, &HomeModel::searchResultsChanged);
        co_return;
    }
    if (!offer_.threads) co_return;
    std::shared_ptr<bool> alive = alive_;
    searchAsked_ = typed;
    // Asked at once, even while a refresh runs: on the searches' own connection it waits for
    // none of the refresh's reads (on the store's thread, for the one in progress).
    auto searching = passSearch(alive);
    const bool answered = co_await searching;
    // A text typed since is that search's to finish.
    if (!*alive || searchText_ != typed) co_return;
    if (searchAsked_ == typed) searchAsked_.clear();
    if (!answered) {
        stopSearching();
        co_return;
    }
    // A refresh running over the same inputs brings the lists up to date itself.
    if (searchAloneWillDo() || (running_ && runningInputs_ == inputs())) co_return;
    auto loading = reload();
    co_await loading;
}

HomeModel::PassInputs HomeModel::inputs() const {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock_->now().time_since_epoch());
    return {selectedThread_,
            selectedCollection_,
            selectedTag_,
            selectedView_,
            selectedSmart_,
            hidden(),
            QDateTime::fromMSecsSinceEpoch(ms.count(), zone).date(),
            writesSeen ? writesSeen() : 0};
}

bool HomeModel::keepsStoreWideLists() const {
    if (!writesSeen || !settled_) return false;
    return settled_->writes == runningInputs_.writes && settled_->hidden == runningInputs_.hidden &&
           settled_->day == runningInputs_.day;
}

bool HomeModel::keeps(std::optional<PageRead>& read, const QUuid& id, StoreChanges::Tables tables) {
    if (!keeping_ || !read || read->id != id) return false;
    if (!logged_) return *read == readNow(id);
    // Checked by the last pass that ended well, and untouched since.
    if (read->logged != settledLog_ || changes_.touches(tables)) return false;
    read->logged = changes_.end;
    return true;
}

bool HomeModel::searchAloneWillDo() const {
    // Without a count of writes nothing tells whether the lists still stand.
    return writesSeen && settled_ && *settled_ == inputs();
}

std::vector<ThreadItem> HomeModel::visibleItems() const {
    if (threadTagFilter_.isEmpty()) return items_;
    std::vector<ThreadItem> visible;
    for (const ThreadItem& item : items_) {
        if (std::any_of(item.tagIDs.begin(), item.tagIDs.end(),
                        [&](const QUuid& tag) { return threadTagFilter_.contains(tag); }))
            visible.push_back(item);
    }
    return visible;
}

void HomeModel::keepWaiting() const {
    if (waitingKept_) return;
    // Sorted as keys beside pointers: only the waiting rows are copied, once.
    std::vector<std::pair<Clock::WallTime, const ThreadItem*>> order;
    for (const ThreadItem& item : followed_)
        if (item.status == TrackerStatus::waiting)
            order.emplace_back(item.statusSince.value_or(Clock::WallTime::max()), &item);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const bool sameRows = std::equal(order.begin(), order.end(), waiting_.begin(), waiting_.end(),
                                     [](const auto& a, const ThreadItem& b) { return a.second->id == b.id; });
    if (!sameRows) ++waitingRevision_;
    std::vector<ThreadItem> waiting;
    waiting.reserve(order.size());
    for (const auto& [since, item] : order) waiting.push_back(*item);
    waiting_ = std::move(waiting);
    waitingKept_ = true;
}

const std::vector<ThreadItem>& HomeModel::waitingItems() const {
    keepWaiting();
    return waiting_;
}

quint64 HomeModel::waitingRevision() const {
    keepWaiting();
    return waitingRevision_;
}

std::vector<TagRecord> HomeModel::tagsOn(const ThreadItem& email) const {
    std::vector<TagRecord> on;
    for (const TagRecord& tag : tags_)
        if (email.tagIDs.contains(tag.id)) on.push_back(tag);
    return on;
}

std::optional<ThreadItem> HomeModel::email(const QUuid& id) const {
    for (const std::vector<ThreadItem>* list :
         {&items_, &taggedItems_, &pinned_, &followed_, &searchResults_, &smartItems_, &recentlyNoted_,
          &recentlyViewed_, &viewItems_}) {
        for (const ThreadItem& item : *list)
            if (item.id == id) return item;
    }
    return std::nullopt;
}

TodaySummary HomeModel::today(Clock::WallTime now, const QTimeZone& zone) const {
    return TodaySummary::make(pinned_, followed_, *applications_, fieldDates_, now, zone);
}

std::optional<QString> HomeModel::messageURL(const std::optional<QString>& messageID) {
    return vantel::messageURL(messageID);
}

void HomeModel::openMessage(const std::optional<QString>& messageID) const {
    if (const auto url = messageURL(messageID)) openURL_(*url);
}

void HomeModel::openInMail(const ThreadItem& email) const {
    openMessage(email.identity.messageID());
}
void HomeModel::openInMail(const ChainItemRecord& item) const {
    openMessage(item.identity.messageID());
}
void HomeModel::openInMail(const SenderTask& task) const {
    openMessage(task.messageID);
}

void HomeModel::setSection(Section section) {
    assign(section_, section, &HomeModel::sectionChanged);
}
void HomeModel::setCustomizingToday(bool on) {
    assign(customizingToday_, on, &HomeModel::customizingTodayChanged);
}
void HomeModel::setEditingSidebar(bool on) {
    assign(editingSidebar_, on, &HomeModel::editingSidebarChanged);
}
void HomeModel::setRequestedNew(std::optional<NewKind> kind) {
    assign(requestedNew_, kind, &HomeModel::requestedNewChanged);
}
void HomeModel::setShowingPalette(bool on) {
    assign(showingPalette_, on, &HomeModel::showingPaletteChanged);
}
void HomeModel::setSelectedThread(std::optional<QUuid> id) {
    assign(selectedThread_, id, &HomeModel::selectedThreadChanged);
}
void HomeModel::setSelectedCollection(std::optional<QUuid> id) {
    assign(selectedCollection_, id, &HomeModel::selectedCollectionChanged);
}
void HomeModel::setSelectedTag(std::optional<QUuid> id) {
    // Another tag's page starts at its first page again.
    if (id != selectedTag_) taggedLimit_ = taggedPage;
    assign(selectedTag_, id, &HomeModel::selectedTagChanged);
}

bool HomeModel::hasMoreTagged() const {
    // A page short of its limit was the last one, whatever the count says.
    if (!selectedTag_ || taggedItems_.size() < std::size_t(taggedLimit_)) return false;
    for (const TagRecord& tag : tags_)
        if (tag.id == *selectedTag_) return std::size_t(tag.emailCount) > taggedItems_.size();
    return false;
}

QCoro::Task<void> HomeModel::showMoreTagged() {
    if (!hasMoreTagged()) co_return;
    taggedLimit_ += taggedPage;
    auto loading = refreshChanged();
    co_await loading;
}
void HomeModel::setSelectedView(std::optional<QUuid> id) {
    assign(selectedView_, id, &HomeModel::selectedViewChanged);
}
void HomeModel::setSelectedSmart(std::optional<SmartFilter> filter) {
    assign(selectedSmart_, filter, &HomeModel::selectedSmartChanged);
}
void HomeModel::setThreadTagFilter(QSet<QUuid> filter) {
    assign(threadTagFilter_, std::move(filter), &HomeModel::threadTagFilterChanged);
}
void HomeModel::setActionFailed(bool failed) {
    assign(actionFailed_, failed, &HomeModel::actionFailedChanged);
}
void HomeModel::setItems(std::vector<ThreadItem> items) {
    itemsRead_.reset();
    assign(items_, std::move(items), &HomeModel::itemsChanged);
}

std::optional<QUuid> HomeModel::hidden() const {
    if (const auto& pending = deletes_->pending()) return pending->id;
    return std::nullopt;
}

}  // namespace vantel
