// The tracker item list, its rows, the job-kind tabs and the slot above the items.
#include "PageFixture.h"

#include "Appearance/PreferencesStore.h"
#include "Appearance/Settings/SettingsView.h"
#include "Appearance/Views/VantelProblem.h"
#include "Appearance/Views/VantelSheet.h"
#include "Doubles/InMemoryDefaults.h"
#include "Home/Views/Tracker/ApplicationKindTabs.h"
#include "Home/Views/Tracker/ApplicationListView.h"
#include "Home/Views/Tracker/ApplicationRow.h"
#include "Home/Views/Tracker/QuietText.h"
#include "Home/Views/Tracker/TrackerItemWords.h"
#include "Home/Views/Tracker/TrackerNameSheet.h"
#include "Home/Views/Tracker/TrackerTopSlotView.h"
#include "ViewSnapshot/SheetBounds.h"
#include "ViewSnapshot/ViewSnapshot.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>

namespace vantel::test {
namespace {

using namespace std::chrono_literals;

// Exercises the tracker list and the controls around it against the fixture's model and its store
// of applications. A test files items, calls run(model->refresh()) to load them, and then reads
// the view through its list model, buttons and sheets. Changes made through the view go the other
// way, and settle() comes before the checks on what they did to the model or store. The later
// tests cover the row layout, the kind tabs and the top slot, and the last one saves pictures of
// these views.
class ListTest : public PageTest {
protected:
    // The caller owns the view, while the model, the alerting double and the announcer belong to
    // the fixture. Several lists can therefore be built on the same model.
    std::unique_ptr<ApplicationListView> list() {
        return std::make_unique<ApplicationListView>(*model, alerting, announcer);
    }
    // The list's rows as read aloud: headers in capitals, items by their row text's start.
    static QStringList rows(const ApplicationListView& view) {
        QStringList shown;
        const QAbstractItemModel* rows = view.list()->model();
        // The text is cut at the first ", ", so "Writer, Stage: …" becomes "Writer". Roles and
        // companies used with this helper must not contain a comma and space themselves.
        for (int i = 0; i < rows->rowCount(); ++i)
            shown << rows->index(i, 0).data(Qt::AccessibleTextRole).toString().section(", ", 0, 0);
        return shown;
    }
    // Returns a copy, which stays usable after a later refresh. An unknown id records a failure
    // and gives an empty summary, so the test goes on to its other checks.
    ApplicationSummary item(const QUuid& id) {
        for (const auto& candidate : model->unfiltered())
            if (candidate.id == id) return candidate;
        ADD_FAILURE() << "not loaded";
        return {};
    }
};

TEST_F(ListTest, GroupsByCompanyAndShowsArchivedItemsOnRequest) {
    file("a1@x", "Acme", "Engineer", ago(2h));
    file("a2@x", "Acme", "Analyst", ago(3h));
    const QUuid old = file("i1@x", "Initech", "Designer", ago(5h));
    applications.archive(old);
    file("g1@x", "Globex", "Writer", ago(1h));
    run(model->refresh());
    auto view = list();
    // Companies and the items inside them run from newest to oldest: Globex at 1 hour comes before
    // Acme at 2, and Engineer at 2 hours before Analyst at 3. Initech is absent because its one
    // item is archived.
    EXPECT_EQ(rows(*view), (QStringList{"GLOBEX", "Writer", "ACME", "Engineer", "Analyst"}));
    EXPECT_EQ(view->list()->model()->index(0, 0).flags(), Qt::NoItemFlags) << "a header cannot be selected";
    EXPECT_FALSE(view->emptyState()->isVisibleTo(view.get()));

    view->archivedToggle()->setChecked(true);
    settle();
    EXPECT_TRUE(model->showArchived());
    // mid(5) skips the five rows checked above, so the archived company has to follow them and add
    // exactly two rows.
    EXPECT_EQ(rows(*view).mid(5), (QStringList{"INITECH", "Designer"}));
    EXPECT_TRUE(view->row(old).data(Qt::AccessibleTextRole).toString().endsWith("Archived"));
}

// Rows are painted, not widgets: a long list holds a row for every item at the cost of a
// few widgets, and the selected item's row however far down it lies.
TEST_F(ListTest, ALongListMakesNoWidgetForItsRows) {
    // Counts descendants at any depth, so a widget nested inside the list's viewport would be
    // noticed too.
    const auto widgets = [](const ApplicationListView& view) { return view.findChildren<QWidget*>().size(); };
    auto few = list();
    file("e0@x", "Company 0", "Engineer", ago(1min));
    run(model->refresh());
    few->resize(600, 400);
    few->show();
    settle();
    // The baseline is taken with one item loaded and the list shown. It then includes whatever the
    // list creates when first shown, and differs from the later count by the number of rows alone.
    const auto emptyCount = widgets(*few);

    constexpr int total = 600;
    QUuid last;
    // Starts at 1 because Company 0 is already filed, which makes 600 companies in all. Each item
    // is a minute older than the one before, so the last one filed ends up at the bottom.
    for (int n = 1; n < total; ++n)
        last = file(QStringLiteral("e%1@x").arg(n), QStringLiteral("Company %1").arg(n), "Engineer",
                    ago(std::chrono::minutes(n + 1)));
    run(model->refresh());
    settle();
    EXPECT_EQ(few->list()->model()->rowCount(), 2 * total) << "a header and an item for each company";
    EXPECT_EQ(widgets(*few), emptyCount);
    EXPECT_EQ(rows(*few).back(), "Engineer");

    // The selection is made in the model, and the list has to follow it to a row far outside the
    // visible part.
    model->setSelected(last);
    settle();
    const QModelIndex selected = few->row(last);
    ASSERT_TRUE(selected.isValid());
    // 600 companies give 1200 rows, a header and an item each, so the last item is at row 1199.
    EXPECT_EQ(selected.row(), 2 * total - 1);
    EXPECT_TRUE(few->list()->selectionModel()->isSelected(selected));
    EXPECT_EQ(few->list()->model()->data(selected, Qt::AccessibleTextRole).toString().section(", ", 0, 0),
              "Engineer");
}

TEST_F(ListTest, SelectingARowSelectsTheItem) {
    const QUuid id = file("a1@x", "Acme", "Engineer", ago(2h));
    run(model->refresh());
    auto view = list();
    // The opposite direction to the test above: the list's selection changes first and the model
    // has to take it over.
    view->list()->selectionModel()->select(view->row(id), QItemSelectionModel::ClearAndSelect);
    settle();
    EXPECT_EQ(model->selected(), id);
}

TEST_F(ListTest, MergeMenuOffersCandidatesByCompanyAndExplainsWhenItCannot) {
    const QUuid engineer = file("a1@x", "Acme", "Engineer", ago(2h));
    run(model->refresh());
    auto view = list();
    // mergeMenu() is asked again after each refresh, since a menu fetched earlier describes the
    // items as they were then. With a single application there is nothing to merge into, so the
    // menu is disabled and its tooltip explains what merging does.
    auto alone = view->mergeMenu(item(engineer));
    EXPECT_FALSE(alone.enabled);
    EXPECT_EQ(alone.tooltip,
              "Make this and another application one: its emails, checklist and history move there.");
    EXPECT_EQ(alone.accessibleName, "Merge Acme · Engineer into another application");

    const QUuid analyst = file("a2@x", "Acme", "Analyst", ago(3h));
    run(model->refresh());
    EXPECT_EQ(menuTitles(view->mergeMenu(item(engineer)).entries), QStringList{"Analyst"});
    file("g1@x", "Globex", "Writer", ago(1h));
    run(model->refresh());
    // Items of the same company come first and need just their role. After the dash come those of
    // other companies, with the company in front of the role.
    EXPECT_EQ(menuTitles(view->mergeMenu(item(engineer)).entries),
              (QStringList{"Analyst", QString::fromUtf8("—"), QString::fromUtf8("Globex · Writer")}));

    // Set before the command runs, because the double replies to the question with this value.
    alerting.answer = true;
    ASSERT_TRUE(runMenuCommand(view->mergeMenu(item(engineer)).entries, "Analyst"));
    settle();
    ASSERT_EQ(alerting.asked.size(), 1u);
    EXPECT_EQ(alerting.asked[0].title, QString::fromUtf8("Merge “Acme · Engineer” into “Acme · Analyst”?"));
    EXPECT_EQ(alerting.asked[0].action, "Merge");
    // The source is gone from the store and the selection has moved to the target, so the page is
    // not left on a removed item.
    EXPECT_FALSE(stored(engineer));
    EXPECT_EQ(model->selected(), analyst);

    // Analyst and Writer both remain, so there is still a candidate to merge with; sharing the
    // tracker is what disables the menu here.
    applications.share(TrackerInfo::internshipsID(), QString("team"));
    run(model->refresh());
    const auto shared = view->mergeMenu(item(analyst));
    EXPECT_FALSE(shared.enabled);
    EXPECT_EQ(shared.tooltip, "Items in a shared tracker can't be merged.");
}

TEST_F(ListTest, EmptyTextsAndTheAddButtonFollowTheTracker) {
    auto view = list();
    EXPECT_TRUE(view->emptyState()->isVisibleTo(view.get()));
    EXPECT_EQ(view->emptyLabel()->text(), ApplicationListView::emptyText(true, true));
    EXPECT_EQ(view->barAddButton()->text(), QString::fromUtf8("New Application…"));
    EXPECT_EQ(view->barAddButton()->toolTip(), "Add one without an email: its emails can join it later.");

    const QUuid deals = applications.addTracker("Deals");
    // Changing the tracker is followed by a refresh before the texts are read, as the wording
    // depends on the loaded tracker and its stages.
    model->setTrackerID(deals);
    run(model->refresh());
    EXPECT_EQ(view->emptyLabel()->text(),
              QString::fromUtf8("Add a stage first: right-click this tracker and choose "
                                "Edit Stages…. Then add emails from the note window."));
    // A tracker with no stages hides both add buttons, and the text sends the user to Edit Stages…
    // instead. One stage is enough to bring the add button back.
    EXPECT_FALSE(view->barAddButton()->isVisibleTo(view.get()));
    EXPECT_FALSE(view->emptyAddButton()->isVisibleTo(view.get()));

    applications.addStage("Lead", deals);
    run(model->refresh());
    EXPECT_EQ(view->emptyLabel()->text(),
              "Add emails from the note window with Add to Tracker, or add one by hand.");
    EXPECT_EQ(view->emptyAddButton()->text(), QString::fromUtf8("New Item…"));
    EXPECT_TRUE(view->emptyAddButton()->isVisibleTo(view.get()));
    EXPECT_EQ(view->sheetTitle(), "New Item in Deals");
}

TEST_F(ListTest, AddingByHandNeedsACompanyAndExplainsARefusal) {
    auto view = list();
    VantelSheet* sheet = view->openNewItemSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(view->nameField()->accessibleName(), "Role");
    // Spaces alone count as no company, so the button stays disabled.
    view->companyField()->setText("   ");
    EXPECT_FALSE(sheet->primaryButton()->isEnabled());
    view->companyField()->setText("Acme");
    EXPECT_TRUE(sheet->primaryButton()->isEnabled()) << "the name may stay empty";
    run(view->submitNewItem());
    settle();
    // Asks the view again instead of using the old sheet pointer, which must not be relied on once
    // the sheet has closed.
    EXPECT_FALSE(view->newItemSheet()) << "closed after the add";
    ASSERT_EQ(model->unfiltered().size(), 1u);
    // An empty role is stored as "Application", which matters for the second add below.
    EXPECT_EQ(model->unfiltered()[0].role, "Application");

    sheet = view->openNewItemSheet();
    EXPECT_TRUE(view->companyField()->text().isEmpty()) << "every opening starts empty";
    view->companyField()->setText("Acme");
    // Same company and again no role, so this would be a second Acme "Application". The add is
    // refused, and the sheet stays open to show why.
    run(view->submitNewItem());
    ASSERT_TRUE(view->newItemSheet());
    EXPECT_EQ(
        view->newItemSheet()->problemView()->text(),
        "Give it a company name. If this tracker already has that company and role, it's there already.");
    // An empty report means that nothing was found out of bounds. It is checked now because the
    // problem text takes extra room in the sheet.
    EXPECT_EQ(SheetBounds::report(*view->newItemSheet()->window()), "") << "with its problem";
}

TEST_F(ListTest, RowShowsItsPartsWithoutGapsForAbsentOnes) {
    // Twenty days without email is enough to count as quiet; the one-hour-old item further down is
    // not.
    ApplicationSummary quiet = summaryWith("Engineer", ago(20 * 24h));
    quiet.stage = StageRef::builtin(ApplicationStage::interview);
    quiet.checklistTotal = 3;
    quiet.checklistDone = 1;
    const ApplicationRow row = ApplicationRow::of(*model, quiet);
    EXPECT_EQ(row.stage, model->stageName(DisplayStage::of(quiet.stage)));
    EXPECT_TRUE(row.deadline.isEmpty());
    EXPECT_EQ(row.quietDays, 20);
    // The spoken parts keep a fixed order of role, stage, quiet and steps, and the missing
    // deadline leaves no empty part between commas.
    EXPECT_EQ(row.spokenText(), "Engineer, Stage: " + row.stage + ", Quiet 20 days, 1 of 3 steps done");
    const QRect rect(0, 0, 500, ApplicationRow::height());
    const ApplicationRow::Frame at = row.frame(rect);
    EXPECT_TRUE(at.deadline.isNull());
    // QRect::right() is the last pixel inside the rectangle, so + 1 gives the true edge and 4 is
    // the gap between parts.
    EXPECT_EQ(at.quiet.left(), at.chip.right() + 1 + 4) << "no gap where the deadline would be";
    EXPECT_TRUE(rect.contains(at.steps));
    // The help text depends on which part of the row lies under the point. The role has none, so
    // it gives an empty string.
    EXPECT_EQ(row.helpAt(rect, at.quiet.center()), "No email about this for 20 days.");
    EXPECT_EQ(row.helpAt(rect, at.steps.center()), "1 of 3 steps done");
    EXPECT_EQ(row.helpAt(rect, at.role.center()), "");

    const ApplicationRow plain = ApplicationRow::of(*model, summaryWith("", ago(1h)));
    EXPECT_FALSE(plain.quietDays);
    EXPECT_TRUE(plain.frame(rect).quiet.isNull());
    // With no role the text starts directly at the stage, without a leading comma.
    EXPECT_EQ(plain.spokenText(), "Stage: " + plain.stage);

    EXPECT_EQ(QuietText::text(14), "Quiet 14 days");
    EXPECT_EQ(QuietText::text(std::nullopt), "");
}

TEST_F(ListTest, KindTabsCountEveryLoadedItemWhateverTheFilter) {
    const std::vector<ApplicationSummary> none;
    for (const auto& segment : ApplicationKindTabs::segments(none)) {
        // Zero takes the plural "items", and each tab stays present even with nothing in it.
        EXPECT_TRUE(segment.title.endsWith(" 0"));
        EXPECT_TRUE(segment.accessibleName.endsWith(", 0 items"));
    }
    // "Application" in either case and an empty role belong to no kind, so they count under All
    // alone. That is why the four kinds add up to 2 while All says 5.
    const std::vector<ApplicationSummary> items{summaryWith("Application"), summaryWith("APPLICATION"),
                                                summaryWith(""), summaryWith("Summer Analyst"),
                                                summaryWith("Electrician Apprentice")};
    QStringList titles, names;
    for (const auto& segment : ApplicationKindTabs::segments(items)) {
        titles << segment.title;
        names << segment.accessibleName;
    }
    EXPECT_EQ(titles, (QStringList{"All 5", "Internships 1", "Full-time 0", "Part-time 0", "Trades 1"}));
    EXPECT_EQ(names, (QStringList{"All, 5 items", "Internships, 1 item", "Full-time, 0 items",
                                  "Part-time, 0 items", "Trades, 1 item"}));

    file("a1@x", "Acme", "Summer Analyst", ago(1h));
    file("a2@x", "Acme", "Engineer", ago(1h));
    run(model->refresh());
    ApplicationKindTabs tabs(*model);
    EXPECT_TRUE(tabs.buttons()[0]->isChecked());
    tabs.buttons()[3]->click();  // Part-time: nothing
    settle();
    EXPECT_EQ(model->kindFilter(), JobKind::partTime);
    EXPECT_TRUE(model->groups().empty());
    EXPECT_TRUE(tabs.buttons()[3]->isChecked());
    // The filter leaves no groups, yet All still shows 2, because the counts come from the loaded
    // items before filtering.
    EXPECT_EQ(tabs.buttons()[0]->text(), "All 2");
    // The count of store calls is taken after the first click has settled, so any increase must
    // come from the second click.
    const int before = applications.calls();
    tabs.buttons()[3]->click();
    settle();
    EXPECT_EQ(applications.calls(), before) << "the chosen tab again starts no reload";
}

TEST_F(ListTest, TopSlotPutsAScanFirstThenTheReadingPrompt) {
    using Shows = TrackerTopSlotView::Shows;
    using Scan = ScanState::Case;
    struct Case {
        ReadingConsent consent;
        std::optional<Scan> scan;
        Shows shows;
    };
    // A scan that is scanning, counting or paused wins over any consent. Idle and finished count
    // as no scan, and then consent decides: allowed shows nothing, while unasked and declined both
    // show the prompt.
    const std::vector<Case> cases{
        {ReadingConsent::unasked, std::nullopt, Shows::prompt},
        {ReadingConsent::declined, Scan::idle, Shows::prompt},
        {ReadingConsent::allowed, std::nullopt, Shows::nothing},
        {ReadingConsent::allowed, Scan::finished, Shows::nothing},
        {ReadingConsent::declined, Scan::scanning, Shows::progress},
        {ReadingConsent::allowed, Scan::counting, Shows::progress},
        {ReadingConsent::unasked, Scan::paused, Shows::progress},
    };
    for (const Case& c : cases) EXPECT_EQ(TrackerTopSlotView::shows(c.consent, c.scan), c.shows);

    // Two separate stores: the preferences read one and the slot is handed the other, so the
    // checks below can tell which of them the button wrote to.
    InMemoryDefaults defaults, demo;
    PreferencesStore preferences(defaults);
    int opened = 0;
    TrackerTopSlotView slot(preferences, nullptr, demo, [&] { ++opened; });
    EXPECT_EQ(slot.current(), Shows::prompt);
    slot.settingsButton()->click();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(demo.string(SettingsView::tabKey), QString("data")) << "the defaults it was given";
    EXPECT_FALSE(defaults.string(SettingsView::tabKey));
    // The slot follows the preference by itself, with no call on the slot in between, and hides
    // once it has nothing to show.
    preferences.setReadingConsent(ReadingConsent::allowed);
    EXPECT_EQ(slot.current(), Shows::nothing);
    EXPECT_TRUE(slot.isHidden());
}

}  // namespace
}  // namespace vantel::test

namespace vantel::test {
namespace {

// Offscreen pictures of the list, its empty state, the merge question, the tabs, the
// name sheet and the top slot, to look at.
TEST_F(ListTest, Snapshots) {
    // Comes before any view is built, so that the pictures share one font.
    ViewSnapshot::pinFont();
    // Built and saved before anything is filed, which is what makes it the empty state.
    auto empty = list();
    ViewSnapshot::save(*empty, "tracker-list-empty", {640, 420});

    file("a1@x", "Acme", "Summer Analyst", ago(2h));
    const QUuid old = file("a2@x", "Acme", "Engineer", ago(20 * 24h));
    file("g1@x", "Globex", "Electrician Apprentice", ago(1h));
    applications.archive(old);
    // Needed for the archived Engineer item to appear in the grouped picture.
    model->setShowArchived(true);
    run(model->refresh());
    auto grouped = list();
    ViewSnapshot::save(*grouped, "tracker-list-groups", {640, 420});
    ApplicationKindTabs tabs(*model);
    ViewSnapshot::save(tabs, "tracker-kind-tabs");

    const auto& items = model->unfiltered();
    // Indexes 1 and 2 rely on all three items filed above being loaded, the archived one included.
    auto box = Confirming::messageBox(
        nullptr, {TrackerItemWords::mergeTitle(items[1], items[2]),
                  TrackerItemWords::mergeMessage(items[1], items[2], true), "Merge", false});
    ViewSnapshot::save(*box, "tracker-merge-dialog");

    TrackerNameSheet sheet(*model, TrackerNameSheet::Purpose::newTracker(), {}, announcer);
    sheet.chooseTemplate(StarterTracker::Kind::deals);
    ViewSnapshot::save(sheet, "tracker-name-sheet");
    // The template has already filled the sheet's name with "Deals". Adding a tracker of that name
    // now makes the save below fail as a duplicate, which gives the picture with a problem.
    applications.addTracker("Deals");
    run(sheet.save());
    ViewSnapshot::save(sheet, "tracker-name-sheet-problem");

    InMemoryDefaults defaults;
    PreferencesStore preferences(defaults);
    TrackerTopSlotView slot(preferences, nullptr, defaults, {});
    ViewSnapshot::save(slot, "tracker-top-slot-prompt", {640, 80});
}

}  // namespace
}  // namespace vantel::test
