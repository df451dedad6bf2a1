/*
 * Checks how the sidebar's selection, and the page with its title, key, notice, toolbar item and
 * empty state, follow from the Home model and the trackers model. A pick is written into the two
 * models and read back from them, and the page rules are then asked about the same state. Several
 * tests walk through a table whose steps change the same models one after another, so a case may
 * rely on what the case before it left behind. Moving or removing one can change the result of the
 * next.
 */
#include "../Model/HomeFixture.h"
#include "Home/Sidebar/HomePageRules.h"
#include "Home/Sidebar/HomeSidebarPick.h"
#include "Home/Sidebar/HomeSidebarRows.h"
#include "Tracker/InternshipsModel.h"

#include <QSet>
#include <QSignalSpy>

using namespace vantel;
using namespace vantel::test;
namespace Rules = vantel::HomePageRules;
using Section = HomeModel::Section;
using Page = Rules::Page;

namespace {

// Sets up two companies, a list, a tag and two trackers. The emails are filed before the thread id
// is looked up, and the refresh comes after the list and the tag are created, so that the model
// can pick them up.
class SidebarModels : public HomeTest {
protected:
    SidebarModels() {
        acme = file("a1", "Acme", Clock::WallTime(std::chrono::hours(24 * 100)));
        file("b1", "Birch");
        list = organizer.createChain("Apply soon", std::nullopt);
        tag = organizer.createTag("Urgent", std::nullopt);
        run(model->refresh());
        acmeThread = threadOf("a1");
        trackers.setTrackers({builtIn, custom});
    }
    // A pick can start a load, so the fixture settles before the caller checks anything. Without
    // that, a check on the items of a picked company could run too early.
    void pick(const HomeSidebarPick& p) {
        SidebarSelection::set(*model, trackers, p);
        settle();
    }
    // The pick is worked out from the models at each call and not remembered here, so it also
    // reflects changes made straight on the models.
    std::optional<HomeSidebarPick> picked() const { return SidebarSelection::get(*model, trackers); }

    const TrackerInfo builtIn{TrackerInfo::internshipsID(), "Applications", true, std::nullopt};
    // The id is fixed, and the flag that is true for the built-in tracker is false here, so the
    // two can be told apart by id and by kind.
    const TrackerInfo custom{QUuid("{11111111-2222-3333-4444-555555555555}"), "Grants", false, std::nullopt};
    // This model is created with a null pointer and gets its trackers, groups and emails through
    // its setters in the tests.
    InternshipsModel trackers{nullptr};
    QUuid acme, acmeThread;
    ChainRecord list;
    TagRecord tag;
};

}  // namespace

TEST_F(SidebarModels, PickReadsTheModelsState) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::optional<HomeSidebarPick> expected;
    };
    // A case such as a company only sets the selection and relies on the section set by the case
    // before it. Companies with none open still reads as a pick, that of its section, while lists,
    // tags and views with nothing open read as no pick.
    const std::vector<Case> cases{
        {"today", [&] { model->setSection(Section::today); }, SidebarPicks::Section{Section::today}},
        {"pinned", [&] { model->setSection(Section::pinned); }, SidebarPicks::Section{Section::pinned}},
        {"companies list", [&] { model->setSection(Section::threads); },
         SidebarPicks::Section{Section::threads}},
        {"a company", [&] { model->setSelectedThread(acmeThread); }, SidebarPicks::Thread{acmeThread}},
        {"tracker with no id: the built-in one",
         [&] {
             model->setSection(Section::tracker);
             // With no id set, the tracker page reads as the built-in tracker, so a row is still
             // selected.
             trackers.setTrackerID(std::nullopt);
         },
         SidebarPicks::Tracker{TrackerInfo::internshipsID()}},
        {"a chosen tracker", [&] { trackers.setTrackerID(custom.id); }, SidebarPicks::Tracker{custom.id}},
        {"lists, none open", [&] { model->setSection(Section::collections); }, std::nullopt},
        {"a list", [&] { model->setSelectedCollection(list.id); }, SidebarPicks::List{list.id}},
        {"tags, none open", [&] { model->setSection(Section::tags); }, std::nullopt},
        {"a tag", [&] { model->setSelectedTag(tag.id); }, SidebarPicks::Tag{tag.id}},
        {"views, nothing chosen", [&] { model->setSection(Section::views); }, std::nullopt},
        {"a smart place", [&] { model->setSelectedSmart(SmartFilter{SmartFilter::Case::quiet}); },
         SidebarPicks::Smart{SmartFilter{SmartFilter::Case::quiet}}},
    };
    for (const Case& c : cases) {
        // The steps are not undone between cases; each one builds on the state so far.
        c.arrange();
        EXPECT_EQ(picked(), c.expected) << c.name;
    }
}

TEST_F(SidebarModels, PickWritesOnlyTheModels) {
    pick(SidebarPicks::Thread{acmeThread});
    EXPECT_EQ(model->section(), Section::threads);
    EXPECT_EQ(model->selectedThread(), acmeThread);
    EXPECT_FALSE(model->items().empty());
    // The tile follows the section, so it stays selected while one company of that section is
    // open, although the pick itself is then the company.
    EXPECT_TRUE(SidebarSelection::tileSelected(*model, trackers, Section::threads));

    // The Companies tile closes the open company.
    model->setThreadTagFilter({tag.id});
    // Closing the company drops the selection, its tag filter and its loaded items together. The
    // filter is set just before so that there is something to drop.
    pick(SidebarPicks::Section{Section::threads});
    EXPECT_EQ(model->section(), Section::threads);
    EXPECT_FALSE(model->selectedThread().has_value());
    EXPECT_TRUE(model->threadTagFilter().isEmpty());
    EXPECT_TRUE(model->items().empty());
    EXPECT_TRUE(SidebarSelection::tileSelected(*model, trackers, Section::threads));
    EXPECT_FALSE(SidebarSelection::tileSelected(*model, trackers, Section::today));

    pick(SidebarPicks::List{list.id});
    EXPECT_EQ(model->section(), Section::collections);
    EXPECT_EQ(model->selectedCollection(), list.id);
    pick(SidebarPicks::Tag{tag.id});
    EXPECT_EQ(model->section(), Section::tags);
    EXPECT_EQ(model->selectedTag(), tag.id);
    pick(SidebarPicks::Smart{SmartFilter{SmartFilter::Case::weeklyReview}});
    EXPECT_EQ(model->section(), Section::views);
    EXPECT_EQ(model->selectedSmart(), SmartFilter{SmartFilter::Case::weeklyReview});

    // Writing none changes nothing.
    SidebarSelection::set(*model, trackers, std::nullopt);
    EXPECT_EQ(model->section(), Section::views);
}

TEST_F(SidebarModels, RePickingTheShownTrackerClearsItsItem) {
    pick(SidebarPicks::Tracker{custom.id});
    EXPECT_EQ(model->section(), Section::tracker);
    EXPECT_EQ(trackers.trackerID(), custom.id);
    // An open item and an email are put in place so that the second pick has something to clear.
    trackers.setSelected(QUuid::createUuid());
    trackers.setEmails({ApplicationEmail{}});
    // The tracker id is the same as before, so the clearing cannot depend on the id changing.
    // Picking the shown tracker is how one gets from an item back to its list.
    pick(SidebarPicks::Tracker{custom.id});
    EXPECT_FALSE(trackers.selected().has_value());
    EXPECT_TRUE(trackers.emails().empty());
}

TEST(SidebarPickHash, FeedsTheOrdinalFirstSoEqualPayloadsOfOtherCasesDiffer) {
    const QUuid id = QUuid::createUuid();
    // All four picks carry the same id and differ only in their case. If the case did not go into
    // the hash, the set would shrink to one entry.
    const QSet<size_t> hashes{
        qHash(HomeSidebarPick{SidebarPicks::Thread{id}}), qHash(HomeSidebarPick{SidebarPicks::Tracker{id}}),
        qHash(HomeSidebarPick{SidebarPicks::List{id}}), qHash(HomeSidebarPick{SidebarPicks::Tag{id}})};
    EXPECT_EQ(hashes.size(), 4);
    // Equal picks must hash alike, or a pick could not be found again in a QSet or as a key in a
    // QHash.
    EXPECT_EQ(qHash(HomeSidebarPick{SidebarPicks::Tag{id}}), qHash(HomeSidebarPick{SidebarPicks::Tag{id}}));
    EXPECT_NE(HomeSidebarPick{SidebarPicks::Tag{id}}, HomeSidebarPick{SidebarPicks::List{id}});
}

TEST_F(SidebarModels, TitlePageAndPageKeyPerState) {
    // The page key writes ids in upper case without braces, while QUuid gives lower case, so the
    // expected text is converted first.
    const QString customID = custom.id.toString(QUuid::WithoutBraces).toUpper();
    const QString acmeID = acmeThread.toString(QUuid::WithoutBraces).toUpper();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        Page page;
        QString title;
        QString key;
    };
    // The steps build on each other here too. A company that is gone keeps the company page, but
    // its title falls back to Companies; its key is left blank to skip that check, since its
    // random id is not kept. The key of a company or tracker contains its id, while the key for
    // lists, tags and views is the same whether or not one is open.
    const std::vector<Case> cases{
        {"today", [&] { model->setSection(Section::today); }, Page::today, "Today", "today"},
        {"waiting", [&] { model->setSection(Section::waiting); }, Page::waiting, "Waiting", "waiting"},
        {"companies", [&] { model->setSection(Section::threads); }, Page::companies, "Companies", "threads-"},
        {"a company", [&] { model->setSelectedThread(acmeThread); }, Page::company, "Acme",
         "threads-" + acmeID},
        {"a company gone", [&] { model->setSelectedThread(QUuid::createUuid()); }, Page::company, "Companies",
         ""},
        {"tracker, none loaded",
         [&] {
             model->setSection(Section::tracker);
             // With no trackers loaded the title falls back to Applications. The id part of the
             // key is empty, which leaves three dashes in a row in tracker---list.
             trackers.setTrackers({});
         },
         Page::tracker, "Applications", "tracker---list"},
        {"custom tracker on the board",
         [&] {
             trackers.setTrackers({builtIn, custom});
             trackers.setTrackerID(custom.id);
         },
         Page::tracker, "Grants", "tracker-" + customID + "--board"},
        {"lists, none open", [&] { model->setSection(Section::collections); }, Page::collectionsEmpty,
         "Lists", "collections"},
        {"a list", [&] { model->setSelectedCollection(list.id); }, Page::collection, "Apply soon",
         "collections"},
        {"tags, none open", [&] { model->setSection(Section::tags); }, Page::tagsEmpty, "Tags", "tags"},
        {"a tag", [&] { model->setSelectedTag(tag.id); }, Page::tag, "Urgent", "tags"},
        {"views, nothing", [&] { model->setSection(Section::views); }, Page::viewsEmpty, "Lists", "views"},
        {"a smart place", [&] { model->setSelectedSmart(SmartFilter{SmartFilter::Case::quiet}); },
         Page::smartList, "No Reply in 7 Days", "views"},
    };
    for (const Case& c : cases) {
        c.arrange();
        // The layout is passed in by the caller and appears only in the tracker keys. One case
        // uses the board, to show that the key ends in the given layout.
        const QString layout = QString(c.name) == "custom tracker on the board" ? "board" : "list";
        EXPECT_EQ(Rules::page(*model), c.page) << c.name;
        EXPECT_EQ(Rules::title(*model, trackers), c.title) << c.name;
        if (!c.key.isEmpty()) {
            EXPECT_EQ(Rules::pageKey(*model, trackers, layout), c.key) << c.name;
        }
    }

    // A search covers the current page without changing the section, which is still views from the
    // last case.
    run(model->search("  acme "));
    EXPECT_EQ(Rules::page(*model), Page::search);
    EXPECT_EQ(Rules::title(*model, trackers), "Search");
    EXPECT_EQ(Rules::pageKey(*model, trackers, "list"), "search");
    // A query of spaces counts as no search, so the smart list that was open before shows again.
    run(model->search("   "));
    EXPECT_EQ(Rules::page(*model), Page::smartList);
}

TEST_F(SidebarModels, NoticePrecedenceAndDismissClearsBothWriteFlags) {
    EXPECT_EQ(Rules::notice(*model, trackers), Rules::Notice::none);
    // This failed load stays set until the end of the test, so each later notice has to outrank it
    // to be shown.
    trackers.setFailed(true);
    EXPECT_EQ(Rules::notice(*model, trackers), Rules::Notice::loadFailed);
    model->setActionFailed(true);
    EXPECT_EQ(Rules::notice(*model, trackers), Rules::Notice::actionFailed);
    EXPECT_EQ(Rules::noticeText(Rules::Notice::actionFailed, trackers),
              "That change didn't save. Try again.");

    // The spy is attached before dismissing, to show that a flag that is already clear is not
    // written again and sends no signal.
    QSignalSpy trackerSignals(&trackers, &InternshipsModel::actionFailedChanged);
    Rules::dismiss(*model, trackers);
    EXPECT_FALSE(model->actionFailed());
    EXPECT_EQ(trackerSignals.count(), 0);  // already clear: left alone
    // Dismissing clears failed writes only. The failed load is still true, so its notice comes
    // back once the other is gone.
    EXPECT_EQ(Rules::notice(*model, trackers), Rules::Notice::loadFailed);
    EXPECT_EQ(Rules::noticeText(Rules::Notice::loadFailed, trackers),
              "Home couldn't load everything. It tries again on the next change.");

    // Now the failed write is on the trackers model, to show that one dismissal covers both
    // models.
    trackers.setActionFailed(true);
    Rules::dismiss(*model, trackers);
    EXPECT_FALSE(trackers.actionFailed());

    // A name the rules refused says why, before any other notice, until dismissed.
    trackers.setRefusal(QStringLiteral("Use a stage name of up to 80 characters."));
    EXPECT_EQ(Rules::notice(*model, trackers), Rules::Notice::refused);
    // The text of a refusal is shown word for word, unlike the fixed sentences of the other
    // notices.
    EXPECT_EQ(Rules::noticeText(Rules::Notice::refused, trackers),
              "Use a stage name of up to 80 characters.");
    Rules::dismiss(*model, trackers);
    EXPECT_FALSE(trackers.refusal());
}

TEST_F(SidebarModels, ToolbarPageItemPerPage) {
    using Item = Rules::PageItem;
    struct Case {
        const char* name;
        std::function<void()> arrange;
        Item item;
    };
    // The order matters again: an item counts only because the case before it moved to the tracker
    // section. Opening a company or an item replaces what the toolbar shows for its page with a
    // way back.
    const std::vector<Case> cases{
        {"today", [&] { model->setSection(Section::today); }, Item::customizeToday},
        {"waiting", [&] { model->setSection(Section::waiting); }, Item::none},
        {"companies", [&] { model->setSection(Section::threads); }, Item::none},
        {"a company", [&] { model->setSelectedThread(acmeThread); }, Item::companyReturn},
        {"tracker", [&] { model->setSection(Section::tracker); }, Item::layoutPicker},
        {"an item", [&] { trackers.setSelected(QUuid::createUuid()); }, Item::trackerReturn},
        {"a tag", [&] { model->setSection(Section::tags); }, Item::none},
    };
    for (const Case& c : cases) {
        c.arrange();
        EXPECT_EQ(Rules::pageItem(*model, trackers), c.item) << c.name;
    }
    // During a search no page item is shown, whatever the section.
    run(model->search("acme"));
    EXPECT_EQ(Rules::pageItem(*model, trackers), Item::none);

    // Without any tracker there is no name to put in the text, so a general wording is used.
    trackers.setTrackers({});
    EXPECT_EQ(Rules::trackerReturnHelp(trackers), "Back to the tracker");
    trackers.setTrackers({builtIn, custom});
    trackers.setTrackerID(custom.id);
    EXPECT_EQ(Rules::trackerReturnHelp(trackers), "Back to Grants");

    // Closing a company through the rules clears the same three things as picking the Companies
    // tile.
    model->setSelectedThread(acmeThread);
    model->setThreadTagFilter({tag.id});
    Rules::closeCompany(*model);
    EXPECT_FALSE(model->selectedThread().has_value());
    EXPECT_TRUE(model->threadTagFilter().isEmpty());
    EXPECT_TRUE(model->items().empty());
}

TEST_F(SidebarModels, TrackerCountsAndLayouts) {
    // The custom tracker is the shown one, so the groups set below count as its items.
    trackers.setTrackerID(custom.id);
    ApplicationSummary item;
    item.id = QUuid::createUuid();
    CompanyGroup one{"acme", "Acme", {item}};
    trackers.setGroups({});
    EXPECT_EQ(HomeSidebarRows::trackerCount(trackers, custom.id), "0 items");
    // The same empty tracker reads as 0 items in the sidebar, but the page leaves the count out
    // altogether.
    EXPECT_EQ(Rules::itemCount(Rules::shownItems(trackers)), std::nullopt);
    trackers.setGroups({one});
    EXPECT_EQ(HomeSidebarRows::trackerCount(trackers, custom.id), "1 item");
    // The loaded groups belong to the shown tracker. For another one the number is not known, so
    // the row says items without a number.
    EXPECT_EQ(HomeSidebarRows::trackerCount(trackers, builtIn.id), "items");
    EXPECT_EQ(Rules::itemCount(1), "1 item");
    EXPECT_EQ(Rules::itemCount(25), "25 items");
    EXPECT_EQ(Rules::emailCount(1), "1 email");
    EXPECT_EQ(Rules::emailCount(12), "12 emails");
    EXPECT_EQ(Rules::emailCount(0), std::nullopt);

    using L = Rules::TrackerLayout;
    // The chart needs the flag and falls back to the list without it; the board does not need it.
    // An unknown name such as grid also gives the list, so a stored value that no longer fits
    // still leads to a usable page.
    EXPECT_EQ(Rules::trackerLayout("board", false), L::board);
    EXPECT_EQ(Rules::trackerLayout("chart", true), L::chart);
    EXPECT_EQ(Rules::trackerLayout("chart", false), L::list);
    EXPECT_EQ(Rules::trackerLayout("grid", true), L::list);
}

TEST(HomeEmptyState, EverySectionWithAndWithoutTheStore) {
    struct Case {
        Section section;
        QString symbol;
        QString title;
        std::optional<QString> detail;
        std::optional<QString> button;
    };
    // Of these sections, only the tracker has no button. A missing detail or button is an empty
    // optional and not an empty string, and the comparisons below tell the two apart.
    const std::vector<Case> cases{
        {Section::today, "sun.max", "Nothing for today.",
         "Select an email in Mail Stand-in to write its note, or double-click an email in Home to set a "
         "reminder or pin it "
         "here.",
         "Open the Note Window"},
        {Section::waiting, "hourglass", "Nothing is waiting on a reply.", std::nullopt,
         "Open the Note Window"},
        {Section::pinned, "pin", "Pin an email from its menu to keep it here.", std::nullopt,
         "Open the Note Window"},
        {Section::threads, "building.2", "Write a note on an email and its company appears here.",
         std::nullopt, "Open the Note Window"},
        {Section::tracker, "briefcase", "Applications and items in your trackers appear here.", std::nullopt,
         std::nullopt},
        {Section::collections, "list.bullet", "Choose a list to see its emails.",
         "To add an email, right-click it and choose Add to List.", QString::fromUtf8("New List…")},
        {Section::tags, "tag", "Choose a tag to see its emails.", "To tag an email, double-click it.",
         "Go to Today"},
        {Section::views, "line.3.horizontal.decrease.circle",
         "A smart list is a saved filter, such as Waiting and Important from the last 30 days.",
         QString::fromUtf8("Choose New… ▸ New Smart List… to make one."),
         QString::fromUtf8("New Smart List…")},
    };
    for (const Case& c : cases) {
        // With no page text passed in, the section's own wording is used.
        const auto state = Rules::emptyState(c.section, true, std::nullopt);
        EXPECT_EQ(state.symbol, c.symbol);
        EXPECT_EQ(state.title, c.title);
        EXPECT_EQ(state.detail, c.detail) << c.title.toStdString();
        EXPECT_EQ(state.button, c.button) << c.title.toStdString();

        // Without the store the page text is ignored, so the message about the database is what
        // shows. The symbol still belongs to the section, but the detail and the button are gone,
        // as no action would help.
        const auto missing = Rules::emptyState(c.section, false, QStringLiteral("Page text. With detail."));
        EXPECT_EQ(missing.symbol, c.symbol);
        EXPECT_EQ(missing.title, "Home needs your notes database, which couldn't be opened.");
        EXPECT_EQ(missing.detail, std::nullopt);
        EXPECT_EQ(missing.button, std::nullopt);
    }
    // A page text that is passed in is split after its first sentence: that becomes the title and
    // the rest becomes the detail. The section's own text for waiting has no detail, so the one
    // checked here can only come from the split.
    const auto waiting =
        Rules::emptyState(Section::waiting, true,
                          QString::fromUtf8("Nothing is waiting on a reply. Mark an email Waiting, or choose "
                                            "Remind Me ▸ If No Reply in the note window."));
    EXPECT_EQ(waiting.title, "Nothing is waiting on a reply.");
    EXPECT_EQ(
        waiting.detail,
        QString::fromUtf8("Mark an email Waiting, or choose Remind Me ▸ If No Reply in the note window."));
}

TEST_F(SidebarModels, EmptyStateButtonsChangeOnlyTheModel) {
    int opened = 0;
    model->setSection(Section::tags);
    // The button for tags changes the section and does not call the callback; the count of 1
    // further down covers both calls.
    Rules::runEmptyAction(*model, Section::tags, [&] { ++opened; });
    EXPECT_EQ(model->section(), Section::today);
    // The action follows the section passed in, not the one the model shows, which is today by
    // now.
    Rules::runEmptyAction(*model, Section::waiting, [&] { ++opened; });
    EXPECT_EQ(opened, 1);
    // An empty callback is enough for these two, since they only leave a request for a new smart
    // list or list on the model.
    Rules::runEmptyAction(*model, Section::views, {});
    EXPECT_EQ(model->requestedNew(), HomeModel::NewKind::smartList);
    Rules::runEmptyAction(*model, Section::collections, {});
    EXPECT_EQ(model->requestedNew(), HomeModel::NewKind::list);
}

TEST_F(SidebarModels, SavedViewsAndSmartPlacesShareTheViewsPage) {
    const SavedViewRecord hot = organizer.createSavedView("Hot leads", SavedViewDefinition{});
    // The view was created in the organizer, and the refresh brings it into the model's list.
    run(model->refresh());
    ASSERT_EQ(model->savedViews().size(), 1u);

    HomeSidebarInputs in;
    in.savedViews = model->savedViews();
    // The ASSERT guards the index on the next line, which would read past the end of an empty
    // result.
    ASSERT_EQ(HomeSidebarRows::listRows(in).size(), 1u);
    EXPECT_EQ(HomeSidebarRows::listRows(in)[0].title, "Hot leads");

    // The smart place is picked first so that picking the saved view has a selection to clear.
    pick(SidebarPicks::Smart{SmartFilter{SmartFilter::Case::quiet}});
    pick(SidebarPicks::View{hot.id});
    EXPECT_EQ(model->section(), Section::views);
    EXPECT_FALSE(model->selectedSmart().has_value());  // picking a saved view clears the smart place
    EXPECT_EQ(picked(), HomeSidebarPick{SidebarPicks::View{hot.id}});
    EXPECT_EQ(Rules::page(*model), Page::savedView);
    EXPECT_EQ(Rules::title(*model, trackers), "Hot leads");

    // With both set, the saved view's page shows.
    model->setSelectedSmart(SmartFilter{SmartFilter::Case::quiet});
    EXPECT_EQ(Rules::page(*model), Page::savedView);
    // Picking a smart place has to clear the saved view. If it stayed, the view would win again
    // and the title would still be Hot leads.
    pick(SidebarPicks::Smart{SmartFilter{SmartFilter::Case::weeklyReview}});
    EXPECT_FALSE(model->selectedView().has_value());
    EXPECT_EQ(Rules::title(*model, trackers), "Weekly Review");
}
