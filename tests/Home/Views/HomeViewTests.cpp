/*
 * Builds a real HomeView over the fixture's models and defaults and checks what it shows as they
 * change. A test acts through the models, SidebarSelection, the stored settings or simulated
 * clicks and keys, usually calls settle() so the view can respond, then reads the page, header,
 * toolbar or sidebar. Models and settings are shared through a whole test, so a step often starts
 * from the state the step before it left. Two tests work without the fixture's view: one counts
 * the tracker model's store calls, the other checks a single tile's edge on a bare widget.
 */
#include "HomeViewFixture.h"

#include "Appearance/Views/InlineNotice.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/VantelEmptyState.h"
#include "Appearance/Views/VantelProminentButton.h"
#include "Home/Views/HomeEmptyState.h"
#include "Home/Views/HomePlaceTile.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>

using namespace vantel;
using namespace vantel::test;
using Section = HomeModel::Section;

namespace {

// Matches on the shown title, exactly, and gives null when no current tile carries it, as for a
// hidden place. Renaming a place in the sidebar therefore breaks these lookups.
HomePlaceTile* tileNamed(HomeSidebar& sidebar, const QString& title) {
    for (HomePlaceTile* tile : sidebar.tileButtons())
        if (tile->tile().title == title) return tile;
    return nullptr;
}

}  // namespace

TEST_F(HomeViewTest, OpensOnTodayWithinItsSizeLimits) {
    // Registered before make(), because make() shows the window and settles, and Today's page is
    // built by then.
    registerLabel(HomePageFactory::Kind::today, "today");
    HomeView& home = make();
    EXPECT_EQ(home.title(), "Today");
    EXPECT_EQ(home.windowTitle(), "Today");
    EXPECT_EQ(pageName(), "today");
    // The narrowest sidebar and page column need 190 + 420 = 610, which fits in the 640 minimum
    // width.
    EXPECT_EQ(home.minimumSize(), QSize(640, 420));
    EXPECT_EQ(home.sidebar()->width(), HomeView::sidebarIdeal);
    EXPECT_EQ(home.sidebar()->minimumWidth(), 190);
    EXPECT_EQ(home.sidebar()->maximumWidth(), 280);
    EXPECT_GE(home.pageColumn()->minimumWidth(), 420);
    // 400 + 460 is the 860 width that make() gives the window. The sidebar is asked to go past its
    // maximum, so the splitter has to hold it at 280 or less.
    home.splitter()->setSizes({400, 460});
    EXPECT_LE(home.sidebar()->width(), 280);
}

TEST_F(HomeViewTest, EveryPageComesFromTheFactoryOrShowsItsEmptyState) {
    HomeView& home = make();
    // Nothing registered: Today is its empty state, with the note window button.
    auto* empty = qobject_cast<HomeEmptyState*>(home.pageWidget());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->section(), Section::today);
    EXPECT_EQ(empty->content().title, "Nothing for today.");
    ASSERT_NE(empty->actionButton(), nullptr);
    // The click has to travel through the view to the openNoteWindow callback in the inputs, which
    // raises the fixture's counter from 0 to 1.
    empty->actionButton()->click();
    EXPECT_EQ(noteWindowOpened, 1);

    // The view holds a pointer to the factory, so kinds registered after make() are found when the
    // next page is built.
    registerLabel(HomePageFactory::Kind::companies, "companies");
    registerLabel(HomePageFactory::Kind::company, "company");
    registerLabel(HomePageFactory::Kind::searchResults, "results");
    // Section::threads is the section titled "Companies"; choosing a single thread inside it swaps
    // the companies page for the company page, titled with the company's name.
    SidebarSelection::set(*model, trackers, SidebarPicks::Section{Section::threads});
    settle();
    EXPECT_EQ(pageName(), "companies");
    EXPECT_EQ(home.title(), "Companies");
    SidebarSelection::set(*model, trackers, SidebarPicks::Thread{acmeThread});
    settle();
    EXPECT_EQ(pageName(), "company");
    EXPECT_EQ(home.title(), "Acme");

    // A typed word shows the results on any section; spaces alone leave the page.
    home.toolbar()->searchField()->setText("   ");
    settle();
    EXPECT_EQ(pageName(), "company");
    // The search covers the company page without dropping the choice beneath it, which is why
    // clearing the field below brings Acme back with no new selection.
    home.toolbar()->searchField()->setText("acme");
    settle();
    EXPECT_EQ(pageName(), "results");
    EXPECT_EQ(home.title(), "Search");
    EXPECT_EQ(home.windowTitle(), "Search");
    home.toolbar()->searchField()->clear();
    settle();
    EXPECT_EQ(pageName(), "company");
    EXPECT_EQ(home.title(), "Acme");

    // The palette's search fills the field as if typed.
    home.searchFromPalette("birch");
    settle();
    EXPECT_EQ(home.toolbar()->searchField()->text(), "birch");
    EXPECT_EQ(model->searchText(), "birch");
}

TEST_F(HomeViewTest, AnActiveSearchGivesWayToAChosenPlaceAndToEscape) {
    HomeView& home = make();
    registerLabel(HomePageFactory::Kind::companies, "companies");
    registerLabel(HomePageFactory::Kind::searchResults, "results");
    QLineEdit* field = home.toolbar()->searchField();
    field->setText("acme");
    settle();
    ASSERT_EQ(pageName(), "results");

    // A place chosen in the sidebar shows: the search ends.
    QTest::mouseClick(tileNamed(*home.sidebar(), "Companies"), Qt::LeftButton);
    settle();
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(pageName(), "companies");

    // Escape empties the field and the page comes back; on an empty field it changes nothing more.
    field->setText("acme");
    settle();
    ASSERT_EQ(pageName(), "results");
    QTest::keyClick(field, Qt::Key_Escape);
    settle();
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(pageName(), "companies");
    // The field is already empty here, so this covers Escape with nothing to clear.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(field->text(), "");
}

TEST_F(HomeViewTest, WaitingListHeaderCountsAndEmptyTextSplits) {
    HomeView& home = make();
    // No follow-ups are set in this test, so the list is empty. The header then has no subtitle at
    // all, rather than a count of zero.
    model->setSection(Section::waiting);
    settle();
    ASSERT_NE(home.pageHeader(), nullptr);
    EXPECT_EQ(home.pageHeader()->title(), "Waiting");
    EXPECT_FALSE(home.pageHeader()->subtitle().has_value());
    // This empty state sits inside a page that also has a header, so it is searched for among the
    // children. Today's empty state is the page widget itself and can be cast directly.
    const auto* empty = home.pageWidget()->findChild<HomeEmptyState*>();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->content().title, "Nothing is waiting on a reply.");
    EXPECT_EQ(
        empty->content().detail,
        QString::fromUtf8("Mark an email Waiting, or choose Remind Me ▸ If No Reply in the note window."));
    EXPECT_EQ(empty->content().symbol, "hourglass");
}

TEST_F(HomeViewTest, TheWaitingPageIsBuiltAgainWhenItsEmailsChangeAndOnlyThen) {
    // A fixed base time keeps the rows' dates the same on every run; the helper's day argument is
    // counted from it.
    const auto since = Clock::WallTime(std::chrono::seconds(1'750'000'000));
    // Each call makes a fresh id, even for a message ID used before. A row that must count as the
    // same item across refreshes has to be made once and reused, as one and two are.
    const auto waiting = [&](const char* messageID, int day) {
        ThreadItem item;
        item.id = QUuid::createUuid();
        item.identity = MessageIdentity::rfc("acct", messageID);
        item.status = TrackerStatus::waiting;
        item.statusSince = since + std::chrono::hours(24 * day);
        return item;
    };
    ThreadItem one = waiting("one", 1), two = waiting("two", 2);
    followUps.followed = {one, two};
    // Refreshed before make(), so the waiting emails are already in the model when the page is
    // first built.
    run(model->refresh());
    HomeView& home = make();
    model->setSection(Section::waiting);
    settle();
    ASSERT_NE(home.pageHeader(), nullptr);
    EXPECT_EQ(home.pageHeader()->subtitle(), "2 emails");
    // Kept only to compare addresses: the same pointer after a refresh means the page was left
    // standing, a different one means it was built again.
    const QWidget* built = home.pageWidget();

    // A row's own change leaves the page standing.
    two.title = "Asked again";
    // The list holds copies, so the new title reaches the model only by assigning the list again
    // and refreshing. The ids are unchanged, and the page must stay.
    followUps.followed = {one, two};
    run(model->refresh());
    settle();
    EXPECT_EQ(home.pageWidget(), built);

    // Each entry replaces the whole list and is compared with the page the entry before it left,
    // so their order matters. The count goes from 2 to 3, 3, 3 and 1: the middle entries keep it
    // at 3, so a view that watched only the count would miss them.
    const struct {
        const char* change;
        std::vector<ThreadItem> followed;
        const char* count;
    } changes[] = {
        {"a third email waits", {one, two, waiting("three", 3)}, "3 emails"},
        {"another email in place of one", {one, two, waiting("four", 0)}, "3 emails"},
        {"the order changes", {one, waiting("two", 9), waiting("four", 0)}, "3 emails"},
        {"one left", {one}, "1 email"},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.change);
        followUps.followed = c.followed;
        run(model->refresh());
        settle();
        EXPECT_NE(home.pageWidget(), built) << "the page is built again";
        // Moves the reference on, so the next entry is measured against this page and not the
        // first one.
        built = home.pageWidget();
        ASSERT_NE(home.pageHeader(), nullptr);
        EXPECT_EQ(home.pageHeader()->subtitle(), c.count);
    }
}

TEST_F(HomeViewTest, NoticesShowTheWriteFailureFirstAndDismissClearsIt) {
    HomeView& home = make();
    EXPECT_EQ(home.notice(), nullptr);
    // Both failures are raised before one settle, so the view has to choose between them: the
    // failed change wins over the failed load.
    trackers.setFailed(true);
    model->setActionFailed(true);
    settle();
    ASSERT_NE(home.notice(), nullptr);
    EXPECT_EQ(home.notice()->text(), "That change didn't save. Try again.");
    EXPECT_TRUE(home.dismissButton()->isVisibleTo(&home));
    // Dismissing clears only the action failure. The tracker's load failure still stands, so its
    // notice takes the place of the first.
    home.dismissButton()->click();
    settle();
    ASSERT_NE(home.notice(), nullptr);
    EXPECT_EQ(home.notice()->text(), "Home couldn't load everything. It tries again on the next change.");
    // A load failure offers no dismissal; its notice goes when the model's failed flag is cleared,
    // as the next step does. isVisibleTo asks about the button relative to the window, so it does
    // not depend on the window itself being on screen.
    EXPECT_FALSE(home.dismissButton()->isVisibleTo(&home));
    trackers.setFailed(false);
    settle();
    EXPECT_EQ(home.notice(), nullptr);
}

TEST_F(HomeViewTest, ToolbarShowsOnePageItemPerPage) {
    HomeView& home = make();
    HomeToolbar& bar = *home.toolbar();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QStringList items;
    };
    const QStringList always{"New Note", "Open Quickly"};
    // The cases run in order on one view and build on each other. "tracker item" only sets a
    // selected item and relies on the custom tracker chosen by the case before it.
    const std::vector<Case> cases{
        {"today", [&] { model->setSection(Section::today); },
         always + QStringList{"Customize Today", "Search emails"}},
        {"waiting", [&] { model->setSection(Section::waiting); }, always + QStringList{"Search emails"}},
        {"a company", [&] { SidebarSelection::set(*model, trackers, SidebarPicks::Thread{acmeThread}); },
         QStringList{"New Note", "Open Quickly", "Companies", "Search emails"}},
        {"tracker", [&] { SidebarSelection::set(*model, trackers, SidebarPicks::Tracker{custom.id}); },
         always + QStringList{"Show", "Search emails"}},
        {"tracker item", [&] { trackers.setSelected(QUuid::createUuid()); },
         QStringList{"New Note", "Open Quickly", "Back", "Search emails"}},
    };
    for (const Case& c : cases) {
        c.arrange();
        settle();
        EXPECT_EQ(bar.shownItems(), c.items) << c.name;
    }
    // The view is still on the last case's item, so the tooltip names the tracker it belongs
    // under, the custom one called "Grants".
    EXPECT_EQ(bar.trackerReturnButton()->toolTip(), "Back to Grants");
    EXPECT_EQ(bar.openQuicklyButton()->toolTip(), "Open Quickly (Ctrl+Shift+O)");
    EXPECT_TRUE(bar.newNoteButton()->isRound());
    bar.newNoteButton()->click();
    EXPECT_EQ(noteWindowOpened, 1);

    // Searching removes the page item.
    model->setSection(Section::today);
    bar.searchField()->setText("acme");
    settle();
    EXPECT_EQ(bar.shownItems(), always + QStringList{"Search emails"});
}

TEST_F(HomeViewTest, LayoutPickerOffersChartOnlyOnTheBuiltInTrackerAndStoresTheChoice) {
    registerLabel(HomePageFactory::Kind::trackerList, "list");
    registerLabel(HomePageFactory::Kind::trackerBoard, "board");
    registerLabel(HomePageFactory::Kind::trackerChart, "chart");
    HomeView& home = make();
    HomeToolbar& bar = *home.toolbar();
    SidebarSelection::set(*model, trackers, SidebarPicks::Tracker{builtIn.id});
    settle();
    EXPECT_EQ(bar.layoutSegments().size(), 3u);
    EXPECT_TRUE(bar.layoutSegments()[0]->isChecked());
    // The segments run list, board, chart, so index 2 is the chart.
    bar.layoutSegments()[2]->click();
    settle();
    // The layout is stored in the scene's defaults, and the user's preferences must stay empty.
    EXPECT_EQ(scene.string("trackerLayout"), "chart");
    EXPECT_TRUE(user.dictionaryRepresentation().isEmpty());
    // The key holds the tracker id in upper case without braces and ends in the layout, so
    // choosing another layout gives another key.
    EXPECT_EQ(home.pageKey(), "tracker-" + builtIn.id.toString(QUuid::WithoutBraces).toUpper() + "--chart");
    // A tracker's list, board or chart is nested in a page with a header, so the label is found by
    // its object name among the children. pageName() would see only the outer widget.
    EXPECT_TRUE(home.pageWidget()->findChild<QLabel*>("chart"));

    // A custom tracker with "chart" stored: List and Board only, neither checked, the list shows.
    SidebarSelection::set(*model, trackers, SidebarPicks::Tracker{custom.id});
    settle();
    ASSERT_EQ(bar.layoutSegments().size(), 2u);
    EXPECT_FALSE(bar.layoutSegments()[0]->isChecked());
    EXPECT_FALSE(bar.layoutSegments()[1]->isChecked());
    EXPECT_TRUE(home.pageWidget()->findChild<QLabel*>("list"));
    EXPECT_EQ(home.title(), "Grants");
}

TEST_F(HomeViewTest, TrackerPageHeaderCountsShownItemsAndTheTabsOnlyOnTheBuiltInTracker) {
    registerLabel(HomePageFactory::Kind::trackerKindTabs, "tabs");
    registerLabel(HomePageFactory::Kind::trackerItem, "item");
    HomeView& home = make();
    SidebarSelection::set(*model, trackers, SidebarPicks::Tracker{builtIn.id});
    settle();
    ASSERT_NE(home.pageHeader(), nullptr);
    EXPECT_EQ(home.pageHeader()->title(), "Applications");
    EXPECT_FALSE(home.pageHeader()->subtitle().has_value());
    EXPECT_TRUE(home.pageWidget()->findChild<QLabel*>("tabs"));
    // No list builder: the tracker's empty state, without a button.
    const auto* empty = home.pageWidget()->findChild<HomeEmptyState*>();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->actionButton(), nullptr);

    // One group with 25 items: the header must count items and say "25 items", not count groups.
    // Each item gets its own id, and the first is used below to open an item page.
    std::vector<ApplicationSummary> items(25);
    for (ApplicationSummary& item : items) item.id = QUuid::createUuid();
    trackers.setGroups({CompanyGroup{"acme", "Acme", items}});
    settle();
    EXPECT_EQ(home.pageHeader()->subtitle(), "25 items");

    SidebarSelection::set(*model, trackers, SidebarPicks::Tracker{custom.id});
    settle();
    EXPECT_FALSE(home.pageWidget()->findChild<QLabel*>("tabs"));

    // An opened item replaces the whole page, header included. The page widget is then the
    // registered label itself, so pageName() can read it.
    trackers.setSelected(items[0].id);
    settle();
    EXPECT_EQ(pageName(), "item");
    EXPECT_EQ(home.pageHeader(), nullptr);
}

// Holds the tracker model's store calls and counts them: each reload posts at least one.
class CountingTrackerCaller final : public StoreCaller {
public:
    // Keeps a reference, so the applications service must outlive this caller and the model that
    // owns it.
    explicit CountingTrackerCaller(ApplicationServing& applications) : applications_(applications) {}
    bool servesApprovals() const override { return false; }
    // Only queues the job. Nothing reaches the store until runAll(), so a test can count what was
    // asked for before any of it is answered.
    void post(Job job) override {
        ++posted;
        jobs_.push_back(std::move(job));
    }
    // Runs jobs in the order they were posted. Each is taken off the queue before it runs, because
    // it may post more, and events are processed in between so that follow-up jobs join the same
    // loop. The limit of 1000 ends the loop if jobs keep posting new ones.
    void runAll() {
        for (int i = 0; i < 1000 && !jobs_.empty(); ++i) {
            Job job = std::move(jobs_.front());
            jobs_.pop_front();
            // The null second service agrees with servesApprovals() returning false.
            job(TrackerServices{applications_, nullptr});
            processEvents();
        }
    }
    // Only ever goes up, so tests compare it with an earlier reading instead of expecting exact
    // numbers.
    int posted = 0;

private:
    ApplicationServing& applications_;
    std::deque<Job> jobs_;
};

TEST_F(HomeViewTest, FirstShowLoadsBothModelsAndEachEntryIntoTheTrackerReloadsIt) {
    auto owned = std::make_unique<CountingTrackerCaller>(applications);
    // Taken before ownership moves into the model; it stays valid as long as that model keeps its
    // caller.
    CountingTrackerCaller* calls = owned.get();
    InternshipsModel counted(std::move(owned));
    HomeView::Inputs inputs;
    inputs.home = model.get();
    inputs.trackers = &counted;
    inputs.sceneDefaults = &scene;
    // Declared after the tracker model it points to, so it is destroyed first and never outlives
    // it.
    HomeView home(std::move(inputs));
    EXPECT_EQ(calls->posted, 0);  // nothing loads before the window shows
    home.show();
    settle();
    calls->runAll();
    settle();
    // Read after the queue is drained, so jobs posted by the first load's own replies are included
    // and cannot be mistaken for a later reload.
    const int afterFirstLoad = calls->posted;
    EXPECT_GT(afterFirstLoad, 0);

    // settle() lets the view notice the new section and post its reload; runAll() then drains it
    // before the count is read.
    model->setSection(Section::tracker);
    settle();
    calls->runAll();
    const int afterEntry = calls->posted;
    EXPECT_GT(afterEntry, afterFirstLoad);
    model->setSection(Section::today);
    settle();
    calls->runAll();
    EXPECT_EQ(calls->posted, afterEntry);  // leaving reloads nothing
    // A second entry must reload as well, which a load done only on the first visit would fail.
    model->setSection(Section::tracker);
    settle();
    calls->runAll();
    EXPECT_GT(calls->posted, afterEntry);
}

TEST_F(HomeViewTest, SidebarFollowsTheModelsAndItsClicksOnlyChangeThem) {
    HomeView& home = make();
    HomeSidebar& sidebar = *home.sidebar();
    HomePlaceTile* companies = tileNamed(sidebar, "Companies");
    ASSERT_NE(companies, nullptr);
    // The 2 comes from the fixture's two filed companies, Acme and Birch.
    EXPECT_EQ(companies->tile().accessibleLabel(), "Companies, 2");
    QTest::mouseClick(companies, Qt::LeftButton);
    settle();
    EXPECT_EQ(model->section(), Section::threads);
    EXPECT_TRUE(tileNamed(sidebar, "Companies")->isSelected());
    EXPECT_FALSE(tileNamed(sidebar, "Today")->isSelected());

    // A page opens a company: the tile stays lit, no row is selected.
    run(model->showThread(acmeThread));
    settle();
    EXPECT_TRUE(tileNamed(sidebar, "Companies")->isSelected());
    EXPECT_EQ(sidebar.selectedRow(), std::nullopt);

    // Another surface opens a list: the sidebar selects its row.
    const ChainRecord apply = organizer.createChain("Apply soon", std::nullopt);
    const ChainRecord read = organizer.createChain("Read later", std::nullopt);
    run(model->showCollection(apply.id));
    settle();
    EXPECT_EQ(sidebar.selectedRow(), HomeSidebarPick{SidebarPicks::List{apply.id}});
    EXPECT_FALSE(tileNamed(sidebar, "Companies")->isSelected());

    // Clicking the other list's row goes through the model.
    const QModelIndex second = sidebar.indexOf(2, 1);
    ASSERT_EQ(second.data().toString(), "Read later");
    // visualRect is in viewport coordinates, so the click is sent to the viewport and not to the
    // list widget.
    QTest::mouseClick(sidebar.list()->viewport(), Qt::LeftButton, {},
                      sidebar.list()->visualRect(second).center());
    settle();
    EXPECT_EQ(model->selectedCollection(), read.id);
    EXPECT_EQ(home.title(), "Read later");
    EXPECT_EQ(sidebar.selectedRow(), HomeSidebarPick{SidebarPicks::List{read.id}});

    // Tracker rows: with no tracker id the built-in row is the selected one.
    preferences.setMailUsage(MailUsage::jobs);
    SidebarSelection::set(*model, trackers, SidebarPicks::Tracker{builtIn.id});
    // Cleared after the tracker was chosen, which leaves the tracker section open with no id to
    // match against a row.
    trackers.setTrackerID(std::nullopt);
    settle();
    EXPECT_EQ(sidebar.selectedRow(), HomeSidebarPick{SidebarPicks::Tracker{builtIn.id}});
}

TEST_F(HomeViewTest, HidingAPlaceFromItsTileMenuRewritesTheSetting) {
    HomeView& home = make();
    HomeSidebar& sidebar = *home.sidebar();
    // Starts from a value with an unknown name and its own order, to show how the next hide
    // rewrites it.
    scene.set("homeHiddenPlaces", QStringLiteral("quiet,waiting,bogus"));
    settle();
    EXPECT_EQ(sidebar.tiles().size(), 3u);
    HomePlaceTile* companies = tileNamed(sidebar, "Companies");
    ASSERT_NE(companies, nullptr);
    const MenuCommands menu = companies->commands();
    EXPECT_EQ(menuTitles(menu),
              (QStringList{QString::fromUtf8("Hide “Companies”"), QString::fromUtf8("Edit Sidebar…")}));
    runMenuCommand(menu, QString::fromUtf8("Hide “Companies”"));
    settle();
    // Hiding Companies writes the whole setting anew: "bogus" is dropped, and the names follow a
    // set order, not the order of hiding. Companies was hidden last but lands between the other
    // two.
    EXPECT_EQ(scene.string("homeHiddenPlaces"), "waiting,companies,quiet");
    ASSERT_EQ(sidebar.tiles().size(), 2u);
    EXPECT_TRUE(sidebar.tiles()[0].title == "Today" && !sidebar.tiles()[0].spans);

    HomePlaceTile* today = tileNamed(sidebar, "Today");
    // Today has no Hide command, so it cannot be hidden from its own tile.
    EXPECT_EQ(menuTitles(today->commands()), (QStringList{QString::fromUtf8("Edit Sidebar…")}));
    runMenuCommand(today->commands(), QString::fromUtf8("Edit Sidebar…"));
    EXPECT_TRUE(model->editingSidebar());
}

TEST_F(HomeViewTest, TagsFoldFollowsItsSettingAndDragsStayInTheirSection) {
    organizer.createTag("Urgent", std::nullopt);
    organizer.createChain("Apply soon", std::nullopt);
    organizer.createChain("Read later", std::nullopt);
    run(model->refresh());
    HomeView& home = make();
    HomeSidebar& sidebar = *home.sidebar();
    // Looks a section up by kind, so the test does not depend on positions. It gives -1 when the
    // section is absent, hence the checks before the result is used as an index.
    const auto sectionIndex = [&](SidebarSection::Kind kind) {
        for (std::size_t s = 0; s < sidebar.sections().size(); ++s)
            if (sidebar.sections()[s].kind == kind) return int(s);
        return -1;
    };
    const int tags = sectionIndex(SidebarSection::Kind::tags);
    ASSERT_GE(tags, 0);
    EXPECT_TRUE(sidebar.list()->isExpanded(sidebar.listModel()->index(tags, 0)));
    // Folding the section in the list has to be written to the setting, and it must still be
    // folded once the view has settled on that stored value.
    sidebar.list()->collapse(sidebar.listModel()->index(tags, 0));
    settle();
    EXPECT_EQ(scene.storedBoolean("homeTagsExpanded"), false);
    EXPECT_FALSE(sidebar.list()->isExpanded(sidebar.listModel()->index(tags, 0)));

    const int lists = sectionIndex(SidebarSection::Kind::lists);
    ASSERT_GE(lists, 0);
    // A copy, because the move below reorders the sidebar's own rows and the expected value needs
    // the ids in their first order.
    const std::vector<SidebarRow> rows = sidebar.sections()[lists].rows;
    ASSERT_EQ(rows[0].title, "Apply soon");
    // A move inside the lists writes the whole order; one past the lists (among the smart places) is refused.
    sidebar.list()->onMove(lists, {0}, 2);
    settle();
    EXPECT_EQ(scene.string("homeListOrder"), rows[1].id + "," + rows[0].id);
    EXPECT_EQ(sidebar.sections()[lists].rows[0].title, "Read later");
    // The section has more than two rows, as row 3 below shows, but only the two lists can be
    // dragged.
    EXPECT_EQ(sidebar.list()->draggableCount(lists), 2);
    EXPECT_FALSE(sidebar.list()->reorderable(tags));
    EXPECT_FALSE(sidebar.list()->reorderable(sectionIndex(SidebarSection::Kind::recent)));
    const QModelIndex quiet = sidebar.indexOf(lists, 3);
    EXPECT_FALSE(sidebar.list()->dropAt(sidebar.list()->visualRect(quiet).center() + QPoint(0, 6), lists));
    const QModelIndex first = sidebar.indexOf(lists, 0);
    EXPECT_TRUE(sidebar.list()->dropAt(sidebar.list()->visualRect(first).center(), lists));
    // The same point accepts a drag from the lists and refuses one from the tags, so the section
    // where the drag began decides.
    EXPECT_FALSE(sidebar.list()->dropAt(sidebar.list()->visualRect(first).center(), tags));
}

TEST_F(HomeViewTest, SystemDesignMovesTheBackgroundToThePageColumn) {
    HomeView& home = make();
    EXPECT_FALSE(home.pageBackgroundShown());
    // Set while the window is open, so the view has to respond to the preference change and not
    // just read it when built.
    preferences.setPreset(DesignPreset::system);
    settle();
    EXPECT_TRUE(home.pageBackgroundShown());
}

TEST(HomePlaceTile, EdgesByContrastAndDifferentiateWithoutColour) {
    struct Case {
        bool selected, contrast, differentiate;
        double width;
        bool accent;
    };
    // Contrast alone gives a plain edge of 1. A selected tile gets an accent edge of 2 with either
    // contrast or differentiation on, and none with both off. Differentiation does nothing for an
    // unselected tile.
    const std::vector<Case> cases{
        {false, false, false, 0, false}, {true, false, false, 0, false}, {true, true, false, 2, true},
        {false, true, false, 1, false},  {true, false, true, 2, true},   {false, false, true, 0, false},
    };
    for (const Case& c : cases) {
        // A new host for each case keeps settings from carrying over. They are set on the host
        // before the tile is made as its child, and the tile, declared later, is destroyed before
        // its parent.
        QWidget host;
        KitEnvironment::setAppearance(&host, ThemeAppearance{false, c.contrast});
        KitEnvironment::setDifferentiatesWithoutColour(&host, c.differentiate);
        HomePlaceTile tile(SidebarTile{"Waiting", "hourglass", Section::waiting, 3, std::nullopt}, Qt::red,
                           &host);
        tile.setSelected(c.selected);
        EXPECT_EQ(tile.edge().width, c.width) << c.selected << c.contrast << c.differentiate;
        EXPECT_EQ(tile.edge().accent, c.accent) << c.selected << c.contrast << c.differentiate;
    }
}
