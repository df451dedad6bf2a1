// The Companies page, a company's timeline with its filter, selection and menus, the
// company export, the list timeline and the timeline row's mouse and keyboard rules,
// over the Home model on the in-memory organiser.
#include "../../Model/HomeFixture.h"
#include "Appearance/Alerting.h"
#include "Appearance/Views/FileChoosing.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/NamePrompting.h"
#include "Appearance/Views/VantelPageHeader.h"
#include "Appearance/Views/VantelSheet.h"
#include "Home/Views/Emails/EmailFollowUpBadgeStrip.h"
#include "Home/Views/Emails/EmailPanel.h"
#include "Home/Views/Timelines/CollectionTimelineView.h"
#include "Home/Views/Timelines/SavedViewEditor.h"
#include "Home/Views/Timelines/TaggedEmailsView.h"
#include "Home/Views/Timelines/ThreadActionsMenu.h"
#include "Home/Views/Timelines/ThreadListView.h"
#include "Home/Views/Timelines/ThreadTimelineView.h"
#include "Home/Views/Timelines/TimelinePanels.h"
#include "Home/Views/Timelines/TimelineRow.h"
#include "ViewSnapshot/SheetBounds.h"
#include "ViewSnapshot/ViewSnapshot.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <sys/stat.h>

namespace vantel::test {
namespace {

// Builds the company, tag, list and companies pages, the saved-view editor and the bare row list,
// acts on them with menu commands, clicks and keys, and reads back rows, texts and model state.
// Three replacements for the name prompt, the alert and the file panels answer at once and record
// what they were asked, so no dialog blocks a test. The fixture hands them to a page through its
// inputs. Commands may start model calls, so settle() or until() usually stands between an action
// and its expectation. The rule tests on selection and rows work without a model.
class AnsweredPrompts final : public NamePrompting {
public:
    // Records the request before answering, so a test can check the title and the prefilled text.
    // The same answer serves every prompt until a test changes it; without one, no name is
    // returned.
    std::optional<QString> prompt(QWidget*, const Request& request) override {
        asked.push_back(request);
        return answer;
    }
    std::optional<QString> answer;
    std::vector<Request> asked;
};

// Takes the place of a blocking alert: each one is kept in order and answered with 0. Tests count
// the entries, so a silent outcome shows as an unchanged size.
class RecordedAlerts final : public Alerting {
public:
    int ask(const Alert& alert) override {
        alerts.push_back(alert);
        return 0;
    }
    std::vector<Alert> alerts;
};

// Only the save-file panel can be given an answer here; the other two choosers return nothing. The
// suggested name and the message are recorded even when no path is set, which stands for a
// cancelled panel.
class AnsweredFiles final : public FileChoosing {
public:
    QStringList chooseFiles(QWidget*, const QString&) override { return {}; }
    std::optional<QString> chooseSaveLocation(QWidget*, const QString&) override { return std::nullopt; }
    std::optional<QString> chooseSaveFile(QWidget*, const Panel& panel) override {
        suggestions << panel.suggestedName;
        messages << panel.message;
        return path;
    }
    QStringList messages;
    std::optional<QString> path;
    QStringList suggestions;
};

// Entries of a submenu appear in this flat list as "Parent ▸ Child", right after their parent, and
// separators as a dash. That lets one string list check both order and nesting.
QStringList names(const MenuCommands& commands) {
    return menuTitles(commands);
}

// Acme holds a2, a3 and a1, in that order of age, and Birch holds b1. Hot is on a1 and a3, Cold on
// a2, so each Acme email has exactly one tag and the two filters split the company without
// overlap. Many expected lists below depend on this layout.
class TimelineTest : public HomeTest {
protected:
    TimelineTest() {
        // The names run against the dates on purpose: oldest first gives a2, a3, a1, which sorting
        // by name would not.
        a2 = file("a2", "Acme", day(1));
        a3 = file("a3", "Acme", day(2));
        a1 = file("a1", "Acme", day(3));
        b1 = file("b1", "Birch", day(5));
        hot = organizer.createTag("Hot", std::nullopt).id;
        cold = organizer.createTag("Cold", std::nullopt).id;
        organizer.setEmailTag(hot, a1, true);
        organizer.setEmailTag(hot, a3, true);
        organizer.setEmailTag(cold, a2, true);
        // The emails and tags were put into the organiser, so the model has to read them before a
        // company can be looked up and opened.
        run(model->refresh());
        acme = threadOf("a1");
        run(model->showThread(acme));
    }
    // Midnight of day 20000 + n after the epoch, so a larger n is a newer email.
    static Clock::WallTime day(int n) { return Clock::WallTime(std::chrono::hours(24 * (20000 + n))); }

    // Builds a fresh page wired to the fixture's recorders and replaces the previous one. The
    // returned reference and the pointers in items are good only until the next call or until view
    // is reset.
    ThreadTimelineView& page() {
        ThreadTimelineView::Inputs inputs;
        inputs.model = model.get();
        inputs.prompts = &prompts;
        inputs.files = &files;
        inputs.alerts = &alerts;
        // Reads the member at each call, so a test can switch the advanced setting after the page
        // is built and see it in the next menu.
        inputs.advanced = [this] { return advanced; };
        inputs.beep = [this] { ++beeps; };
        // Takes over the opening of the tag editor. The test of the page's own popover builds its
        // page without this hook.
        inputs.editTags = [this](QWidget*, const ThreadItem& email) { tagged.push_back(email.id); };
        view = std::make_unique<ThreadTimelineView>(std::move(inputs));
        items = view->toolbarItems();
        return *view;
    }
    // Runs the model's calls and the events until `done`, with a generous limit.
    bool until(const std::function<bool()>& done) {
        // The condition is tested before the deadline, so one that already holds returns at once,
        // and the last round still counts. Each round runs the pending calls and then handles
        // events for up to 20 ms, since scrolling and layout may need several rounds.
        QDeadlineTimer deadline(20'000);
        while (!done()) {
            if (deadline.hasExpired()) return false;
            settle();
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }
    // Reads the subjects from the row model in display order. The header above the rows is not
    // part of this list.
    QStringList shownTitles() const {
        QStringList titles;
        for (const TimelineRow& row : view->timeline()->rows()->rows()) titles << TimelineRow::subject(row);
        return titles;
    }
    // The page holds pointers to the recorders and the model, and its hooks capture this fixture,
    // so it is taken down before any of them.
    ~TimelineTest() override { view.reset(); }

    QUuid a1, a2, a3, b1, hot, cold, acme;
    AnsweredPrompts prompts;
    RecordedAlerts alerts;
    AnsweredFiles files;
    bool advanced = false;
    int beeps = 0;
    std::vector<QUuid> tagged;
    std::unique_ptr<ThreadTimelineView> view;
    std::vector<QWidget*> items;
};

TEST(TimelineSelectionRules, FilterValueHeldByAllAndPruning) {
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid();
    // The tags are listed as A, B, C and the filter below names b before a. "A, B" is therefore
    // the order of this list and not that of the filter.
    std::vector<TagRecord> tags{
        {a, "A", {}, {}, {}, 0, 0}, {b, "B", {}, {}, {}, 0, 0}, {c, "C", {}, {}, {}, 0, 0}};
    EXPECT_EQ(TimelineSelection::filterValue(tags, {}), "No tags on");
    EXPECT_EQ(TimelineSelection::filterValue(tags, {b, a}), "A, B") << "in the order of the tags";

    ThreadItem one, two, three;
    one.id = QUuid::createUuid();
    two.id = QUuid::createUuid();
    three.id = QUuid::createUuid();
    one.tagIDs = {a};
    two.tagIDs = {a};
    // The third email is left without a tag, so tag a is held by all of one and two but not by all
    // three.
    const std::vector<ThreadItem> items{one, two, three};
    EXPECT_FALSE(TimelineSelection::heldByAll(a, {one.id, two.id, three.id}, items))
        << "two of three carry it";
    EXPECT_TRUE(TimelineSelection::heldByAll(a, {one.id, two.id}, items));
    // A plain "all of" test would be true for an empty selection, and a tag menu would then show
    // every tag as set. The rule makes that case false.
    EXPECT_FALSE(TimelineSelection::heldByAll(a, {}, items)) << "nothing chosen holds nothing";
    const QUuid gone = QUuid::createUuid();
    // An id that matches no item is dropped, so the selection cannot keep an email that has left
    // the list.
    EXPECT_EQ(TimelineSelection::pruned({one.id, gone}, items), QSet<QUuid>{one.id});
}

TEST_F(TimelineTest, TheCompanyShowsItsEmailsOldestFirstWithItsCount) {
    page();
    EXPECT_EQ(view->header()->findChildren<QLabel*>().size() > 0, true);
    EXPECT_EQ(ThreadTimelineView::subtitle(*view->thread()), "3 emails");
    // One email takes the singular, and a known domain follows the count after a middle dot. The
    // fixture's Acme has no domain, so its subtitle is the count alone.
    ThreadSummary named{QUuid::createUuid(), "Acme", QString("acme.com"), 1, std::nullopt};
    EXPECT_EQ(ThreadTimelineView::subtitle(named), "1 email · acme.com");
    EXPECT_EQ(shownTitles(), (QStringList{"About a2", "About a3", "About a1"}));
    EXPECT_EQ(items.size(), 3u) << "filter, selection, company actions";
}

TEST_F(TimelineTest, APageNotYetPlacedOpensNoWindowOfItsOwn) {
    // Built before it is placed, as the Home window builds its pages: neither the page nor
    // its toolbar controls may show as windows (one would take the keyboard from Home).
    page();
    EXPECT_FALSE(view->isVisible());
    for (QWidget* item : items) EXPECT_FALSE(item->isVisible()) << item->metaObject()->className();
    // Placed, the filter shows: there are tags to filter by.
    QWidget host;
    auto* row = new QVBoxLayout(&host);
    row->addWidget(view->filterButton());
    host.show();
    EXPECT_TRUE(view->filterButton()->isVisible());
}

// The header, summary and hairline are the timeline's first row: they scroll away with
// the rows and their words are that row's. The row actions button follows the focused row
// and leads to its open panel.
TEST_F(TimelineTest, TheHeaderScrollsWithTheRowsAndTheRowActionsButtonLeadsToThePanel) {
    // Twelve further emails make the rows much taller than the 300 pixel frame. Without them the
    // scroll bar would have no range and the checks of the moving header could not run.
    for (int i = 0; i < 12; ++i) file(QStringLiteral("m%1").arg(i), "Acme", day(10 + i));
    run(model->refresh());
    QWidget frame;
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(0, 0, 0, 0);
    ThreadTimelineView::Inputs inputs;
    inputs.model = model.get();
    inputs.prompts = &prompts;
    inputs.alerts = &alerts;
    // The layout passes the page to the frame, which deletes it, so it is created with new and not
    // kept in view.
    auto* timeline = new ThreadTimelineView(std::move(inputs));
    layout->addWidget(timeline);
    frame.resize(640, 300);
    frame.show();
    TimelineList& list = *timeline->timeline();
    // Measures the header's top inside the page: 0 at rest, and -40 once the list has scrolled by
    // 40.
    const auto headerTop = [&] { return timeline->header()->mapTo(timeline, QPoint(0, 0)).y(); };
    // The header takes its place through events, so the test waits for it. lead() is 1 because one
    // model row stands before the emails.
    ASSERT_TRUE(until([&] { return list.rows()->lead() == 1 && headerTop() == 0; })) << headerTop();
    EXPECT_EQ(list.rows()->data(list.rows()->index(0), Qt::AccessibleTextRole).toString().contains("Acme"),
              true);
    // The header's row has no item flags, so it can be neither selected nor made current, yet it
    // still has a spoken text.
    EXPECT_EQ(list.rows()->flags(list.rows()->index(0)), Qt::NoItemFlags);
    ASSERT_GT(list.verticalScrollBar()->maximum(), 40);
    list.verticalScrollBar()->setValue(40);
    ASSERT_TRUE(until([&] { return headerTop() == -40; })) << headerTop();
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
    ASSERT_TRUE(until([&] { return !timeline->header()->isVisibleTo(timeline); })) << "scrolled out of sight";
    list.verticalScrollBar()->setValue(0);
    ASSERT_TRUE(until([&] { return headerTop() == 0 && timeline->header()->isVisibleTo(timeline); }));

    // A click focuses the first email's row: the button carries its actions.
    const QRect first = list.visualRect(list.rows()->indexOfEmail(0));
    // indexOfEmail(0) is the first email, which is model row 1 here because of the header.
    // focusedRow() counts emails, so the same row reads as 0 there.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, first.center());
    settle();
    ASSERT_EQ(list.focusedRow(), 0);
    ASSERT_NE(list.rowAccess(), nullptr);
    EXPECT_TRUE(list.rowAccess()->isVisible());
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(list.rowAccess());
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->text(QAccessible::Name), "Email actions");
    QAccessibleActionInterface* actions = access->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->actionNames().contains("Edit Tags"))
        << actions->actionNames().join("|").toStdString();
    EXPECT_TRUE(actions->actionNames().contains("Remove from company"));
    // Runs the action by its name, as assistive technology would. The panel opens through events,
    // and only afterwards does it appear as a child of the button, so both are awaited.
    actions->doAction("Edit Tags");
    ASSERT_TRUE(until([&] { return timeline->tagPanel() != nullptr; }));
    ASSERT_TRUE(until([&] { return access->childCount() > 0; })) << "the open panel is the button's child";
    EXPECT_EQ(timeline->tagPanel()->itemID(), model->visibleItems().front().id);
    // Closing the popover has to remove that child again, or the button would keep pointing to a
    // panel that is gone.
    timeline->tagPopover()->close();
    ASSERT_TRUE(until([&] { return access->childCount() == 0; }));
}

TEST_F(TimelineTest, TheTagFilterNarrowsAndSaysWhenNothingIsLeft) {
    page();
    // Each command switches one tag of the filter. Hot alone leaves a3 and a1; adding Cold brings
    // back a2, because an email needs only one of the chosen tags.
    runMenuCommand(view->filterMenu(), "Hot");
    settle();
    EXPECT_EQ(shownTitles(), (QStringList{"About a3", "About a1"}));
    EXPECT_EQ(view->filterButton()->accessibleName(), "Filtered by tag");
    EXPECT_EQ(view->filterButton()->accessibleDescription(), "Hot");
    runMenuCommand(view->filterMenu(), "Cold");
    EXPECT_EQ(shownTitles().size(), 3) << "any of the tags, not all";
    EXPECT_EQ(view->filterButton()->accessibleDescription(),
              model->tags()[0].name + ", " + model->tags()[1].name);

    // No email carries this tag, so filtering by it empties the list while the company itself
    // still has emails.
    const QUuid lonely = organizer.createTag("Lonely", std::nullopt).id;
    run(model->refresh());
    model->setThreadTagFilter({lonely});
    EXPECT_TRUE(view->timeline()->rows()->rows().empty());
    EXPECT_FALSE(view->emptyText()->isHidden()) << "below the header, in the scrolling lead";
    EXPECT_EQ(view->emptyText()->text(), "No emails here have those tags.");
    runMenuCommand(view->filterMenu(), "Show All");
    EXPECT_TRUE(model->threadTagFilter().isEmpty());
    // Show All is the last entry of the menu, which is why back() finds it.
    EXPECT_FALSE(view->filterMenu().back().enabled) << "Show All is disabled without a filter";
}

TEST_F(TimelineTest, SelectAllUnderAFilterAndPruningOnFilterAndMove) {
    page();
    view->setSelecting(true);
    EXPECT_EQ(view->selectedCount()->text(), "0 selected");
    EXPECT_FALSE(view->tagButton()->isEnabled());
    // Under Hot only a1 and a3 are listed, so Select All has to take those two and leave the
    // hidden a2 alone.
    model->setThreadTagFilter({hot});
    view->selectAll();
    EXPECT_EQ(view->chosen(), (QSet<QUuid>{a1, a3}));
    model->setThreadTagFilter({});
    EXPECT_EQ(view->chosen(), (QSet<QUuid>{a1, a3})) << "clearing the filter keeps exactly those";
    // Every Acme email carries Cold or Hot, so this filter hides nothing and a2 can join a1 and
    // a3. Narrowing to Cold then hides those two, and only a2 stays chosen.
    model->setThreadTagFilter({cold, hot});
    view->toggleChosen(a2);
    model->setThreadTagFilter({cold});
    EXPECT_EQ(view->chosen(), QSet<QUuid>{a2}) << "emails the filter hides leave the selection";
    EXPECT_EQ(view->selectedCount()->text(), "1 selected");

    model->setThreadTagFilter({});
    view->selectAll();
    // With all three chosen, a1 moves to Birch's company. The selection follows the company's
    // emails, so a2 and a3 remain without any action on the page.
    run(model->move({a1}, threadOf("b1")));
    EXPECT_EQ(view->chosen(), (QSet<QUuid>{a2, a3})) << "an email that left the company leaves the selection";

    // Leaving selection mode forgets the choice, so entering it again starts from nothing.
    view->setSelecting(false);
    view->setSelecting(true);
    EXPECT_TRUE(view->chosen().isEmpty());
}

TEST_F(TimelineTest, TagPutsOnAllChosenThenTakesOffWhenAllHoldIt) {
    page();
    view->setSelecting(true);
    view->selectAll();
    ASSERT_EQ(view->chosen().size(), 3);
    const MenuCommands before = view->tagMenu();
    // The tag menu follows the model's tag order, so Hot's place is looked up instead of assumed.
    // With two tags it is either 0 or 1.
    const int hotAt = model->tags()[0].id == hot ? 0 : 1;
    EXPECT_TRUE(before[hotAt].symbol.isEmpty()) << "Hot: two of three carry it";
    // Hot is on a1 and a3 but not on a2. A mixed selection puts the tag on the rest; only when all
    // three hold it, as after this step, does the same command take it off.
    runMenuCommand(before, "Hot");
    settle();
    for (const QUuid& id : {a1, a2, a3}) EXPECT_TRUE(model->email(id)->tagIDs.contains(hot));
    // The menu is built again because the check mark in the earlier copy describes the state
    // before the change.
    const MenuCommands after = view->tagMenu();
    EXPECT_EQ(after[hotAt].symbol, "checkmark");
    runMenuCommand(after, "Hot");
    settle();
    for (const QUuid& id : {a1, a2, a3}) EXPECT_FALSE(model->email(id)->tagIDs.contains(hot));
}

TEST_F(TimelineTest, RowMenuMovesSplitsAndRemoves) {
    page();
    // A copy, not a pointer into the model, so it still stands for a2 after commands have changed
    // the model's items.
    const ThreadItem email = *model->email(a2);
    const QStringList menu = names(view->rowMenu(email));
    ASSERT_GE(menu.size(), 2);
    EXPECT_EQ(menu[0], QString::fromUtf8("Tags…"));
    EXPECT_EQ(menu[1], "Status") << "the follow-up entries come next";
    EXPECT_TRUE(menu.contains(QString::fromUtf8("Remind Me ▸ Pick Date and Time…")));
    EXPECT_FALSE(menu.contains("Add to List")) << "no list, no saved view, advanced off";
    const qsizetype open = menu.indexOf("Open in Mail Stand-in");
    // The next check starts one entry earlier, at the separator, so the position has to be above
    // 0.
    ASSERT_GT(open, 0);
    EXPECT_EQ(menu.mid(open - 1),
              (QStringList{QString::fromUtf8("—"), "Open in Mail Stand-in", "Move to",
                           QString::fromUtf8("Move to ▸ Birch"), QString::fromUtf8("Move to ▸ —"),
                           QString::fromUtf8("Move to ▸ New Company…"), "Remove from Company"}));
    // With neither a list nor a saved view, the advanced setting alone decides whether the list
    // entries appear. The menu reads it each time it is built.
    advanced = true;
    EXPECT_TRUE(names(view->rowMenu(email)).contains(QString::fromUtf8("Add to List ▸ New List…")));
    advanced = false;
    runMenuCommand(view->rowMenu(email), QString::fromUtf8("Tags…"));
    EXPECT_EQ(view->tagging(), a2);

    // Spaces at the ends are cut and the run inside becomes one, so the company is created as
    // "Acme Labs".
    prompts.answer = QStringLiteral("  Acme   Labs ");
    runMenuCommand(view->rowMenu(email), QString::fromUtf8("New Company…"));
    settle();
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].title, "New company");
    EXPECT_EQ(prompts.asked[0].text, "") << "the field starts empty";
    QStringList companies;
    for (const ThreadSummary& t : model->threads()) companies << t.name;
    EXPECT_TRUE(companies.contains("Acme Labs")) << companies.join(",").toStdString();
    EXPECT_EQ(shownTitles(), (QStringList{"About a3", "About a1"})) << "the page still shows the old company";

    // The three moves empty Acme step by step: a2 went to the new company, a3 goes to Birch, and
    // a1 is removed. The page keeps showing Acme throughout, so its rows shrink to none.
    runMenuCommand(view->rowMenu(*model->email(a3)), "Birch");
    settle();
    EXPECT_EQ(shownTitles(), QStringList{"About a1"});
    runMenuCommand(view->rowMenu(*model->email(a1)), "Remove from Company");
    settle();
    EXPECT_TRUE(view->timeline()->rows()->rows().empty());
}

TEST_F(TimelineTest, OwnTagPopoverNewListAlertAndBadges) {
    ThreadTimelineView::Inputs inputs;
    inputs.model = model.get();
    inputs.prompts = &prompts;
    inputs.alerts = &alerts;
    inputs.advanced = [] { return true; };
    view = std::make_unique<ThreadTimelineView>(std::move(inputs));
    view->resize(700, 500);
    view->show();
    // The popover checks need a page that is really on screen, so the test waits until the window
    // is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));

    // "Tags…" opens the email's panel beside its row; another row's replaces it.
    runMenuCommand(view->rowMenu(*model->email(a2)), QString::fromUtf8("Tags…"));
    settle();
    ASSERT_TRUE(view->tagPopover()) << "stays open";
    ASSERT_TRUE(view->tagPanel());
    EXPECT_EQ(view->tagPanel()->itemID(), a2);
    EXPECT_TRUE(view->tagPanel()->found());
    // A guarded pointer becomes null if the popover is deleted. The later check thus holds whether
    // the first popover was hidden or destroyed, and never touches a deleted frame.
    QPointer<QFrame> first = view->tagPopover();
    runMenuCommand(view->rowMenu(*model->email(a1)), QString::fromUtf8("Tags…"));
    settle();
    EXPECT_FALSE(first && first->isVisible()) << "one popover at a time";
    ASSERT_TRUE(view->tagPanel());
    EXPECT_EQ(view->tagPanel()->itemID(), a1);
    EXPECT_EQ(view->tagging(), a1);
    // Closing the frame directly takes the path of a dismissal from outside the page, which must
    // reset the tagged email as well.
    view->tagPopover()->close();
    settle();
    EXPECT_FALSE(view->tagPopover());
    EXPECT_FALSE(view->tagging()) << "closing the popover ends the tagging";

    // "Add to a new list" asks for the name and puts the email into the new list.
    prompts.answer = QStringLiteral("Later");
    // The actions are searched by name because their number and positions change with the lists
    // that exist.
    for (const auto& action : view->rowActions(*model->email(a3)))
        if (action.name == "Add to a new list") action.run();
    settle();
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].title, "New list");
    ASSERT_EQ(model->collections().size(), 1u);
    EXPECT_EQ(model->collections()[0].name, "Later");
    // A count of 1 shows that the single command both created the list and put a3 into it.
    EXPECT_EQ(model->collections()[0].itemCount, 1);

    // Rows carry the follow-up badges of their emails.
    for (const TimelineRow& row : view->timeline()->rows()->rows())
        EXPECT_EQ(row.badges, EmailFollowUpBadges::badges(*model->email(row.id), model->zone));
}

TEST_F(TimelineTest, TheTagPageShowsTimelineRowsCountsFromTheTagAndGoesBlankWithoutIt) {
    EmailListServices services;
    services.home = model.get();
    services.prompting = &prompts;
    services.alerting = &alerts;
    TaggedEmailsView page(services);
    page.resize(700, 500);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // The page is built before any tag is open, so it starts blank and has to fill itself when the
    // model opens Hot.
    EXPECT_FALSE(page.showsTag());
    run(model->showTag(hot));
    EXPECT_TRUE(page.showsTag());
    EXPECT_EQ(page.header()->title(), "Hot");
    EXPECT_EQ(page.header()->subtitle(), "2 emails") << "the count stored with the tag";
    const auto& rows = page.timeline()->rows()->rows();
    ASSERT_EQ(rows.size(), 2u);
    QStringList titles;
    for (const TimelineRow& row : rows) {
        // Each row must carry exactly the one tag the fixture gave its email. Both come from Acme,
        // and a3 is a day older than a1, so it leads.
        titles << TimelineRow::subject(row);
        ASSERT_EQ(row.tags.size(), 1u);
        EXPECT_EQ(row.tags[0].name, "Hot");
    }
    EXPECT_EQ(titles, (QStringList{"About a3", "About a1"})) << "oldest first";

    const QStringList menu = names(page.rowMenu(*model->email(a1)));
    EXPECT_EQ(menu.first(), QString::fromUtf8("Tags…"));
    EXPECT_EQ(menu[1], "Status");
    EXPECT_EQ(menu.mid(menu.size() - 2), (QStringList{QString::fromUtf8("—"), "Open in Mail Stand-in"}));
    EXPECT_FALSE(menu.join("/").contains("Add to List")) << "no lists, no views, not advanced";

    // A click then Return opens the row's panel; taking the tag off drops the row.
    const QPoint second = page.timeline()->visualRect(page.timeline()->rows()->indexOfEmail(1)).center();
    // Index 1 is a1, the newer of the two. The click gives its row the focus, and Return then acts
    // on the focused row.
    QTest::mouseClick(page.timeline()->viewport(), Qt::LeftButton, {}, second);
    settle();
    EXPECT_EQ(page.timeline()->focusedRow(), 1);
    QTest::keyClick(page.timeline(), Qt::Key_Return);
    settle();
    ASSERT_TRUE(page.panels()->panel());
    EXPECT_EQ(page.panels()->panel()->itemID(), a1);
    // a1 holds Hot, so toggling takes it off. The row disappears and the count falls from 2 to 1
    // while the page stays open.
    run(model->toggle(hot, *model->email(a1)));
    settle();
    EXPECT_EQ(page.timeline()->rows()->rows().size(), 1u);
    EXPECT_EQ(page.header()->subtitle(), "1 email");

    run(model->deleteTagUndoably(hot));
    settle();
    EXPECT_FALSE(page.showsTag()) << "a tag no longer loaded leaves the page blank";
}

TEST_F(TimelineTest, AccessibilityActionsFollowTheListCondition) {
    page();
    const ThreadItem email = *model->email(a1);
    // Asks the page anew on each call, so the changes to the setting and the lists below show
    // without rebuilding the page.
    const auto titles = [&] {
        QStringList out;
        for (const auto& action : view->rowActions(email)) out << action.name;
        return out;
    };
    EXPECT_EQ(titles(), QStringList{"Remove from company"});
    advanced = true;
    EXPECT_EQ(titles(), (QStringList{"Remove from company", "Add to a new list"}));
    organizer.createChain("Later", std::nullopt);
    // The new list gets an action of its own, named after it, placed before the one that creates a
    // list.
    run(model->refresh());
    EXPECT_EQ(titles(), (QStringList{"Remove from company", "Add to Later", "Add to a new list"}));
    // The timeline adds the row's own actions after the page's.
    QStringList rowActions;
    for (const auto& action : view->timeline()->actionsOf(0)) rowActions << action.name;
    // The page supplies the first three actions, namely removal, "Add to Later" and the new list,
    // so skipping three leaves those the timeline adds itself.
    EXPECT_EQ(rowActions.mid(3), (QStringList{"Open in Mail Stand-in", "Edit Tags"}));
}

TEST_F(TimelineTest, RenameFillsTheCurrentNameAndRenames) {
    page();
    prompts.answer = QStringLiteral("Acme Corp");
    // The prompt has to open with the present name, unlike the one for a new company, which starts
    // empty.
    runMenuCommand(view->actionsMenu()->commands(), QString::fromUtf8("Rename…"));
    settle();
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].text, "Acme");
    EXPECT_EQ(view->thread()->name, "Acme Corp");
    // Birch is the only merge target because a company is not offered to itself.
    EXPECT_EQ(names(view->actionsMenu()->commands()),
              (QStringList{QString::fromUtf8("Rename…"), "Merge into",
                           QString::fromUtf8("Merge into ▸ Birch"), QString::fromUtf8("—"),
                           QString::fromUtf8("Export as Markdown…"), QString::fromUtf8("Export as PDF…")}));
    // Merges the open company into Birch. Its page has nothing left to show, so the model must end
    // with no company selected.
    runMenuCommand(view->actionsMenu()->commands(), "Birch");
    settle();
    EXPECT_EQ(model->selectedThread(), std::nullopt) << "the merged company's page closes";
}

TEST_F(TimelineTest, ExportWritesOwnerOnlyFilesOrSaysWhyNothingWasSaved) {
    page();
    QTemporaryDir folder;
    ThreadActionsMenu& menu = *view->actionsMenu();
    files.path = folder.filePath("Acme.md");
    // The argument picks the format: false writes Markdown, true writes a PDF. The call goes
    // straight to the export, without the menu in between.
    run(menu.exportThread(false));
    EXPECT_EQ(files.suggestions, QStringList{"Acme.md"});
    EXPECT_EQ(
        files.messages,
        QStringList{"The file holds this company's subjects, dates, tags and notes, as readable text."});
    QFile markdown(*files.path);
    ASSERT_TRUE(markdown.open(QIODevice::ReadOnly));
    const QByteArray text = markdown.readAll();
    EXPECT_TRUE(text.startsWith("# Acme")) << text.left(40).constData();
    struct stat info{};
    // The mask keeps the nine permission bits. 0600 means that the owner may read and write and
    // nobody else may do either, which matters for notes in readable text.
    ASSERT_EQ(::stat(QFile::encodeName(*files.path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    files.path = folder.filePath("Acme.pdf");
    run(menu.exportThread(true));
    QFile pdf(*files.path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // A PDF file begins with these four bytes, which is enough to show that the second format was
    // written and not Markdown again.
    EXPECT_TRUE(pdf.read(4) == "%PDF");
    EXPECT_TRUE(alerts.alerts.empty());

    // The folder "missing" was never created, so the file cannot be opened for writing. This
    // failure has to raise an alert that tells the user what to try.
    files.path = folder.filePath("missing/Acme.md");
    run(menu.exportThread(false));
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0].message, "Couldn't save the company");
    EXPECT_EQ(alerts.alerts[0].explanation, "Choose another folder, or check there's free disk space.");

    files.path.reset();
    run(menu.exportThread(false));
    EXPECT_EQ(alerts.alerts.size(), 1u) << "a cancelled panel writes and says nothing";
    EXPECT_EQ(beeps, 0);

    // The notes cannot be read: nothing is written and the alert says so.
    files.path = folder.filePath("Unread.md");
    // The hook arms a failure before every call the export makes, so it does not matter which of
    // them reads the notes. It is removed right after the export, or later calls would fail too.
    caller->beforeCall = [&](int) { organizer.failNext(busy()); };
    run(menu.exportThread(false));
    caller->beforeCall = {};
    EXPECT_FALSE(QFile::exists(*files.path));
    ASSERT_EQ(alerts.alerts.size(), 2u);
    EXPECT_EQ(alerts.alerts[1].explanation, "Vantel couldn't read this company's notes. Nothing was saved.");

    // With no company open there is nothing to name in a panel or an alert, so the export only
    // beeps. The earlier failures left the counter at 0.
    model->setSelectedThread(std::nullopt);
    run(menu.exportThread(false));
    EXPECT_EQ(beeps, 1) << "no open company";
}

TEST_F(TimelineTest, CompaniesPageCaptionsAndOpening) {
    // A fixed language, region and time zone keep the expected texts the same on every machine.
    // The sample time is midnight UTC, which would already read as Mar 4 in a zone to the west.
    TimelineDates dates(QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone("UTC"));
    ThreadSummary one{QUuid::createUuid(), "Acme", std::nullopt, 1,
                      Clock::WallTime(std::chrono::seconds(1741132800))};  // 2025-03-05
    EXPECT_EQ(ThreadListView::caption(one, dates), "1 email · Mar 5, 2025");
    // Without a date the middle dot goes as well, and zero takes the plural.
    one.lastMailDate.reset();
    one.itemCount = 0;
    EXPECT_EQ(ThreadListView::caption(one, dates), "0 emails");
    EXPECT_EQ(ThreadListView::subtitle(0), std::nullopt);
    EXPECT_EQ(ThreadListView::subtitle(1), "1 company");
    EXPECT_EQ(ThreadListView::subtitle(12), "12 companies");
    // A missing date is shown as an em dash, so the place is never empty.
    EXPECT_EQ(dates.monthDay(std::nullopt), QString(QChar(0x2014)));
    EXPECT_EQ(dates.monthDay(Clock::WallTime(std::chrono::seconds(1741132800))), "Mar 5");

    model->setSelectedThread(std::nullopt);
    ThreadListView companies(*model, {});
    const QAbstractItemModel& rows = *companies.list()->model();
    ASSERT_EQ(rows.rowCount(), 3) << "the header's row, then the companies";
    EXPECT_EQ(rows.flags(rows.index(0, 0)), Qt::NoItemFlags) << "the header is not selectable";
    EXPECT_EQ(rows.index(1, 0).data().toString(), model->threads()[0].name) << "the model's order";
    EXPECT_EQ(rows.index(2, 0).data(Qt::AccessibleTextRole).toString(),
              model->threads()[1].name + ", " + ThreadListView::caption(model->threads()[1], TimelineDates()))
        << "each row is spoken with its caption";
    // Focus arriving makes a row current but chooses nothing.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    // The event is sent directly, so the check needs no active window. If arriving focus counted
    // as a choice, tabbing into the list would open a company unasked.
    QApplication::sendEvent(companies.list(), &focusIn);
    settle();
    EXPECT_EQ(model->selectedThread(), std::nullopt);
    // Row 0 is the header, so row 2 is the second company, threads()[1]. Making it current is what
    // selects it.
    companies.list()->setCurrentIndex(rows.index(2, 0));
    settle();
    EXPECT_EQ(model->selectedThread(), model->threads()[1].id);
}

// Without companies the header (no subtitle) stays, the empty state right below it.
TEST_F(TimelineTest, CompaniesPageWithoutCompaniesKeepsItsHeaderAboveTheEmptyState) {
    ViewSnapshot::pinFont();
    // A model built without an organiser has no companies, which gives the empty page without
    // undoing the fixture's data.
    HomeModel bare(nullptr, announcer);
    ThreadListView page(bare, {});
    page.resize(640, 480);
    page.show();
    ASSERT_TRUE(until([&] {
        return page.header()->isVisibleTo(&page) && page.emptyState() && page.emptyState()->isVisible();
    }));
    EXPECT_EQ(page.header()->subtitle(), std::nullopt);
    // Both edges are mapped into the page, since the header and the empty state may have different
    // parents and their own coordinates could not be compared.
    const int headerBottom = page.header()->mapTo(&page, QPoint(0, page.header()->height())).y();
    EXPECT_LE(headerBottom, page.emptyState()->mapTo(&page, QPoint(0, 0)).y())
        << "the empty state is below the header";
    EXPECT_GT(page.emptyState()->height(), 200) << "and fills the page";
    EXPECT_FALSE(ViewSnapshot::save(page, "companies-empty", QSize(640, 480)).isEmpty());
}

TEST_F(TimelineTest, ListTimelineRemovesAndCounts) {
    const ChainRecord later = organizer.createChain("Later", std::nullopt);
    run(model->refresh());
    // Being in the list does not take a1 out of Acme; the list timeline has its own row for it.
    run(model->add(*model->email(a1), later.id));
    run(model->showCollection(later.id));
    CollectionTimelineView list(*model);
    EXPECT_EQ(list.header()->findChild<QLabel*>() != nullptr, true);
    ASSERT_EQ(list.timeline()->rows()->rows().size(), 1u);
    EXPECT_EQ(list.timeline()->toolTipOf(), "") << "list rows offer no tagging";
    // The command comes from the timeline's own menu for its first email. The row has to go and
    // the header has to count down to "0 emails".
    runMenuCommand(list.timeline()->menuOf(0), "Remove from List");
    settle();
    EXPECT_EQ(list.timeline()->rows()->rows().size(), 0u);
    QStringList texts;
    for (QLabel* label : list.header()->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains("0 emails")) << texts.join("|").toStdString();
}

// The saved-view editor: what it lets through, what it stores and what it says.
TEST_F(TimelineTest, TheSavedViewEditorKeepsItsButtonsInsideWithTheRefusalLine) {
    // Differs from the name typed below only in case, which is enough for the save to be refused
    // and the message line to appear.
    organizer.createSavedView("follow-ups", {});
    run(model->refresh());
    QWidget owner;
    owner.resize(900, 700);
    owner.show();
    SavedViewEditor* editor = SavedViewEditor::present(&owner, *model, std::nullopt, announcer);
    // Two chosen tags also bring up the match picker, so the sheet is checked with this extra
    // control and the refusal line together.
    editor->setTag(hot, true);
    editor->setTag(cold, true);
    editor->nameField()->setText("Follow-ups");
    run(editor->save());
    // Has to hold before the bounds mean anything: without the message, the sheet would be
    // measured in its shorter form.
    ASSERT_FALSE(editor->refusalLine()->text().isEmpty());
    EXPECT_EQ(SheetBounds::report(*editor->window()), "");
    editor->window()->close();
}

TEST_F(TimelineTest, SavedViewEditorRules) {
    SavedViewEditor fresh(*model, std::nullopt, announcer);
    // Blanks alone do not make a name, so the main button stays off. Blanks around "Work" are
    // allowed and cut when saving.
    fresh.nameField()->setText("   ");
    EXPECT_FALSE(fresh.sheet()->primaryButton()->isEnabled()) << "three spaces";
    fresh.nameField()->setText("  Work  ");
    EXPECT_TRUE(fresh.sheet()->primaryButton()->isEnabled());
    // How tags are combined matters only from two on, so the picker appears with the second tag
    // and goes again when one is taken off.
    fresh.setTag(hot, true);
    EXPECT_FALSE(fresh.matchShown());
    fresh.setTag(cold, true);
    EXPECT_TRUE(fresh.matchShown()) << "Match at two ids";
    EXPECT_EQ(fresh.matchPicker()->currentText(), "Any of them");
    fresh.setTag(hot, false);
    EXPECT_FALSE(fresh.matchShown());
    // The picker's text turns into a number of days, here 365.
    fresh.withinPicker()->setCurrentText("Last year");
    EXPECT_EQ(fresh.definition().withinDays, 365);
    int closed = 0;
    // The editor reports through this callback that it is done. Counting the calls shows that a
    // successful save closes it exactly once.
    fresh.closed = [&] { ++closed; };
    run(fresh.save());
    EXPECT_EQ(closed, 1);
    ASSERT_EQ(model->savedViews().size(), 1u);
    EXPECT_EQ(model->savedViews()[0].name, "Work");
    EXPECT_EQ(model->selectedView(), model->savedViews()[0].id) << "the new view's page opens";

    // A name another view has, in another case: the name line, the sheet stays.
    organizer.createSavedView("follow-ups", {});
    run(model->refresh());
    // A second editor with a name that differs only in case from a stored one. Its refusal line,
    // unlike the checks below, is the result of a real attempt to save.
    SavedViewEditor twin(*model, std::nullopt, announcer);
    twin.nameField()->setText("Follow-ups");
    run(twin.save());
    EXPECT_EQ(twin.refusalLine()->text(), "Use a shorter name that no other view has.");

    // What the filter breaks is said as such, before the store is asked.
    const std::vector<std::pair<SavedViewDefinition, QString>> refused{
        {[] {
             SavedViewDefinition d;
             d.text = "a\tb";
             return d;
         }(),
         "Use at most 200 characters, without line breaks or tabs."},
        {[] {
             SavedViewDefinition d;
             // One character above the limit of 200.
             d.text = QString(201, 'x');
             return d;
         }(),
         "Use at most 200 characters, without line breaks or tabs."},
    };
    for (const auto& [definition, line] : refused)
        EXPECT_EQ(SavedViewEditor::refusal(definition, {}), line) << line.toStdString();
    SavedViewDefinition many;
    QSet<QUuid> existing;
    // Twenty-one tags that all exist are one too many. Taking the first from the existing set
    // leaves 20 that count, so the same definition then passes.
    for (int i = 0; i < 21; ++i) {
        many.tagIDs << QUuid::createUuid();
        existing.insert(many.tagIDs.back());
    }
    EXPECT_EQ(SavedViewEditor::refusal(many, existing), "Choose at most 20 tags.");
    existing.remove(many.tagIDs.front());
    EXPECT_EQ(SavedViewEditor::refusal(many, existing), std::nullopt) << "a deleted tag's id does not count";
    // Twenty-one ids do not fit into the 20 places, so the stale first one is dropped and the rest
    // keep their order.
    const auto kept = SavedViewEditor::stored(many, existing).tagIDs;
    EXPECT_EQ(kept, many.tagIDs.mid(1)) << "only where the stored form has no room does a stale id give way";
    // Now 20 ids remain, the stale one among them. They fit, so the stored form keeps all of them
    // unchanged.
    many.tagIDs.removeLast();
    EXPECT_EQ(SavedViewEditor::stored(many, existing).tagIDs, many.tagIDs) << "with room, stale ids stay";
}

TEST_F(TimelineTest, SavedViewEditorEditsKeepStaleTagsAndRespectNewerFormats) {
    SavedViewDefinition stored;
    const QUuid gone = QUuid::createUuid();
    // The first id never belonged to a tag. Editing other parts of the view must keep it, in its
    // place before Hot.
    stored.tagIDs = {gone, hot};
    const SavedViewRecord view = organizer.createSavedView("Hot ones", stored);
    run(model->refresh());
    // A copy that the test changes further down to stand for other states of the same view,
    // without touching the stored one.
    SavedViewRecord record = model->savedViews()[0];
    SavedViewEditor editor(*model, record, announcer);
    EXPECT_EQ(editor.nameField(), nullptr) << "an existing view shows no name field";
    EXPECT_TRUE(editor.matchShown()) << "the stale id counts toward the two";
    // Only the words change, so the comparison after saving shows that the tag list came through
    // untouched.
    editor.wordsField()->setText("offer");
    int closed = 0;
    editor.closed = [&] { ++closed; };
    run(editor.save());
    EXPECT_EQ(closed, 1);
    const auto saved = model->savedViews()[0].content.definition;
    EXPECT_EQ(saved.tagIDs, (QList<QUuid>{gone, hot})) << "stale ids are kept";
    EXPECT_EQ(saved.text, "offer");

    // Content that cannot be read opens as an empty form that may be saved, so the user can define
    // the view afresh.
    record.content = SavedViewContent::unreadable();
    SavedViewEditor damaged(*model, record, announcer);
    EXPECT_TRUE(damaged.sheet()->primaryButton()->isEnabled());
    EXPECT_TRUE(damaged.wordsField()->text().isEmpty());
    // Content in a format the editor does not support keeps the main button off, so saving cannot
    // replace a definition it does not understand.
    record.content = SavedViewContent::unsupported(9);
    SavedViewEditor newer(*model, record, announcer);
    EXPECT_FALSE(newer.sheet()->primaryButton()->isEnabled());

    record.content = SavedViewContent::supported(stored);
    // No stored view has this id, so the save finds nothing to change. The editor has to say so in
    // its refusal line.
    record.id = QUuid::createUuid();  // gone from the store
    SavedViewEditor missing(*model, record, announcer);
    run(missing.save());
    EXPECT_EQ(missing.refusalLine()->text(), "That view couldn't be saved. Try again.");
    (void)view;
}

// Snapshots to look at: the pages in light, dark and increased contrast.
TEST_F(TimelineTest, Snapshots) {
    ViewSnapshot::pinFont();
    // Gives a1 both tags, so the pictures include a row with two chips.
    organizer.setEmailTag(cold, a1, true);
    run(model->refresh());
    // The first flag of an appearance turns on dark, the second increased contrast.
    const std::vector<std::pair<QString, ThemeAppearance>> looks{
        {"light", {false, false}}, {"dark", {true, false}}, {"contrast", {false, true}}};
    for (const auto& [look, appearance] : looks) {
        // The appearance is set before the window color is looked up, because the color is
        // resolved for that widget and would otherwise come from the default look.
        const auto host = [&] {
            auto widget = std::make_unique<QWidget>();
            KitEnvironment::setAppearance(widget.get(), appearance);
            widget->setAutoFillBackground(true);
            QPalette palette = widget->palette();
            palette.setColor(QPalette::Window,
                             KitEnvironment::color(widget.get(), VantelTheme::Token::window));
            widget->setPalette(palette);
            auto* layout = new QVBoxLayout(widget.get());
            layout->setContentsMargins(0, 0, 0, 0);
            return widget;
        };
        // Borrows a page for one picture. The page belongs to a local variable or to the fixture,
        // so it is taken out of the frame before the frame deletes its children.
        const auto shoot = [&](QWidget& page, const QString& name, QSize size = QSize(640, 480)) {
            auto frame = host();
            page.setParent(frame.get());
            frame->layout()->addWidget(&page);
            const QString path = ViewSnapshot::save(*frame, name + "-" + look, size);
            EXPECT_FALSE(path.isEmpty());
            page.setParent(nullptr);
        };
        // The previous round ended on a list page, so each round has to open Acme again before it
        // builds the timeline.
        model->setSelectedThread(acme);
        settle();
        page();
        shoot(*view, "timeline");
        view->timeline()->setFocus();
        view->setSelecting(true);
        view->toggleChosen(a3);
        shoot(*view, "timeline-selecting");
        // The look is part of the name, so each round creates a tag of its own. No email carries
        // it, which gives the filtered page without rows.
        model->setThreadTagFilter({organizer.createTag("Unused " + look, std::nullopt).id});
        settle();
        shoot(*view, "timeline-filtered-empty");
        model->setThreadTagFilter({});
        view.reset();

        EmailListServices services;
        services.home = model.get();
        services.prompting = &prompts;
        services.alerting = &alerts;
        run(model->showTag(hot));
        TaggedEmailsView tagPage(services);
        shoot(tagPage, "tag-page");
        run(model->showThread(acme));

        SavedViewEditor editor(*model, std::nullopt, announcer);
        editor.nameField()->setText("Hot leads");
        editor.setTag(hot, true);
        editor.setTag(cold, true);
        shoot(editor, "saved-view-editor", QSize(380, 520));

        model->setSelectedThread(std::nullopt);
        ThreadListView companies(*model, {});
        shoot(companies, "companies");

        const ChainRecord list = organizer.createChain("Later " + look, std::nullopt);
        run(model->refresh());
        run(model->add(*model->email(a1), list.id));
        run(model->add(*model->email(a2), list.id));
        run(model->showCollection(list.id));
        CollectionTimelineView listPage(*model);
        shoot(listPage, "list-timeline");

        // A focused row: clicked on its body in a shown list.
        auto frame = host();
        TimelineList::Host rowHost;
        // Both hooks do nothing, but giving editTags turns tagging on, and without it a click
        // would not focus the row.
        rowHost.open = [](const TimelineRow&) {};
        rowHost.editTags = [](const TimelineRow&) {};
        auto* rows = new TimelineList(rowHost, frame.get());
        frame->layout()->addWidget(rows);
        TimelineRow first;
        first.id = QUuid::createUuid();
        first.title = QStringLiteral("Interview schedule");
        first.note = QStringLiteral("Asked about the panel.");
        first.tags = model->tags();
        // Starts as a copy and is then stripped of title, note and tags, so the picture shows a
        // full row above a bare one.
        TimelineRow second = first;
        second.id = QUuid::createUuid();
        second.title.reset();
        second.note.reset();
        second.tags.clear();
        rows->setRows({first, second});
        frame->resize(560, 200);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        // This list has no header row, so model row 0 is the first email.
        const QRect rect = rows->visualRect(rows->model()->index(0, 0));
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rect.center() - QPoint(100, 0));
        EXPECT_EQ(rows->focusedRow(), 0);
        ViewSnapshot::save(*frame, "timeline-focused-row-" + look, QSize(560, 200));
    }
}

// The row's mouse and keyboard rules, with and without tagging.
TEST(TimelineRowRules, ClicksReturnAndTheEnvelope) {
    // The same clicks and keys run with and without the tagging hook. Without it the row has
    // nothing to edit, so it takes no focus, no Return and no double click, while the envelope
    // works either way.
    for (const bool tagging : {true, false}) {
        int opened = 0, edited = 0;
        TimelineList::Host host;
        host.open = [&](const TimelineRow&) { ++opened; };
        if (tagging) host.editTags = [&](const TimelineRow&) { ++edited; };
        TimelineList list(host);
        list.resize(600, 400);
        TimelineRow row;
        row.id = QUuid::createUuid();
        list.setRows({row});
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        const QRect rect = list.visualRect(list.model()->index(0, 0));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, TimelineList::envelopeRect(rect).center());
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(edited, 0);
        EXPECT_EQ(list.focusedRow(), -1) << "the envelope does not focus the row";

        // A point 100 pixels left of the middle lies on the body of the row, away from the
        // envelope.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rect.center() - QPoint(100, 0));
        EXPECT_EQ(list.focusedRow(), tagging ? 0 : -1);
        // The event is built by hand so that its accepted flag can be read afterwards. A list
        // without tagging has to leave Return unaccepted, so that a parent can still use it.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, {});
        QApplication::sendEvent(&list, &enter);
        EXPECT_EQ(enter.isAccepted(), tagging);
        EXPECT_EQ(edited, tagging ? 1 : 0);
        // Return made the first edit, so the double click brings the count to 2: its two presses
        // together must count as one.
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, rect.center() - QPoint(100, 0));
        EXPECT_EQ(edited, tagging ? 2 : 0);
        EXPECT_EQ(list.toolTipOf().isEmpty(), !tagging);
    }
}

TEST(TimelineRowRules, StripAndSpokenWords) {
    TimelineRow row;
    EXPECT_EQ(TimelineRow::subject(row), "No Subject");
    EXPECT_EQ(TimelineRow::noteLine(row), "No note");
    EXPECT_FALSE(row.hasStrip());
    // The height of a row with no tags, badges or note at a width of 600, used as the base for
    // every comparison below.
    const int plain = TimelineRowDelegate::height(row, 600);
    row.tags.push_back({QUuid::createUuid(), "Hot", {}, {}, {}, 0, 0});
    EXPECT_TRUE(row.hasStrip());
    EXPECT_GT(TimelineRowDelegate::height(row, 600), plain) << "the strip adds a line";
    EXPECT_TRUE(row.spoken("Mar 5").endsWith("Tags: Hot"));
    const int chips = TimelineRowDelegate::height(row, 600);

    // A pinned email: the badge strip leads the strip line, spoken before the tags.
    ThreadItem pinned;
    pinned.pinned = true;
    row.badges = EmailFollowUpBadges::badges(pinned, QTimeZone::utc());
    ASSERT_FALSE(row.badges.empty());
    // The height must equal that of the row with chips alone, which it could not if badges took a
    // line of their own.
    EXPECT_EQ(TimelineRowDelegate::height(row, 600), chips) << "badges and chips share one line";
    const QString spoken = row.spoken("Mar 5");
    EXPECT_TRUE(spoken.contains(EmailFollowUpBadgeStrip::spokenLabel(row.badges) + ", Tags: Hot"))
        << spoken.toStdString();
    row.tags.clear();
    EXPECT_GT(TimelineRowDelegate::height(row, 600), plain) << "badges alone make the strip line";
    row.badges.clear();
    // Badges and tags are cleared, so any growth comes from the note alone. Its 400 characters do
    // not fit on one line at this width.
    row.note = QString(400, QLatin1Char('x'));
    row.tags.clear();
    EXPECT_GT(TimelineRowDelegate::height(row, 600), plain) << "a long note takes two lines";
}

}  // namespace
}  // namespace vantel::test
