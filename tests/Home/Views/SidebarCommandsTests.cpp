/*
 * Checks the commands behind the sidebar's rows and add menu, the sheets and questions they open,
 * and the CSV import and export. Commands are built as plain menu data, compared by title, then
 * run by title; the same data also feeds the rows' accessibility actions. Dialogs are replaced by
 * scripted ones that answer from a test's values and record what they were asked. A command may
 * finish in the event loop, so tests call settle() or processEvents() before checking the store,
 * the model or the sidebar's presentation state. The CSV tests need no window and work on files in
 * a temporary folder.
 */
#include "AnsweringDialogs.h"
#include "HomeViewFixture.h"

#include "Home/Views/EditSidebarView.h"
#include "Home/Views/Emails/NewCollectionAlert.h"
#include "Home/Views/HomeSidebarCommands.h"
#include "Home/Views/Tracker/EditStagesSheet.h"
#include "Home/Views/TrackerCSVFlow.h"
#include "Notes/Organizer/OrganizerNotice.h"
#include "ViewSnapshot/SheetBounds.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace vantel;
using namespace vantel::test;

namespace {

// Names come back in the order a screen reader would be offered them, so a test can compare the
// whole list at once.
QStringList actionNames(const MenuCommands& commands) {
    QStringList names;
    for (const AccessibilityAction& action : accessibilityActions(commands)) names << action.name;
    return names;
}

class SidebarCommandsTest : public HomeViewTest {
protected:
    HomeSidebar& sidebar() {
        // The window is built on the first call, so a test can fill the store or set the model
        // before the sidebar exists. Later calls return the same sidebar, which keeps the scripted
        // dialogs and any hooks set on its commands.
        if (!view) {
            make();
            view->sidebar()->dialogs = {&names, &confirms, &alerts, &files};
        }
        return *view->sidebar();
    }
    // Builds the window too if needed. It returns a reference to the sidebar's own object, so
    // hooks set through it stay for later calls.
    HomeSidebarCommands& commands() { return sidebar().commands(); }

    // The scripted dialogs record each question in `asked`, or `panels` for files. `names.answers`
    // is used up in turn, with nullopt as Cancel; an empty `files.answer` cancels the file panel.
    AnsweringNames names;
    AnsweringConfirms confirms;
    RecordingAlerts alerts;
    ScriptedFiles files;
};

}  // namespace

TEST_F(SidebarCommandsTest, TagCommandsOfferEveryColourInOrderAndStoreTheCaseText) {
    const TagRecord tag = organizer.createTag(QStringLiteral("Urgent"), std::nullopt);
    run(model->refresh());
    // The nested form: the colours are children of one Colour entry, next to Rename and Delete.
    const MenuCommands menu = commands().tagCommands(tag, false);
    ASSERT_EQ(menu.size(), 3u);
    EXPECT_EQ(menu[0].title, QStringLiteral("Colour"));
    EXPECT_EQ(menuTitles(menu[0].children), (QStringList{"Red", "Orange", "Yellow", "Green", "Teal", "Blue",
                                                         "Purple", "Gray", "—", "None"}));
    // `checked` is unset rather than false: the colours are plain commands without a check mark,
    // "None" included.
    for (const MenuCommand& colour : menu[0].children) EXPECT_FALSE(colour.checked.has_value());
    EXPECT_EQ(menu[1].title, QString::fromUtf8("Rename…"));
    EXPECT_EQ(menu[2].role, MenuCommand::Role::destructive);

    // The flat form has no submenu, so each colour's title takes its parent's as a prefix: "Blue"
    // becomes "Colour Blue". The separator yields no action.
    const MenuCommands flat = commands().tagCommands(tag, true);
    EXPECT_EQ(actionNames(flat), (QStringList{"Colour Red", "Colour Orange", "Colour Yellow", "Colour Green",
                                              "Colour Teal", "Colour Blue", "Colour Purple", "Colour Gray",
                                              "Colour None", QString::fromUtf8("Rename…"), "Delete"}));

    ASSERT_TRUE(runMenuCommand(flat, QStringLiteral("Colour Blue")));
    settle();
    EXPECT_EQ(organizer.tags().front().color, std::optional<QString>(QStringLiteral("#007AFF")));
    // "None" exists only as a child in the nested menu, so this also shows that running by title
    // reaches into submenus. It clears the colour to no value.
    ASSERT_TRUE(runMenuCommand(menu, QStringLiteral("None")));
    settle();
    EXPECT_EQ(organizer.tags().front().color, std::nullopt);
    EXPECT_FALSE(model->actionFailed());
}

TEST_F(SidebarCommandsTest, ListAndSmartListRowsOfferTheirSets) {
    const ChainRecord list = organizer.createChain(QStringLiteral("Later"), std::nullopt);
    // Never stored: the titles depend on the kind of row, so a record with just a name will do.
    SavedViewRecord view;
    view.name = QStringLiteral("Big");
    EXPECT_EQ(menuTitles(commands().listCommands(list)),
              (QStringList{QString::fromUtf8("Rename…"), "Delete"}));
    EXPECT_EQ(menuTitles(commands().viewCommands(view)),
              (QStringList{QString::fromUtf8("Edit Filter…"), QString::fromUtf8("Rename…"), "Delete"}));
}

TEST_F(SidebarCommandsTest, TrackerCommandsFollowTheTrackerAndTheTeams) {
    // Each team has an id, a name and a flag. Only a team whose flag is true, here Design, is
    // offered for sharing; Ops must not turn up in any case.
    HomeSidebarCommands::Teams teams{true, {{"t1", "Design", true}, {"t2", "Ops", false}}};
    std::optional<HomeSidebarCommands::Teams> offered;
    const QString e = QString::fromUtf8("…");
    // These five head the menu of every tracker here. The built-in one stops after them, with
    // neither Rename nor Delete.
    const QStringList five{"Add Due Dates to Calendar" + e, "Export as CSV" + e, "Import from CSV" + e,
                           "Edit Stages" + e, "Edit Fields" + e};
    EXPECT_EQ(menuTitles(commands().trackerCommands(builtIn, false)), five);
    EXPECT_TRUE(commands().trackerCommands(builtIn, false).front().enabled) << "the sidebar hands dates over";
    // Without a teams model or sync: no share choice.
    EXPECT_EQ(menuTitles(commands().trackerCommands(custom, false)),
              (five + QStringList{"Rename" + e, "Delete" + e}));

    // Reads `offered` by reference, so the loop below can change the teams without setting the
    // hook again.
    commands().hooks.teams = [&] { return offered; };
    // The sharing hooks only have to be present for the share entries to appear. This test reads
    // titles and runs none of them.
    commands().hooks.share = [](QUuid, QString) -> QCoro::Task<bool> { co_return true; };
    commands().hooks.stopSharing = [](QUuid) -> QCoro::Task<void> { co_return; };
    TrackerInfo shared = custom;
    // A team id is what marks a tracker as shared; it swaps the share entry for the one that stops
    // sharing.
    shared.teamID = QStringLiteral("t1");
    struct Case {
        const char* name;
        std::optional<HomeSidebarCommands::Teams> teams;
        TrackerInfo tracker;
        bool flat;
        // The titles expected after the five common ones.
        QStringList after;
    };
    // In the nested form the helper lists the parent and then "parent ▸ child", so one team gives
    // two titles. The flat form folds both into "Share with Design".
    const std::vector<Case> cases{
        {"signed out",
         HomeSidebarCommands::Teams{false, teams.rows},
         custom,
         false,
         {"Rename" + e, "Delete" + e}},
        {"keyed team only",
         teams,
         custom,
         false,
         {"Rename" + e, "Share with Team", QString::fromUtf8("Share with Team ▸ Design"), "Delete" + e}},
        {"flat", teams, custom, true, {"Rename" + e, "Share with Design", "Delete" + e}},
        {"shared", teams, shared, false, {"Rename" + e, "Stop Sharing on This Computer", "Delete" + e}},
    };
    for (const Case& c : cases) {
        // Set before the menu is built, because the teams are read at that moment.
        offered = c.teams;
        EXPECT_EQ(menuTitles(commands().trackerCommands(c.tracker, c.flat)), five + c.after) << c.name;
    }
    // The built-in tracker can't be shared, even when signed in with a suitable team.
    EXPECT_TRUE(HomeSidebarCommands::shareTeams(builtIn, teams).empty());
}

TEST_F(SidebarCommandsTest, RowsCarryTheirCommandsAsAccessibilityActions) {
    organizer.createTag(QStringLiteral("Urgent"), std::nullopt);
    const ChainRecord later = organizer.createChain(QStringLiteral("Later"), std::nullopt);
    run(model->refresh());
    sidebar();
    settle();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(sidebar().list());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::Tree);
    // Numbered as Qt numbers a tree's cells: the hidden column header first.
    EXPECT_EQ(list->child(0)->role(), QAccessible::ColumnHeader);
    // Starts at 1 to step over the column header, as do the other loops over the children.
    const auto shown = [&] {
        QStringList names;
        for (int i = 1; i < list->childCount(); ++i) names << list->child(i)->text(QAccessible::Name);
        return names;
    };
    const auto named = [&](const QString& name) -> QAccessibleInterface* {
        for (int i = 1; i < list->childCount(); ++i)
            if (list->child(i)->text(QAccessible::Name) == name) return list->child(i);
        return nullptr;
    };
    QStringList expected;
    for (const SidebarSection& section : sidebar().sections()) {
        // The tiles are not rows of this tree, so they are left out of the expected order.
        if (section.kind == SidebarSection::Kind::tiles) continue;
        expected << section.header;
        for (const SidebarRow& row : section.rows) expected << row.title;
    }
    EXPECT_EQ(shown(), expected) << "headers and rows in the order drawn";
    for (int i = 1; i < list->childCount(); ++i) {
        // Index and child must be inverses of each other. An offset that forgot the header would
        // show up here as a difference of one.
        EXPECT_EQ(list->indexOfChild(list->child(i)), i);
        const QRect rect = list->child(i)->rect();
        // Only rows on screen can be found by position; a row's own centre must lead back to it.
        if (!list->child(i)->state().invisible) {
            EXPECT_EQ(list->childAt(rect.center().x(), rect.center().y()), list->child(i));
        }
    }

    // A missing row or one without actions gives an empty list, so a failed lookup ends as a
    // failed comparison and not a crash.
    const auto actions = [](QAccessibleInterface* entry) {
        return entry && entry->actionInterface() ? entry->actionInterface()->actionNames() : QStringList();
    };
    const QString press = QAccessibleActionInterface::pressAction();
    QAccessibleInterface* tag = named(QStringLiteral("Urgent"));
    ASSERT_NE(tag, nullptr);
    // The press action comes first, then the same flat names the menu gives. Actions have no
    // submenus, so the colours must be spelled out.
    EXPECT_EQ(actions(tag),
              (QStringList{press, "Colour Red", "Colour Orange", "Colour Yellow", "Colour Green",
                           "Colour Teal", "Colour Blue", "Colour Purple", "Colour Gray", "Colour None",
                           QString::fromUtf8("Rename…"), "Delete"}));
    EXPECT_EQ(actions(named(QStringLiteral("Later"))),
              (QStringList{press, QString::fromUtf8("Rename…"), "Delete"}));
    EXPECT_EQ(
        actions(named(QStringLiteral("Weekly Review"))),
        (QStringList{press, QString::fromUtf8("Hide “Weekly Review”"), QString::fromUtf8("Edit Sidebar…")}));

    // Runs by name through the accessibility layer and must reach the store just as the menu
    // command does.
    tag->actionInterface()->doAction(QStringLiteral("Colour Blue"));
    settle();
    EXPECT_EQ(organizer.tags().front().color, std::optional<QString>(QStringLiteral("#007AFF")));
    // Press on a row selects it, as a click would: the model takes the list's id and the element
    // reports itself selected.
    named(QStringLiteral("Later"))->actionInterface()->doAction(press);
    settle();
    EXPECT_EQ(model->selectedCollection(), std::optional<QUuid>(later.id));
    EXPECT_TRUE(named(QStringLiteral("Later"))->state().selected);

    // The Tags header folds; its rows leave the tree and come back as the same elements.
    tag = named(QStringLiteral("Urgent"));
    QAccessibleInterface* tags = named(QStringLiteral("Tags"));
    ASSERT_NE(tags, nullptr);
    EXPECT_TRUE(tags->state().expanded);
    // A header can only be folded, so it offers toggle and no press.
    ASSERT_EQ(actions(tags), QStringList{QAccessibleActionInterface::toggleAction()});
    tags->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    settle();
    EXPECT_FALSE(view->settings().tagsExpanded());
    EXPECT_EQ(named(QStringLiteral("Urgent")), nullptr);
    // The element outlives its row: it stays at the same address and merely reports itself
    // invalid. That lets a screen reader keep its reference across a fold.
    EXPECT_FALSE(tag->isValid());
    named(QStringLiteral("Tags"))->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    settle();
    // Compares pointers, not names, so a newly made element for the same tag would fail here.
    EXPECT_EQ(named(QStringLiteral("Urgent")), tag);
    EXPECT_TRUE(tag->isValid());
}

TEST_F(SidebarCommandsTest, DeleteAndShareQuestionsNameTheTrackerAndTeam) {
    TrackerInfo jobs{QUuid::createUuid(), "Jobs", false, std::nullopt};
    // The team name is passed in either case but used only for a shared tracker. The last argument
    // is ready-made text, so "1 item" and a plain "items" both fit the sentence.
    EXPECT_EQ(HomeSidebarCommands::deleteQuestion(jobs, "your team", "1 item"),
              QString::fromUtf8("Delete “Jobs” and its 1 item?"));
    EXPECT_EQ(HomeSidebarCommands::deleteQuestion(jobs, "your team", "items"),
              QString::fromUtf8("Delete “Jobs” and its items?"));
    EXPECT_EQ(HomeSidebarCommands::deleteMessage(jobs),
              "This can't be undone. The emails and their notes stay.");
    // From here the tracker counts as shared: the question names the team in place of the item
    // count, and the message warns about everyone's loss.
    jobs.teamID = QStringLiteral("t1");
    EXPECT_EQ(HomeSidebarCommands::deleteQuestion(jobs, "Design", "items"),
              QString::fromUtf8("Delete “Jobs” for everyone in Design?"));
    EXPECT_EQ(HomeSidebarCommands::deleteMessage(jobs),
              "Everyone in the team loses it, with its items. This can't be undone. The emails and their "
              "notes stay.");
    EXPECT_EQ(HomeSidebarCommands::shareQuestion({jobs, {"t1", "Design", true}}),
              QString::fromUtf8("Share “Jobs” with Design?"));
}

TEST_F(SidebarCommandsTest, DeleteConfirmationDeletesOnlyWhenChosen) {
    sidebar();
    // Makes the tracker the current one. The question then states a count, "0 items", instead of
    // the bare "items".
    trackers.setTrackerID(custom.id);
    const MenuCommands menu = commands().trackerCommands(custom, false);
    ASSERT_TRUE(runMenuCommand(menu, QString::fromUtf8("Delete…")));
    settle();
    ASSERT_EQ(confirms.asked.size(), 1u);
    EXPECT_EQ(confirms.asked[0].title, QString::fromUtf8("Delete “Grants” and its 0 items?"));
    EXPECT_TRUE(confirms.asked[0].destructive);
    // The pending deletion must be gone once the question is answered, or the sidebar would still
    // hold a question that is over.
    EXPECT_FALSE(sidebar().presentation().deleting.has_value());
}

TEST_F(SidebarCommandsTest, RefusedRenameKeepsTheFieldOpenWithTheReason) {
    organizer.createChain(QStringLiteral("Later"), std::nullopt);
    const ChainRecord other = organizer.createChain(QStringLiteral("Soon"), std::nullopt);
    run(model->refresh());
    sidebar();
    // The first answer differs from the existing "Later" only in case, which counts as taken. The
    // second cancels the alert that comes back.
    names.answers = {QStringLiteral("later"), std::nullopt};
    ASSERT_TRUE(runMenuCommand(commands().listCommands(other), QString::fromUtf8("Rename…")));
    settle();
    ASSERT_EQ(names.asked.size(), 2u);
    EXPECT_EQ(names.asked[0].title, QStringLiteral("Rename list"));
    EXPECT_EQ(names.asked[0].text, QStringLiteral("Soon"));
    // The second asking carries the reason and keeps the typed text, so the user can correct it
    // instead of starting over from "Soon".
    EXPECT_EQ(names.asked[1].message, text(OrganizerNotice::nameTaken));
    EXPECT_EQ(names.asked[1].text, QStringLiteral("later"));
    EXPECT_FALSE(sidebar().presentation().renamingList.has_value());
    QStringList stored;
    for (const ChainRecord& list : organizer.chains()) stored << list.name;
    EXPECT_TRUE(stored.contains(QStringLiteral("Soon")));

    // A good name is stored and closes the alert.
    names.asked.clear();
    names.answers = {QStringLiteral("Next")};
    // One question this time, against two before: a name that is free is accepted at the first
    // try.
    ASSERT_TRUE(runMenuCommand(commands().listCommands(other), QString::fromUtf8("Rename…")));
    settle();
    EXPECT_EQ(names.asked.size(), 1u);
    stored.clear();
    for (const ChainRecord& list : organizer.chains()) stored << list.name;
    EXPECT_TRUE(stored.contains(QStringLiteral("Next")));
}

TEST_F(SidebarCommandsTest, ANewListRequestOpensTheAlertEachTimeAndIsClearedAtOnce) {
    sidebar();
    // The first request is cancelled and the second gets a name, so two alerts must leave exactly
    // one list.
    names.answers = {std::nullopt, QStringLiteral("Reading")};
    model->setRequestedNew(HomeModel::NewKind::list);
    // Checked before settle(): the request is cleared as soon as it is taken, so that asking for
    // the same kind again counts as a new request.
    EXPECT_FALSE(model->requestedNew().has_value());
    settle();
    model->setRequestedNew(HomeModel::NewKind::list);
    settle();
    ASSERT_EQ(names.asked.size(), 2u);
    EXPECT_EQ(names.asked[1].title, QStringLiteral("New list"));
    EXPECT_EQ(names.asked[1].message, QStringLiteral("Gather emails you choose, from any company."));
    ASSERT_EQ(organizer.chains().size(), 1u);
    EXPECT_EQ(organizer.chains().front().name, QStringLiteral("Reading"));
    EXPECT_EQ(organizer.chains().front().itemCount, 0);
    EXPECT_FALSE(sidebar().presentation().newList);

    // A taken name keeps the alert open with the typed text, from the add menu too.
    names.asked.clear();
    // "reading" clashes with the stored "Reading", again without regard to case; the nullopt then
    // closes the alert that returns.
    names.answers = {QStringLiteral("reading"), std::nullopt};
    ASSERT_TRUE(runMenuCommand(sidebar().addMenu(), QString::fromUtf8("New List…")));
    settle();
    ASSERT_EQ(names.asked.size(), 2u);
    EXPECT_EQ(names.asked[1].text, QStringLiteral("reading"));
    // Only the start is compared: the refusal opens with its title, and further text may follow in
    // the same message.
    EXPECT_TRUE(names.asked[1].message.startsWith(NewCollectionAlert::refusalTitle));
    EXPECT_EQ(organizer.chains().size(), 1u);
    EXPECT_FALSE(sidebar().presentation().newList);
}

TEST_F(SidebarCommandsTest, AddMenuShowsListItemsOnlyWhileListsShow) {
    sidebar();
    const QString e = QString::fromUtf8("…");
    // With no lists yet, the menu holds neither list entry nor a separator.
    EXPECT_EQ(menuTitles(sidebar().addMenu()), QStringList{"New Tracker" + e});
    organizer.createChain(QStringLiteral("Later"), std::nullopt);
    run(model->refresh());
    // The menu is built anew on each call, so the list created above shows only in a menu asked
    // for after the refresh.
    const MenuCommands menu = sidebar().addMenu();
    EXPECT_EQ(menuTitles(menu),
              (QStringList{"New List" + e, "New Smart List" + e, QStringLiteral("—"), "New Tracker" + e}));
    // No store behind the tracker model: no new tracker.
    EXPECT_FALSE(menu.back().enabled);
}

TEST_F(SidebarCommandsTest, EditSidebarSwitchesWriteTheHiddenPlaces) {
    model->setEditingSidebar(true);  // asked for before the window opened
    sidebar();
    settle();
    ASSERT_NE(sidebar().sidebarSheet(), nullptr);
    auto* edit = sidebar().sidebarSheet()->findChild<EditSidebarView*>();
    ASSERT_NE(edit, nullptr);
    // The report has to be empty, meaning that it found nothing to say about the sheet's layout.
    EXPECT_EQ(SheetBounds::report(*sidebar().sidebarSheet()), "");
    // Nothing has been switched yet, so these are the defaults: one place starts hidden, the other
    // shown.
    EXPECT_FALSE(edit->toggle({SidebarPlace::Case::notedNotTagged})->isChecked());
    EXPECT_TRUE(edit->toggle({SidebarPlace::Case::waiting})->isChecked());
    // The setting lists hidden places, so switching one on removes it. What remains,
    // "openChecklist", shows that it was hidden by default too.
    edit->toggle({SidebarPlace::Case::notedNotTagged})->setChecked(true);
    EXPECT_EQ(scene.object(HomeViewSettings::hiddenPlacesKey).toString(), QStringLiteral("openChecklist"));
    edit->toggle({SidebarPlace::Case::openChecklist})->setChecked(true);
    EXPECT_EQ(scene.object(HomeViewSettings::hiddenPlacesKey).toString(), QString());
    // Done goes through the model: its editing flag has to drop as well, or the sheet would still
    // count as asked for.
    edit->doneButton()->click();
    settle();
    EXPECT_FALSE(model->editingSidebar());
    // The unknown name is dropped, and the place switched off is added. It lands ahead of "quiet"
    // rather than at the end, so the list isn't just appended to.
    EXPECT_EQ(EditSidebarView::flipped(QStringLiteral("bogus,quiet"), {SidebarPlace::Case::pinned}, false),
              QStringLiteral("pinned,quiet"));
}

// ---- CSV ----

class TrackerCSVTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    // Returns the full path, so a file can be created and named in one expression. It uses EXPECT
    // because googletest's ASSERT macros can't be used in a function that returns a value.
    QString write(const QString& name, const QByteArray& bytes) const {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path(name);
    }
    // The folder and its contents are removed when the test's fixture is destroyed.
    QTemporaryDir dir;
};

TEST_F(TrackerCSVTest, ImportReadsOnlyRegularUtf8FilesUpToTheLimit) {
    // The limit itself is still accepted and one byte more is refused.
    const QString limit = write("limit.csv", QByteArray(TrackerCSVFlow::importLimit, 'a'));
    const QString over = write("over.csv", QByteArray(TrackerCSVFlow::importLimit + 1, 'a'));
    // In UTF-8 the byte E9 opens a three-byte sequence, but a newline follows it, so the text
    // can't be decoded.
    const QString latin = write("latin.csv", QByteArray("Company\nCaf\xE9\n"));
    const QString utf8 = write("utf8.csv", QString::fromUtf8("Company\nCafé\n").toUtf8());
    const QString fifo = path("pipe.csv");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The file holds only ASCII, so its length in characters equals its size in bytes.
    EXPECT_EQ(TrackerCSVFlow::readImport(limit)->size(), TrackerCSVFlow::importLimit);
    EXPECT_FALSE(TrackerCSVFlow::readImport(over));
    EXPECT_FALSE(TrackerCSVFlow::readImport(latin));
    EXPECT_EQ(*TrackerCSVFlow::readImport(utf8), QString::fromUtf8("Company\nCafé\n"));
    // A pipe with no writer is refused at once rather than waited on.
    EXPECT_FALSE(TrackerCSVFlow::readImport(fifo));
    // A folder and a missing path give the same empty result as the other refusals.
    EXPECT_FALSE(TrackerCSVFlow::readImport(dir.path()));
    EXPECT_FALSE(TrackerCSVFlow::readImport(path("missing.csv")));
}

TEST_F(TrackerCSVTest, ImportOfARefusedFileSaysSoWithoutImporting) {
    const QString over = write("over.csv", QByteArray(TrackerCSVFlow::importLimit + 1, 'a'));
    ScriptedFiles files;
    RecordingAlerts alerts;
    InternshipsModel trackers{nullptr};  // an import would answer that the database isn't open
    files.answer = over;
    // Set only after the flow has returned, so it tells a finished import from one that is still
    // waiting.
    bool done = false;
    auto importing = [&]() -> QCoro::Task<void> {
        co_await TrackerCSVFlow::importCSV(nullptr, files, alerts, trackers, QStringLiteral("Jobs"));
        done = true;
    }();
    processEvents();
    ASSERT_TRUE(done);
    ASSERT_EQ(alerts.asked.size(), 1u);
    EXPECT_EQ(alerts.asked[0].message, QStringLiteral("Import into Jobs"));
    // The reason is the size text, not the database error the model would give, which shows that
    // the file was refused before the model was asked.
    EXPECT_EQ(alerts.asked[0].explanation, TrackerCSVFlow::tooLarge());
    EXPECT_EQ(files.panels[0].message, TrackerCSVFlow::importMessage("Jobs"));

    // Cancelling the panel shows nothing.
    files.answer.reset();
    // The alerts are not cleared, so a count that stays at 1 means the cancelled import added
    // none.
    auto cancelled = TrackerCSVFlow::importCSV(nullptr, files, alerts, trackers, QStringLiteral("Jobs"));
    processEvents();
    EXPECT_EQ(alerts.asked.size(), 1u);
}

TEST_F(TrackerCSVTest, ExportIsOwnerOnlyAndAFailureSaysSoOnce) {
    ScriptedFiles files;
    RecordingAlerts alerts;
    files.answer = path("out.csv");
    // The export is a plain call: the file is there when it returns, with no events to process.
    TrackerCSVFlow::exportCSV(nullptr, files, alerts, QStringLiteral("Jobs"),
                              QStringLiteral("Company\r\nAcme\r\n"));
    EXPECT_TRUE(alerts.asked.empty());
    struct stat info{};
    ASSERT_EQ(::stat(QFile::encodeName(path("out.csv")).constData(), &info), 0);
    // The mask leaves just the permission bits. 0600 lets the owner read and write and gives
    // nothing to group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(files.panels[0].suggestedName, QStringLiteral("Jobs.csv"));
    EXPECT_EQ(files.panels[0].message, TrackerCSVFlow::exportMessage());

    // A folder that can't be written.
    QDir(dir.path()).mkdir("locked");
    // 0500 lets the owner list and enter the folder but not create a file in it, so the export has
    // to fail.
    ASSERT_EQ(::chmod(QFile::encodeName(path("locked")).constData(), 0500), 0);
    files.answer = path("locked/out.csv");
    TrackerCSVFlow::exportCSV(nullptr, files, alerts, QStringLiteral("Jobs"), QStringLiteral("x"));
    // Root isn't held back by permission bits, so the write would succeed and there would be no
    // alert to check.
    if (::geteuid() != 0) {
        ASSERT_EQ(alerts.asked.size(), 1u);
        EXPECT_EQ(alerts.asked[0].message, QStringLiteral("Couldn't save the tracker"));
        EXPECT_EQ(alerts.asked[0].explanation,
                  QStringLiteral("Choose another folder, or check there's free disk space."));
    }
    ::chmod(QFile::encodeName(path("locked")).constData(), 0700);

    // Cancelling writes nothing and shows nothing.
    files.answer.reset();
    // Taken as it stands rather than written as 1, because a run as root has no alert from the
    // step above.
    const auto before = alerts.asked.size();
    TrackerCSVFlow::exportCSV(nullptr, files, alerts, QStringLiteral("Jobs"), QStringLiteral("x"));
    EXPECT_EQ(alerts.asked.size(), before);
}

TEST_F(SidebarCommandsTest, TrackerItemsMakeTheTrackerCurrentBeforeTheirStep) {
    sidebar();
    // Begins on the other tracker, so the command for `custom` has to switch before it opens
    // anything.
    trackers.setTrackerID(builtIn.id);
    ASSERT_TRUE(runMenuCommand(commands().trackerCommands(custom, false), QString::fromUtf8("Edit Fields…")));
    // The page turns at once; the sheet opens once the tracker is loaded.
    EXPECT_EQ(model->section(), HomeModel::Section::tracker);
    settle();
    EXPECT_EQ(trackers.trackerID(), std::optional<QUuid>(custom.id));
    ASSERT_NE(sidebar().fieldSheet(), nullptr);
    // Closing the sheet must also clear the presentation flag, or the sidebar would go on counting
    // it as open.
    sidebar().fieldSheet()->close();
    settle();
    EXPECT_FALSE(sidebar().presentation().editingFields);

    ASSERT_TRUE(runMenuCommand(commands().trackerCommands(custom, false), QString::fromUtf8("Edit Stages…")));
    settle();
    ASSERT_NE(sidebar().stageSheet(), nullptr);
    auto* stages = sidebar().stageSheet()->findChild<EditStagesSheet*>();
    ASSERT_NE(stages, nullptr);
    // Finishes through the sheet's own method, not close(); the sidebar must drop the sheet and
    // its flag this way too. Don't use `stages` after the settle().
    stages->done();
    settle();
    EXPECT_EQ(sidebar().stageSheet(), nullptr);
    EXPECT_FALSE(sidebar().presentation().editingStages);

    QTemporaryDir dir;
    files.answer = dir.filePath("grants.csv");
    ASSERT_TRUE(
        runMenuCommand(commands().trackerCommands(custom, true), QString::fromUtf8("Export as CSV…")));
    settle();
    // One panel in all: neither of the editing commands before this asked for a file.
    ASSERT_EQ(files.panels.size(), 1u);
    EXPECT_EQ(files.panels[0].suggestedName, QStringLiteral("Grants.csv"));
    EXPECT_TRUE(QFile::exists(dir.filePath("grants.csv")));
    EXPECT_TRUE(alerts.asked.empty());
}

TEST_F(SidebarCommandsTest, ShareConfirmationSharesOnlyWhenChosen) {
    sidebar();
    std::vector<std::pair<QUuid, QString>> shared;
    // The hooks must be in place before the menu is built, since the share entry depends on them.
    commands().hooks.teams = [] {
        return std::optional<HomeSidebarCommands::Teams>({true, {{"t1", "Design", true}}});
    };
    // Records what would be shared and reports success, so the test sees exactly which calls pass
    // the question.
    commands().hooks.share = [&](QUuid tracker, QString team) -> QCoro::Task<bool> {
        shared.emplace_back(tracker, team);
        co_return true;
    };
    commands().hooks.stopSharing = [](QUuid) -> QCoro::Task<void> { co_return; };
    // Refuses first, then agrees. Both rounds ask, but just one may reach the share hook.
    for (const bool answer : {false, true}) {
        confirms.answer = answer;
        ASSERT_TRUE(
            runMenuCommand(commands().trackerCommands(custom, true), QStringLiteral("Share with Design")));
        settle();
    }
    ASSERT_EQ(confirms.asked.size(), 2u);
    EXPECT_EQ(confirms.asked[0].title, QString::fromUtf8("Share “Grants” with Design?"));
    EXPECT_TRUE(confirms.asked[0].message.endsWith(QStringLiteral("Emails you link stay on this computer.")));
    ASSERT_EQ(shared.size(), 1u);
    // The hook receives the team's id, "t1", while the question shows its name.
    EXPECT_EQ(shared[0], std::make_pair(custom.id, QStringLiteral("t1")));
    // As with deleting, the pending share is cleared once the question has been answered.
    EXPECT_FALSE(sidebar().presentation().sharing.has_value());
}
