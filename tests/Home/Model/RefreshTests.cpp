// The one refresh: the order of its reads, where a failing read stops it, the guarded
// results, vanished and hidden selections, merged refreshes and silence over unchanged data.
#include "HomeFixture.h"

#include <QMetaMethod>
#include <QSignalSpy>

namespace vantel::test {
namespace {

class RefreshTest : public HomeTest {
protected:
    // A company with two emails, a list holding one, a tag on one, and every selection set,
    // so one refresh makes every read.
    void selectEverything() {
        first = file("a@x", "Acme");
        second = file("b@x", "Acme");
        acme = threadOf("a@x");
        const ChainRecord list = organizer.createChain("Later", std::nullopt);
        organizer.addItem(list.id, {MessageIdentity::rfc("acct", "a@x"), std::nullopt}, {});
        const TagRecord tag = organizer.createTag("Hot", std::nullopt);
        organizer.setEmailTag(tag.id, first, true);
        organizer.setCompanyNote(acme, "Good people");
        listID = list.id;
        tagID = tag.id;
        model->setSelectedThread(acme);
        model->setSelectedCollection(listID);
        model->setSelectedTag(tagID);
        model->setSelectedSmart(SmartFilter{SmartFilter::Case::notedNotTagged});
        SavedViewDefinition hot;
        hot.tagIDs = {tag.id};
        viewID = organizer.createSavedView("Hot ones", hot).id;
        model->setSelectedView(viewID);
        run(model->search("about"));
    }

    QUuid first, second, acme, listID, tagID, viewID;
};

// The reads of a refresh with everything selected, in order, and the fake that answers each.
struct Read {
    const char* name;
    char fake;  // o: organiser, a: trackers, f: follow-ups
    bool stops;
};
const Read reads[] = {
    {"threads", 'o', true},        {"threadItems", 'o', true},    {"chains", 'o', true},
    {"tags", 'o', true},           {"items", 'o', true},          {"pinnedEmails", 'f', true},
    {"followedEmails", 'f', true}, {"applications", 'a', true},   {"dateFieldValues", 'a', false},
    {"trackers", 'a', true},       {"recentlyNoted", 'o', true},  {"allOpenTasks", 'o', false},
    {"recentlyViewed", 'o', true}, {"threadedEmails", 'o', true}, {"companyNote", 'o', true},
    {"savedViews", 'o', true},     {"allEmails", 'o', true},      {"searchEmails", 'o', true},
    {"taggedEmails", 'o', true},
};

TEST_F(RefreshTest, EachFailingReadStopsTheRefreshThereExceptTheTwoThatOnlyEmptyTheirList) {
    selectEverything();
    const int before = caller->ran();
    run(model->refresh());
    ASSERT_EQ(caller->ran() - before, int(std::size(reads))) << "a full refresh makes every read once";
    ASSERT_FALSE(model->failed());

    for (int index = 0; index < int(std::size(reads)); ++index) {
        SCOPED_TRACE(reads[index].name);
        applications.addTracker(QStringLiteral("T%1").arg(index));  // a change the tracker step would load
        const int start = caller->ran();
        caller->beforeCall = [&](int call) {
            if (call - start != index) return;
            if (reads[index].fake == 'o') organizer.failNext(busy());
            if (reads[index].fake == 'a') applications.failNext(busy());
            if (reads[index].fake == 'f') followUps.failNext();
        };
        const auto trackersBefore = model->trackers();
        run(model->refresh());
        caller->beforeCall = {};
        EXPECT_EQ(model->failed(), reads[index].stops);
        EXPECT_EQ(caller->ran() - start, reads[index].stops ? index + 1 : int(std::size(reads)));
        // The tracker step is the 10th read: it loaded only when the refresh got past it.
        EXPECT_EQ(model->trackers() == trackersBefore, index <= 9 && reads[index].stops);
        if (!reads[index].stops) {
            EXPECT_TRUE(reads[index].fake == 'a' ? model->fieldDates().empty() : model->openTasks().empty());
        }
        run(model->refresh());
        EXPECT_FALSE(model->failed()) << "the next whole refresh clears the flag";
    }
}

TEST_F(RefreshTest, AFailingFirstReadChangesNoLaterList) {
    organizer.createChain("Later", std::nullopt);
    organizer.failNext(busy());
    run(model->refresh());
    EXPECT_TRUE(model->failed());
    EXPECT_TRUE(model->collections().empty());
    run(model->refresh());
    EXPECT_EQ(model->collections().size(), 1u);
}

TEST_F(RefreshTest, WithoutTheThreadsServiceNothingLoadsAndNothingChanges) {
    organizer.createChain("Later", std::nullopt);
    make(HomeServices{nullptr, &organizer, &organizer, nullptr, nullptr, &organizer});
    EXPECT_FALSE(model->hasStore());
    EXPECT_FALSE(model->hasOrganizer() || model->hasEmailTags() || model->hasPeople() ||
                 model->hasFollowUps() || model->hasApplications());
    run(model->refresh());
    EXPECT_EQ(caller->ran(), 0);
    EXPECT_TRUE(model->collections().empty());
    EXPECT_FALSE(model->failed());
}

TEST_F(RefreshTest, AbsentServicesAreSkippedWithoutFailing) {
    file("a@x", "Acme");
    make(HomeServices{&organizer, nullptr, nullptr, nullptr, nullptr, nullptr});
    run(model->refresh());
    EXPECT_EQ(caller->ran(), 1);
    EXPECT_EQ(model->threads().size(), 1u);
    EXPECT_FALSE(model->failed());
}

TEST_F(RefreshTest, SelectionsWhoseRecordsAreGoneBecomeAbsentWithEmptyLists) {
    selectEverything();
    ASSERT_EQ(ids(model->items()), (QStringList{"a@x", "b@x"}));
    ASSERT_EQ(model->companyNote(), "Good people");
    ASSERT_EQ(model->collectionItems().size(), 1u);
    ASSERT_EQ(ids(model->taggedItems()), QStringList{"a@x"});
    ASSERT_EQ(ids(model->viewItems()), QStringList{"a@x"});

    // A company merged away (the store drops its row), the list, the tag and the view deleted.
    model->setSelectedThread(QUuid::createUuid());
    organizer.deleteChain(listID);
    organizer.deleteTag(tagID);
    organizer.deleteSavedView(viewID);
    run(model->refresh());
    EXPECT_FALSE(model->failed());
    EXPECT_EQ(model->selectedThread(), std::nullopt);
    EXPECT_TRUE(model->items().empty());
    EXPECT_EQ(model->companyNote(), std::nullopt);
    EXPECT_EQ(model->selectedCollection(), std::nullopt);
    EXPECT_TRUE(model->collectionItems().empty());
    EXPECT_EQ(model->selectedTag(), std::nullopt);
    EXPECT_TRUE(model->taggedItems().empty());
    EXPECT_EQ(model->selectedView(), std::nullopt);
    EXPECT_TRUE(model->viewItems().empty());
    EXPECT_TRUE(model->selectedSmart()) << "a smart list is never cleared";
    EXPECT_EQ(model->section(), HomeModel::Section::today) << "the page is left as it was";
}

TEST_F(RefreshTest, ARecordWhoseDeleteWaitsIsHiddenAndItsSelectionCleared) {
    selectEverything();
    bool committed = false;
    const auto nothing = []() -> QCoro::Task<void> { co_return; };
    const auto commit = [&]() -> QCoro::Task<void> {
        committed = true;
        co_return;
    };
    run(model->deletes().schedule(listID, "List deleted", nothing, commit));
    run(model->refresh());
    EXPECT_TRUE(model->collections().empty());
    EXPECT_EQ(model->selectedCollection(), std::nullopt);
    EXPECT_TRUE(model->collectionItems().empty());
    EXPECT_FALSE(committed);
    run(model->deletes().undo());
    run(model->refresh());
    EXPECT_EQ(model->collections().size(), 1u);
    EXPECT_EQ(model->selectedCollection(), std::nullopt) << "undo brings the list back, not the selection";
}

TEST_F(RefreshTest, ASavedViewShowsTheLoadedEmailsItsFilterMatchesInTheLoadedOrder) {
    const Clock::WallTime now = clock.now();
    const QUuid old = file("old@x", "Acme", now - std::chrono::hours(24 * 30));
    const QUuid hotOld = file("hot-old@x", "Acme", now - std::chrono::hours(24 * 20));
    const QUuid hotNew = file("hot-new@x", "Acme", now - std::chrono::hours(2));
    file("undated@x", "Acme");
    const TagRecord hot = organizer.createTag("Hot", std::nullopt);
    const TagRecord gone = organizer.createTag("Gone", std::nullopt);
    for (const QUuid& email : {hotOld, hotNew}) organizer.setEmailTag(hot.id, email, true);
    organizer.setEmailStatus(TrackerStatus::waiting, std::nullopt, hotOld);
    organizer.setEmailStatus(TrackerStatus::waiting, std::nullopt, old);

    struct Case {
        const char* name;
        SavedViewDefinition definition;
        QStringList expected;
    };
    SavedViewDefinition byTag;
    byTag.tagIDs = {hot.id};
    SavedViewDefinition waitingAndHot = byTag;
    waitingAndHot.statuses = {SavedViewDefinition::StatusFilter::waiting};
    SavedViewDefinition lastWeek;
    lastWeek.withinDays = 7;
    SavedViewDefinition byText;
    byText.text = "ABOUT HOT";
    SavedViewDefinition allOfTwo = byTag;
    allOfTwo.tagIDs = {hot.id, gone.id};
    allOfTwo.tagMatch = SavedViewDefinition::TagMatch::all;
    const Case cases[] = {
        // Oldest mail first, as loaded, not the filter's newest-first order.
        {"a tag", byTag, {"hot-old@x", "hot-new@x"}},
        {"a tag and a status", waitingAndHot, {"hot-old@x"}},
        {"the last seven days leave undated mail out", lastWeek, {"hot-new@x"}},
        {"words in the subject, any letter case", byText, {"hot-old@x", "hot-new@x"}},
        {"all of two tags, one deleted since", allOfTwo, {"hot-old@x", "hot-new@x"}},
    };
    const QUuid view = organizer.createSavedView("View", {}).id;
    organizer.deleteTag(gone.id);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        organizer.updateSavedView(view, c.definition);
        run(model->showView(view));
        EXPECT_FALSE(model->failed());
        EXPECT_EQ(ids(model->viewItems()), c.expected);
    }

    // Without the email service the view can't be read: the selection goes.
    make(HomeServices{&organizer, &organizer, nullptr, nullptr, nullptr, nullptr});
    run(model->showView(view));
    EXPECT_EQ(model->selectedView(), std::nullopt);
    EXPECT_EQ(model->savedViews().size(), 1u);
    EXPECT_FALSE(model->failed());
}

TEST_F(RefreshTest, ARefreshOverUnchangedDataSignalsNothing) {
    selectEverything();
    applications.addTracker("Deals");
    followUps.pinned = organizer.allEmails(10);
    run(model->refresh());

    std::vector<std::unique_ptr<QSignalSpy>> spies;
    const QMetaObject& meta = HomeModel::staticMetaObject;
    for (int index = meta.methodOffset(); index < meta.methodCount(); ++index) {
        const QMetaMethod method = meta.method(index);
        if (method.methodType() == QMetaMethod::Signal && method.name() != "passEnded")
            spies.push_back(std::make_unique<QSignalSpy>(model.get(), method));
    }
    ASSERT_GT(spies.size(), 25u);
    run(model->refresh());
    for (const auto& spy : spies) EXPECT_EQ(spy->count(), 0) << spy->signal().constData();
}

TEST_F(RefreshTest, TheLaterCompanyWinsWhicheverReadAnswersLast) {
    file("a@x", "Acme");
    file("b@y", "Beta");
    const QUuid a = threadOf("a@x"), b = threadOf("b@y");
    start(model->showThread(a));
    runCalls(1);  // threads(); the read of A's emails is now held
    start(model->showThread(b));
    settle();
    EXPECT_EQ(model->selectedThread(), b);
    EXPECT_EQ(ids(model->items()), QStringList{"b@y"});

    // And the other way round: B's read held while A is picked.
    start(model->showThread(b));
    start(model->showThread(a));
    settle();
    EXPECT_EQ(ids(model->items()), QStringList{"a@x"});
}

TEST_F(RefreshTest, ResultsOfAnOldSearchTextAreNotStored) {
    file("alpha@x", "Acme");
    file("beta@x", "Acme");
    make(HomeServices{&organizer, nullptr, &organizer, nullptr, nullptr, nullptr});
    start(model->search("alpha"));
    ASSERT_EQ(caller->waiting(), 1u) << "the search for alpha is held";
    start(model->search("  beta \n"));
    EXPECT_EQ(model->searchText(), "beta");
    runCalls(1);
    EXPECT_TRUE(model->searchResults().empty()) << "the answer for alpha came after the text changed";
    settle();
    EXPECT_EQ(ids(model->searchResults()), QStringList{"beta@x"});

    // An empty text empties the results itself and reads nothing.
    const int before = caller->ran();
    run(model->search(" \t "));
    EXPECT_EQ(model->searchText(), "");
    EXPECT_TRUE(model->searchResults().empty());
    EXPECT_EQ(caller->ran(), before);
}

// A typed text is searched at once; the whole refresh follows only when what the last good
// pass loaded may no longer stand.
TEST_F(RefreshTest, ATypedTextReadsOnlyItsSearchWhenNothingChangedSinceTheLastPass) {
    selectEverything();
    std::uint64_t writes = 0;
    model->writesSeen = [&] { return writes; };
    run(model->refresh());
    const struct {
        const char* change;
        std::function<void()> make;
        bool whole;
    } cases[] = {
        {"nothing", [] {}, false},
        {"a write", [&] { ++writes; }, true},
        {"nothing again", [] {}, false},
        {"another list", [&] { model->setSelectedCollection(std::nullopt); }, true},
        {"a smart list picked", [&] { model->setSelectedSmart(SmartFilter{SmartFilter::Case::quiet}); },
         true},
        {"an hour later", [&] { clock.advance(std::chrono::hours(1)); }, false},
        {"the next day", [&] { clock.advance(std::chrono::hours(24)); }, true},
        {"a failed refresh",
         [&] {
             organizer.failNext(busy());
             run(model->refresh());
             ASSERT_TRUE(model->failed());
         },
         true},
    };
    int turn = 0;
    for (const auto& one : cases) {
        SCOPED_TRACE(one.change);
        one.make();
        const int before = caller->ran();
        const QString text = ++turn % 2 ? QStringLiteral("a@x") : QStringLiteral("b@x");
        start(model->search(text));
        runCalls(1);
        EXPECT_EQ(ids(model->searchResults()), QStringList{text}) << "the rows come with the first call";
        settle();
        if (one.whole)
            EXPECT_GT(caller->ran() - before, 10);
        else
            EXPECT_EQ(caller->ran() - before, 1);
        EXPECT_FALSE(model->failed());
    }

    // Without a count of writes nothing tells that the lists still stand.
    model->writesSeen = {};
    const int before = caller->ran();
    run(model->search("a@x"));
    EXPECT_EQ(caller->ran() - before, int(std::size(reads))) << "the search, then every read but the list's";
}

// Given a way of their own (the application's second connection), searches never queue
// behind the refresh's reads: typed while one is held, the text is answered at once.
TEST_F(RefreshTest, ASearchOfItsOwnWayIsAnsweredWhileTheRefreshsReadIsHeld) {
    selectEverything();
    run(model->refresh());
    int searched = 0;
    model->searches = [&](std::function<void(EmailTagServing&)> body) {
        ++searched;
        body(organizer);
        return QtFuture::makeReadyFuture();
    };
    start(model->refresh());
    start(model->search("a@x"));
    processEvents();
    EXPECT_EQ(caller->waiting(), 1u) << "only the refresh's first read";
    EXPECT_EQ(ids(model->searchResults()), QStringList{"a@x"}) << "answered before that read ran";
    EXPECT_EQ(searched, 1);
    settle();
    EXPECT_EQ(searched, 2) << "the refresh's own search step goes the same way";
    EXPECT_EQ(ids(model->searchResults()), QStringList{"a@x"});
}

// A change of page reads that page alone while no write has been seen: the store-wide lists,
// and a page read at the same count of writes, stand. A page read before a write is read again.
TEST_F(RefreshTest, APageChangeReadsOnlyItsPageWhileNothingIsWritten) {
    const QUuid a = file("a@x", "Acme");
    file("b@x", "Acme");
    const QUuid c = file("c@x", "Beta");
    const QUuid acme = threadOf("a@x"), beta = threadOf("c@x");
    const QUuid hot = organizer.createTag("Hot", std::nullopt).id;
    organizer.setEmailTag(hot, a, true);
    std::uint64_t writes = 0;
    model->writesSeen = [&] { return writes; };
    run(model->refresh());
    const int whole = -1;
    const struct {
        const char* step;
        std::function<QCoro::Task<void>()> make;
        int reads;
        QStringList items, tagged;
    } steps[] = {
        {"a company", [&] { return model->showThread(acme); }, 2, {"a@x", "b@x"}, {}},
        {"the same company", [&] { return model->showThread(acme); }, 0, {"a@x", "b@x"}, {}},
        {"a tag", [&] { return model->showTag(hot); }, 1, {"a@x", "b@x"}, {"a@x"}},
        {"a write, then another company with no tag selected",
         [&] {
             model->setSelectedTag(std::nullopt);
             organizer.setEmailTag(hot, c, true);
             ++writes;
             return model->showThread(beta);
         },
         whole,
         {"c@x"},
         {"a@x"}},
        {"the tag again, read before the write",
         [&] { return model->showTag(hot); },
         1,
         {"c@x"},
         {"a@x", "c@x"}},
        {"a refresh", [&] { return model->refresh(); }, whole, {"c@x"}, {"a@x", "c@x"}},
        {"no count of writes",
         [&] {
             model->writesSeen = {};
             return model->showThread(beta);
         },
         whole,
         {"c@x"},
         {"a@x", "c@x"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        const int before = caller->ran();
        run(step.make());
        if (step.reads == whole)
            EXPECT_GT(caller->ran() - before, 10);
        else
            EXPECT_EQ(caller->ran() - before, step.reads);
        EXPECT_EQ(ids(model->items()), step.items);
        EXPECT_EQ(ids(model->taggedItems()), step.tagged);
        EXPECT_FALSE(model->failed());
    }
}

// The running pass searches the field's text at its search step; a search typed meanwhile
// waits for it rather than reading alongside, and asks once more when it failed.
TEST_F(RefreshTest, ATextTypedWhileARefreshRunsIsAnsweredBeforeTheRefreshEnds) {
    selectEverything();
    std::uint64_t writes = 0;
    model->writesSeen = [&] { return writes; };
    run(model->refresh());
    QSignalSpy stopped(model.get(), &HomeModel::searchStoppedChanged);

    // Its call goes in right behind the refresh's read in progress, and the refresh, over
    // the same inputs, is not followed by another.
    int before = caller->ran();
    start(model->refresh());
    start(model->search("a@x"));
    EXPECT_EQ(caller->waiting(), 2u) << "the refresh's first read and the search";
    runCalls(2);
    EXPECT_EQ(ids(model->searchResults()), QStringList{"a@x"}) << "answered while the refresh runs";
    EXPECT_FALSE(model->isSearching());
    settle();
    EXPECT_EQ(caller->ran() - before, 1 + int(std::size(reads)));
    EXPECT_EQ(ids(model->searchResults()), QStringList{"a@x"});

    // The refresh fails at its first read: the search is still answered, and a whole
    // refresh follows it.
    before = caller->ran();
    start(model->refresh());
    start(model->search("b@x"));
    organizer.failNext(busy());
    runCalls(1);
    EXPECT_TRUE(model->failed());
    EXPECT_TRUE(model->isSearching()) << "its own call is still to come";
    runCalls(1);
    EXPECT_EQ(ids(model->searchResults()), QStringList{"b@x"});
    settle();
    EXPECT_FALSE(model->failed()) << "the whole refresh after it";
    EXPECT_EQ(caller->ran() - before, 2 + int(std::size(reads)));

    // Both fail: the text stops waiting for its answer until a later search or refresh.
    before = caller->ran();
    start(model->refresh());
    start(model->search("a@x"));
    caller->beforeCall = [&](int) { organizer.failNext(busy()); };
    settle();
    caller->beforeCall = {};
    EXPECT_EQ(caller->ran() - before, 2) << "asked once, not again";
    EXPECT_TRUE(model->failed());
    EXPECT_FALSE(model->isSearching());
    EXPECT_TRUE(model->searchStopped());
    EXPECT_EQ(stopped.count(), 1);
    run(model->refresh());
    EXPECT_EQ(ids(model->searchResults()), QStringList{"a@x"});
    EXPECT_FALSE(model->searchStopped());
}

// Letters typed while the store is busy: each is asked, but only a text still in the field
// when its turn comes reaches the store, and a text typed again is answered by its newest ask.
TEST_F(RefreshTest, SearchesOfTextsThatLeftTheFieldBeforeTheirTurnAreNotRun) {
    file("ab@x", "Acme");
    file("abc@x", "Acme");
    std::uint64_t writes = 0;
    model->writesSeen = [&] { return writes; };
    run(model->refresh());
    struct Case {
        const char* name;
        std::vector<const char*> typed;
        QStringList shown;
    };
    const Case cases[] = {
        {"letters typed on", {"a", "ab", "abc"}, {"abc@x"}},
        {"typed back to an earlier text", {"ab", "abc", "ab"}, {"ab@x", "abc@x"}},
        {"emptied", {"ab", "abc", ""}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(model->search("zz"));
        std::vector<QStringList> announced;
        const auto watch = QObject::connect(model.get(), &HomeModel::searchResultsChanged,
                                            [&] { announced.push_back(ids(model->searchResults())); });
        const int before = organizer.calls();
        for (const char* text : c.typed) start(model->search(QString::fromUtf8(text)));
        settle();
        QObject::disconnect(watch);
        EXPECT_EQ(organizer.calls() - before, QString::fromUtf8(c.typed.back()).isEmpty() ? 0 : 1);
        EXPECT_EQ(ids(model->searchResults()), c.shown);
        for (const QStringList& shown : announced) EXPECT_EQ(shown, c.shown) << "no other answer between";
        EXPECT_FALSE(model->isSearching());
    }
}

// A failed read leaves a waiting text without its answer until the next refresh: it must
// not stay "being searched".
TEST_F(RefreshTest, AFailedReadStopsTheSearchOfTheTextItLeftUnanswered) {
    file("a@x", "Acme");
    QSignalSpy stopped(model.get(), &HomeModel::searchStoppedChanged);
    organizer.failNext(busy());
    run(model->search("a@x"));
    EXPECT_TRUE(model->failed());
    EXPECT_FALSE(model->isSearching());
    EXPECT_TRUE(model->searchStopped());
    EXPECT_EQ(stopped.count(), 1);

    // Typed again, it is searched again; an answered text is not stopped by a later failure.
    file("b@x", "Acme");
    start(model->search("b@x"));
    EXPECT_FALSE(model->searchStopped());
    EXPECT_TRUE(model->isSearching());
    runCalls(1);
    ASSERT_EQ(ids(model->searchResults()), QStringList{"b@x"});
    organizer.failNext(busy());
    settle();
    EXPECT_TRUE(model->failed());
    EXPECT_FALSE(model->searchStopped());
    EXPECT_EQ(stopped.count(), 1);
}

TEST_F(RefreshTest, AnEmptySearchTextLeavesEarlierResultsToTheRefresh) {
    file("alpha@x", "Acme");
    run(model->search("alpha"));
    ASSERT_EQ(model->searchResults().size(), 1u);
    // The window's own write path for an empty box is search(); a refresh alone keeps them.
    file("alpha2@x", "Acme");
    run(model->refresh());
    EXPECT_EQ(ids(model->searchResults()), (QStringList{"alpha@x", "alpha2@x"}));
}

}  // namespace
}  // namespace vantel::test

#include "Notes/Threads/ThreadRecorder.h"

#include <QPromise>

namespace vantel::test {
namespace {

TEST_F(RefreshTest, RefreshesAskedWhileOneRunsBecomeOneMorePass) {
    file("a@x", "Acme");
    make(HomeServices{&organizer, nullptr, nullptr, nullptr, nullptr, nullptr});
    int finished = 0;
    for (int i = 0; i < 3; ++i)
        start([](HomeModel& model, int& finished) -> QCoro::Task<void> {
            auto loading = model.refresh();
            co_await loading;
            ++finished;
        }(*model, finished));
    // The second and third saw the first running: one pass follows it for both.
    file("b@x", "Beta");
    settle();
    EXPECT_EQ(finished, 3);
    EXPECT_EQ(caller->ran(), 2);
    EXPECT_EQ(model->threads().size(), 2u) << "the pass after the change sees it";
}

// The store's answers outlive the model here, as the store's thread outlives it in the app.
TEST_F(RefreshTest, ARefreshMergedIntoAPassEndsWhenTheModelGoesFirst) {
    class OutlivingCaller final : public HomeCaller {
    public:
        OutlivingCaller(std::deque<Job>& jobs, HomeServices services) : jobs_(jobs), services_(services) {}
        HomeOffer offered() const override { return HomeOffer::of(services_); }
        void post(Job job) override { jobs_.push_back(std::move(job)); }

    private:
        std::deque<Job>& jobs_;
        HomeServices services_;
    };
    const HomeServices services{&organizer, nullptr, nullptr, nullptr, nullptr, nullptr};
    std::deque<HomeCaller::Job> held;
    model = std::make_unique<HomeModel>(std::make_unique<OutlivingCaller>(held, services), announcer, timers,
                                        clock);
    caller = nullptr;
    int finished = 0;
    for (int i = 0; i < 2; ++i)
        start([](HomeModel& model, int& finished) -> QCoro::Task<void> {
            auto loading = model.refresh();
            co_await loading;
            ++finished;
        }(*model, finished));
    ASSERT_EQ(held.size(), 1u) << "the second refresh waits for the first one's pass";

    model.reset();
    while (!held.empty()) {
        HomeCaller::Job job = std::move(held.front());
        held.pop_front();
        job(services);
        processEvents();
    }
    processEvents();
    EXPECT_EQ(finished, 2);
}

TEST_F(RefreshTest, AFollowedRecorderRefreshesAfterEachFilingWhileTheModelLives) {
    ThreadCalls calls = [this](std::function<void(ThreadServing&)> body) {
        QPromise<void> promise;
        promise.start();
        body(organizer);
        promise.finish();
        return promise.future();
    };
    ThreadRecorder recorder(calls, [] { return true; });
    recorder.setOnRecorded([] { ADD_FAILURE() << "replaced by the model"; });
    model->follow(recorder);
    QSignalSpy passes(model.get(), &HomeModel::passEnded);
    run(recorder.forgetEmailsWithoutNotes());
    settle();
    EXPECT_EQ(passes.count(), 1);

    model.reset();
    caller = nullptr;
    run(recorder.forgetEmailsWithoutNotes());
    settle();  // a recorder outliving the model wakes nothing
}

}  // namespace
}  // namespace vantel::test
