// The note window's tracker button and its new-item sheet, and the tray's add panel,
// over the tracker menu model and the in-memory store.
#include "Tracker/ModelFixture.h"

#include "Appearance/Views/VantelProblem.h"
#include "Notes/Organizer/Views/PresentedSheet.h"
#include "Tracker/TrackerMenuModel.h"
#include "Tracker/Views/NewTrackerItemSheet.h"
#include "Tracker/Views/TrackerAddView.h"
#include "Tracker/Views/TrackerMenuButton.h"
#include "ViewSnapshot/SheetBounds.h"
#include "ViewSnapshot/ViewSnapshot.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace vantel::test {
namespace {

using namespace std::chrono_literals;

// Exercises the tracker button, its new-item sheet and the tray panel as real widgets over a real
// menu model, with only the store held in memory. A test files items, shows an email, acts on a
// widget, then reads both the widget and the store. Store calls wait in a queue, so a test can let
// one call through and make the next one fail. An armed failure hits the next call, which makes
// the order of arming and acting matter. The change count is shared by the models built here.
class MenuButtonTest : public ModelTest {
protected:
    MenuButtonTest() {
        // The plain pointer is taken before ownership moves into the model, so it is good only
        // while that model lives.
        auto owned = std::make_unique<QueuedStoreCaller>(applications, nullptr);
        caller = owned.get();
        menu = std::make_unique<TrackerMenuModel>(std::move(owned), clock);
        menu->didChange = [this] { ++changes; };
    }
    // The account is fixed to "acct", so a test can find the stored email again with the same
    // account and id.
    static ResolvedIdentity rfc(const QString& id) {
        return {MessageIdentity::rfc(QStringLiteral("acct"), id), std::nullopt};
    }
    static CompanyIdentity acme() { return {"acme.com", "Acme", QString("acme.com")}; }
    // Passing std::nullopt as the company stands for a sender with no known company, which leaves
    // the sheet's company field empty.
    void showEmail(const QString& id, std::optional<CompanyIdentity> company = acme()) {
        run(menu->show(rfc(id), MessageLabel{QStringLiteral("Hello"), std::nullopt, std::nullopt}, company));
    }
    // Index 0 is the built-in Applications tracker and index 1 the first one a test adds; at()
    // throws if the test added too few.
    const TrackerMenuModel::Target& target(int index = 0) { return menu->targets().at(std::size_t(index)); }

    std::unique_ptr<TrackerMenuModel> menu;
    int changes = 0;
    RecordingAnnouncer spoken;
};

TEST_F(MenuButtonTest, FaceFollowsTheCurrentItem) {
    // The item comes from another email, a@x, so b@x starts outside every tracker while there is
    // already something to file it into.
    const QUuid item = file("a@x", "Acme", "Engineer", ago(1h));
    showEmail("b@x");
    // Both buttons watch one model, so a single filing has to show on both.
    TrackerMenuButton labelled(*menu, true, spoken), bare(*menu, false, spoken);
    using Face = TrackerMenuButton::Face;
    EXPECT_EQ(labelled.face(), (Face{"square.stack.3d.up", "Add to Tracker", "Add to Tracker",
                                     "Add to Tracker", "Not in a tracker"}));
    // Only the visible text differs from the labelled button; with it empty, the wording left to
    // assistive tools still names the action.
    EXPECT_EQ(bare.face(),
              (Face{"square.stack.3d.up", "", "Add to Tracker", "Add to Tracker", "Not in a tracker"}));
    EXPECT_EQ(labelled.opacity(), 1.0);
    EXPECT_TRUE(labelled.showsMenuIndicator());
    EXPECT_FALSE(bare.showsMenuIndicator());
    EXPECT_EQ(menuTitles(labelled.commands()).filter("checkmark").size(), 0);

    // The buttons are not rebuilt after this, so the new faces prove that they follow the model.
    run(menu->add(item));
    EXPECT_EQ(labelled.face(),
              (Face{"square.stack.3d.up.fill", "Engineer", "Move to Tracker", "Engineer", "In Engineer"}));
    EXPECT_EQ(bare.face().accessibleName, "Move to Tracker");
    EXPECT_EQ(labelled.text(), "Engineer");
    EXPECT_EQ(labelled.accessibleDescription(), "In Engineer");
    const MenuCommands commands = labelled.commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].title, "Applications");
    EXPECT_EQ(commands[0].children[0].title, "Engineer");
    EXPECT_EQ(commands[0].children[0].symbol, "checkmark");

    // Choosing the current item files it again.
    commands[0].children[0].run();
    // The command only starts the filing, so the count is read after the queue has drained.
    // Showing the email adds nothing to it: one change from the add above and one from this choice
    // make 2, even though the email stays in the same item.
    settle();
    EXPECT_EQ(changes, 2);
}

TEST_F(MenuButtonTest, MenuListsTrackersAndExplainsWhatCannotBeDone) {
    // Three kinds of tracker are needed: Applications with an item, Deals with a stage but no
    // items, and Empty with neither.
    const QUuid deals = applications.addTracker("Deals");
    applications.addStage("Lead", deals);
    applications.addTracker("Empty");
    file("a@x", "Acme", "Engineer", ago(1h));
    showEmail("b@x");
    TrackerMenuButton button(*menu, true, spoken);
    // Items come first, then a separator, then the new-item command; a tracker with no items has
    // no separator. That gives 4 + 2 + 2 = 8 titles, with trackers in the order they were added
    // after the built-in one.
    EXPECT_EQ(
        menuTitles(button.commands()),
        (QStringList{"Applications", QString::fromUtf8("Applications ▸ Engineer"),
                     QString::fromUtf8("Applications ▸ —"), QString::fromUtf8("Applications ▸ New Item…"),
                     "Deals", QString::fromUtf8("Deals ▸ New Item…"), "Empty",
                     QString::fromUtf8("Empty ▸ New Item…")}));
    EXPECT_FALSE(button.commands()[2].enabled) << "a tracker without stages";
    EXPECT_TRUE(button.commands()[1].enabled);

    // A fingerprint identity carries no Message-ID. The same button is kept, so its menu must
    // change with the email shown.
    run(menu->show(ResolvedIdentity{MessageIdentity::fingerprint("acct", "d"), std::nullopt}, {},
                   std::nullopt));
    const MenuCommands unfileable = button.commands();
    // The sentence replaces the whole tracker list, and being disabled it can be read but not
    // chosen.
    ASSERT_EQ(unfileable.size(), 1u);
    EXPECT_EQ(unfileable[0].title, "Only emails with a Message-ID can go in a tracker.");
    EXPECT_FALSE(unfileable[0].enabled);
    EXPECT_EQ(button.opacity(), 0.5);
    EXPECT_TRUE(button.isEnabled()) << "it still opens to say why";
}

TEST_F(MenuButtonTest, AFailedFilingFromTheMenuIsReported) {
    const QUuid item = file("a@x", "Acme", "Engineer", ago(1h));
    showEmail("b@x");
    TrackerMenuButton button(*menu, true, spoken);
    QSignalSpy failed(&button, &TrackerMenuButton::addFailed);
    // Armed after the email is shown, because an earlier arming would be spent on the calls made
    // by showing it.
    applications.failNext(OrganizerError(OrganizerError::Case::database));
    ASSERT_TRUE(runMenuCommand(button.commands(), "Engineer"));
    settle();
    EXPECT_EQ(failed.count(), 1);
    // A failed filing must not count as a change.
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(applications.application(MessageIdentity::rfc("acct", "b@x"))) << "nothing kept";
    (void)item;
}

TEST_F(MenuButtonTest, SheetWarnsOfADuplicateThenFilesIntoIt) {
    // The double space is deliberate: the duplicate check has to ignore both spacing and letter
    // case to match "software engineer", and the warning shows the name with a single space.
    const QUuid item = file("a@x", "Acme", "Software  Engineer", ago(1h));
    showEmail("b@x");
    NewTrackerItemSheet sheet(*menu, target(), spoken);
    EXPECT_EQ(sheet.companyField()->text(), "Acme");
    EXPECT_TRUE(sheet.nameField()->text().isEmpty());
    // The built-in tracker calls this field "Role"; a tracker the user added calls it "Name".
    EXPECT_EQ(sheet.nameField()->accessibleName(), "Role");
    EXPECT_FALSE(sheet.addButton()->isEnabled());
    // A name made only of spaces counts as empty, so Add stays off.
    sheet.nameField()->setText("  ");
    EXPECT_FALSE(sheet.addButton()->isEnabled());
    sheet.nameField()->setText("software engineer");
    EXPECT_TRUE(sheet.addButton()->isEnabled());

    // The spy is in place before the first press, so the zero below shows that a found duplicate
    // does not close the sheet.
    QSignalSpy finished(&sheet, &NewTrackerItemSheet::finished);
    // The first press only looks for a duplicate and stops when it finds one; a second press with
    // the same text confirms.
    run(sheet.add());
    ASSERT_TRUE(sheet.found());
    EXPECT_EQ(
        sheet.duplicateLine()->text(),
        QString::fromUtf8("“Software Engineer” at Acme is already in Applications. Add the email to it?"));
    EXPECT_EQ(sheet.addButton()->text(), "Add to It");
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(stored(item)->emailCount, 1) << "nothing filed yet";

    // Editing the name drops the match. Otherwise the next press would file into an item the text
    // no longer names.
    sheet.nameField()->setText("software engineerx");
    EXPECT_FALSE(sheet.found());
    EXPECT_TRUE(sheet.duplicateLine()->isHidden());
    EXPECT_EQ(sheet.addButton()->text(), "Add");
    sheet.nameField()->setText("software engineer");
    // After the edit the check starts over, so it takes two presses again: the first finds the
    // item, the second files, taking its emails from 1 to 2.
    run(sheet.add());
    run(sheet.add());
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(stored(item)->emailCount, 2);
}

TEST_F(MenuButtonTest, SheetFilesTheEmailShownWhenAddWasPressed) {
    showEmail("b@x");
    NewTrackerItemSheet sheet(*menu, target(), spoken);
    sheet.nameField()->setText("Engineer");
    // The add is started but not run to its end, which leaves room for the shown email to change
    // in between.
    auto adding = sheet.add();
    run(menu->show(rfc("c@x"), {}, std::nullopt));  // the mail client moved on meanwhile
    settle();
    const auto filed = applications.application(MessageIdentity::rfc("acct", "b@x"));
    ASSERT_TRUE(filed);
    EXPECT_EQ(filed->role, "Engineer");
    // The company also belongs to the email shown at the press; c@x was shown with none.
    EXPECT_EQ(filed->companyKey, "acme.com");
    EXPECT_FALSE(applications.application(MessageIdentity::rfc("acct", "c@x")));
}

TEST_F(MenuButtonTest, SheetKeepsItsFailureLine) {
    const QUuid deals = applications.addTracker("Deals");
    applications.addStage("Lead", deals);
    showEmail("b@x", std::nullopt);
    // Presented as the note window presents it, so the failure line's room is the window's.
    QWidget owner;
    owner.resize(900, 700);
    owner.show();
    // Target 1 is Deals, a tracker of the user's own, hence the "Name" field checked below.
    auto* sheet = new NewTrackerItemSheet(*menu, target(1), spoken);
    QPointer<QDialog> dialog = PresentedSheet::present(&owner, sheet);
    EXPECT_EQ(sheet->nameField()->accessibleName(), "Name");
    EXPECT_TRUE(sheet->companyField()->text().isEmpty());
    sheet->nameField()->setText("Deal");
    sheet->companyField()->setText("Acme");
    auto adding = sheet->add();
    runCalls(1);  // the duplicate check finds none
    // A new item takes two store steps, the duplicate check and then the filing. Arming the
    // failure before the check had run would fail the check instead of the filing.
    applications.failNext(OrganizerError(OrganizerError::Case::database));
    settle();
    EXPECT_TRUE(sheet->hasFailed());
    EXPECT_FALSE(sheet->failureLine()->isHidden());
    EXPECT_EQ(sheet->failureLine()->text(), "Vantel couldn't add this email. Try again.");
    // What was typed survives the failure, so the user can press Add again.
    EXPECT_EQ(sheet->nameField()->text(), "Deal");
    sheet->nameField()->setText("Deal 2");
    EXPECT_FALSE(sheet->failureLine()->isHidden()) << "it stays until the sheet closes";
    // An empty report means no layout problem; it is taken while the failure line is visible, when
    // the sheet needs the most room.
    EXPECT_EQ(SheetBounds::report(*dialog), "");
    dialog->close();
    // Lets the closing finish while the owner window still exists.
    settle();
}

class AddViewTest : public MenuButtonTest {
protected:
    // Each panel gets its own model and queue, and the caller pointer moves to the newest one.
    // Build a panel just before driving it, since an older panel's calls sit in a different queue.
    std::unique_ptr<TrackerAddView> view(QuickCaptureModel::Target target,
                                         std::optional<MessageSummary> summary = std::nullopt) {
        auto owned = std::make_unique<QueuedStoreCaller>(applications, nullptr);
        caller = owned.get();
        auto model = std::make_unique<TrackerMenuModel>(std::move(owned), clock);
        model->didChange = [this] { ++changes; };
        // The target and summary are captured by value, because the panel may ask for them after
        // this function has returned.
        auto made = std::make_unique<TrackerAddView>(
            std::move(model), [target, summary] { return std::make_pair(target, summary); },
            [this] { ++closed; }, spoken);
        // The panel is handed back fully loaded, with its trackers, items and any unavailable
        // sentence in place.
        run(made->load());
        return made;
    }
    // Without a subject the panel's heading falls back to "The selected email".
    static QuickCaptureModel::Target ready(const QString& id,
                                           std::optional<QString> subject = QString("Hello")) {
        return QuickCaptureModel::Ready{rfc(id), subject};
    }
    static MessageSummary from(const QString& address) {
        MessageSummary summary;
        summary.senderAddress = address;
        return summary;
    }
    int closed = 0;
};

TEST_F(AddViewTest, UnavailableSentencesReplaceTheForm) {
    const QStringList sentences{"Select one email in Mail Stand-in first.",
                                "Select one email in Mail Stand-in, not several."};
    for (const QString& sentence : sentences) {
        auto shown = view(QuickCaptureModel::Unavailable{sentence});
        EXPECT_EQ(shown->unavailable(), sentence);
        EXPECT_EQ(shown->unavailableLabel()->text(), sentence);
        EXPECT_FALSE(shown->addButton()->isEnabled());
    }
    // Here an email is selected, yet the form is still replaced, because its identity has no
    // Message-ID.
    auto fingerprint = view(QuickCaptureModel::Ready{
        ResolvedIdentity{MessageIdentity::fingerprint("acct", "d"), std::nullopt}, std::nullopt});
    EXPECT_EQ(fingerprint->unavailable(), QString("Only emails with a Message-ID can go in a tracker."));
}

TEST_F(AddViewTest, ChoosesTheUsersFirstTrackerWithStagesAndHintsAtAStagelessOne) {
    auto builtIn = view(ready("b@x", std::nullopt));
    EXPECT_EQ(builtIn->tracker(), TrackerInfo::internshipsID());
    EXPECT_EQ(builtIn->nameLabel()->text(), "Role");
    EXPECT_EQ(builtIn->header()->text(), "The selected email");

    // A user's own tracker normally wins over the built-in one, but not while it has no stages.
    const QUuid empty = applications.addTracker("Empty");
    auto stageless = view(ready("b@x"));
    EXPECT_EQ(stageless->tracker(), TrackerInfo::internshipsID())
        << "the first one, when no own tracker has stages";
    // Choosing the stageless tracker by hand is still allowed; the panel then explains what to do
    // and refuses to add.
    stageless->chooseTracker(empty);
    EXPECT_FALSE(stageless->hintLabel()->isHidden());
    EXPECT_EQ(
        stageless->hintLabel()->text(),
        QString::fromUtf8("Add a stage to Empty first: right-click it in Home and choose Edit Stages…."));
    EXPECT_FALSE(stageless->canAdd());

    const QUuid deals = applications.addTracker("Deals");
    applications.addStage("Lead", deals);
    // A fresh panel picks Deals, passing over Empty, which was added earlier but still has no
    // stage.
    auto own = view(ready("b@x"), from("jo@acme.com"));
    EXPECT_EQ(own->tracker(), deals);
    EXPECT_EQ(own->nameLabel()->text(), "Name");
    EXPECT_EQ(own->header()->text(), QString::fromUtf8("“Hello”"));
    EXPECT_FALSE(own->companyField()->text().isEmpty()) << "from the sender";
    EXPECT_TRUE(own->nameField()->text().isEmpty());
}

// The tray's panel has its fields on one edge and the shared button row, with the new
// item's fields shown and with them hidden (an existing item chosen).
TEST_F(AddViewTest, FieldsOnOneEdgeAndTheSharedButtonRow) {
    file("a@x", "Acme", "Engineer", ago(1h));
    auto shown = view(ready("b@x"), from("jo@acme.com"));
    shown->show();
    EXPECT_EQ(SheetBounds::report(*shown), "") << "a new item";
    // Entry 0 is the new item and entry 1 the company's open item; choosing the latter hides the
    // new item's fields and so changes the layout.
    shown->itemPicker()->setCurrentIndex(1);
    EXPECT_EQ(SheetBounds::report(*shown), "") << "the company's open item";
}

TEST_F(AddViewTest, DuplicateThenAddToItAndTheCurrentItemLine) {
    const QUuid item = file("a@x", "Acme", "Engineer", ago(1h));
    // This email is the one already filed, so the panel must say that adding moves it.
    auto shown = view(ready("a@x"));
    EXPECT_FALSE(shown->currentLine()->isHidden());
    EXPECT_EQ(shown->currentLine()->text(),
              QString::fromUtf8("This email is in “Engineer” now; adding moves it."));

    auto other = view(ready("b@x"), from("jo@acme.com"));
    other->nameField()->setText("engineer");
    EXPECT_EQ(other->companyField()->text(), "Acme");
    // The panel's add() hands back nothing to wait for, so the queue is drained separately.
    other->add();
    settle();
    ASSERT_TRUE(other->found()) << "the detected company's key";
    EXPECT_EQ(other->addButton()->text(), "Add to It");
    EXPECT_EQ(closed, 0);
    other->add();
    settle();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(stored(item)->emailCount, 2);
    // Only the second press files anything, so two presses make one change.
    EXPECT_EQ(changes, 1);
}

TEST_F(AddViewTest, AFailedAddKeepsThePanelOpenWithItsProblem) {
    file("a@x", "Acme", "Engineer", ago(1h));
    auto shown = view(ready("b@x"), from("jo@acme.com"));
    ASSERT_EQ(shown->itemPicker()->count(), 2) << "New item, then the company's open item";
    shown->itemPicker()->setCurrentIndex(1);
    EXPECT_TRUE(shown->canAdd());
    // The panel itself is never shown, so isVisible() would be false for every field;
    // isVisibleTo() tells whether the field was hidden on its own account.
    EXPECT_FALSE(shown->nameField()->isVisibleTo(shown.get()));
    // With an existing item chosen, the failure is armed at once, without first letting a call
    // through as for a new item.
    applications.failNext(OrganizerError(OrganizerError::Case::database));
    shown->add();
    settle();
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(shown->problem(), TrackerAddView::problemText());
    EXPECT_FALSE(shown->problemLine()->isHidden());
    // Going back to a new item brings its fields back but does not clear the problem.
    shown->itemPicker()->setCurrentIndex(0);
    EXPECT_TRUE(shown->nameField()->isVisibleTo(shown.get()));
    EXPECT_TRUE(shown->problem()) << "it stays";
}

}  // namespace
}  // namespace vantel::test

namespace vantel::test {
namespace {

// Offscreen pictures of the button's menu, the sheet and the panel, to look at.
TEST_F(AddViewTest, Snapshots) {
    ViewSnapshot::pinFont();
    const QUuid deals = applications.addTracker("Deals");
    applications.addStage("Lead", deals);
    applications.addTracker("Empty");
    file("a@x", "Acme", "Engineer", ago(1h));
    showEmail("a@x");
    TrackerMenuButton button(*menu, true, spoken);
    ViewSnapshot::save(button, "tracker-button-filed");
    // QMenu sends this signal itself only when it opens; the menu is pictured without opening, so
    // it is sent by hand.
    Q_EMIT button.popupMenu()->aboutToShow();
    ViewSnapshot::save(*button.popupMenu(), "tracker-button-menu");

    NewTrackerItemSheet sheet(*menu, target(), spoken);
    sheet.nameField()->setText("engineer");
    run(sheet.add());
    ASSERT_TRUE(sheet.found());
    ViewSnapshot::save(sheet, "tracker-new-item-duplicate");

    auto form = view(ready("a@x"), from("jo@acme.com"));
    ViewSnapshot::save(*form, "tracker-panel-form");
    // The last tracker is Empty, which has no stages, so the picture shows the hint.
    form->chooseTracker(applications.trackers().back().id);
    ViewSnapshot::save(*form, "tracker-panel-stage-hint");
    form->chooseTracker(deals);
    auto failing = view(ready("b@x"));
    // Takes the last entry; the lower bound of 0 keeps the index from becoming -1 if the picker is
    // empty.
    failing->itemPicker()->setCurrentIndex(std::max(0, failing->itemPicker()->count() - 1));
    failing->nameField()->setText("Deal");
    failing->companyField()->setText("Initech");
    // Lets the duplicate check pass first, so that the armed failure falls on the filing.
    auto adding = [&] {
        failing->add();
        runCalls(1);  // no duplicate
        applications.failNext(OrganizerError(OrganizerError::Case::database));
        settle();
    };
    adding();
    ASSERT_TRUE(failing->problem());
    ViewSnapshot::save(*failing, "tracker-panel-problem");
    auto unavailable = view(QuickCaptureModel::Unavailable{"Select one email in Mail Stand-in first."});
    ViewSnapshot::save(*unavailable, "tracker-panel-unavailable");
}

}  // namespace
}  // namespace vantel::test

namespace vantel::test {
namespace {

TEST_F(MenuButtonTest, ReturnInTheSheetAddsOnce) {
    showEmail("b@x");
    TrackerMenuButton button(*menu, true, spoken);
    NewTrackerItemSheet* sheet = button.startNaming(target());
    ASSERT_TRUE(sheet);
    sheet->nameField()->setText("Engineer");
    // Return could reach both the field and the sheet's default button, so the checks below make
    // sure that one key press gives one add.
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    settle();
    EXPECT_EQ(changes, 1);
    // The sheet has closed by now, so the pointer taken above must not be used from here on.
    EXPECT_FALSE(button.namingSheet()) << "closed";
    EXPECT_EQ(applications.applications(std::nullopt, false).size(), 1u);
}

}  // namespace
}  // namespace vantel::test
