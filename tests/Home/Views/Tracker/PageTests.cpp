// The tracker item page, its approval section and the field sheet over the tracker
// model and its store.
#include "PageFixture.h"

#include "Home/Views/Tracker/ApplicationDetailView.h"
#include "Home/Views/Tracker/ApprovalSection.h"
#include "Home/Views/Tracker/EditFieldsSheet.h"
#include "Home/Views/Tracker/EmailRow.h"
#include "Home/Views/Tracker/FieldsSection.h"
#include "Home/Views/Tracker/StageMenu.h"
#include "Home/Views/Tracker/TrackerItemWords.h"
#include "ViewSnapshot/SheetBounds.h"

#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/VantelPageHeader.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace vantel::test {
namespace {

using namespace std::chrono_literals;

// Each test sets up data through the model or the stores, acts through a view, calls settle() so
// that started work finishes, and then reads the model, the stores or the widgets. Dialog replies
// are put into prompting.answers and alerting.answer before the action, and the asked lists record
// which questions came up. DetailTest makes its page on first use, and ApprovalTest adds a shared
// tracker with approvers to it. FieldSheetTest builds the sheet directly, without a page around
// it.
class DetailTest : public PageTest {
protected:
    // The page is built on the first call, from whatever the model holds by then, and later calls
    // return the same one. It is shown because Qt reports isVisible() as false for any child of a
    // window that is not.
    ApplicationDetailView& page() {
        if (!page_) {
            page_ = std::make_unique<ApplicationDetailView>(*model, announcer, prompting, alerting);
            page_->resize(800, 700);
            page_->show();
        }
        return *page_;
    }
    // A custom tracker holding one item, selected.
    QUuid openCustomItem() {
        run(model->addTracker("Gigs"));
        run(model->addStage("Lead"));
        EXPECT_TRUE(run(model->addItem("Acme", "Mural")));
        // Index 0 is the new item because the tracker just added holds nothing else.
        const QUuid id = model->unfiltered().at(0).id;
        run(model->select(id));
        return id;
    }
    // Being a member of the derived class, the page is destroyed before the model, prompting and
    // alerting it was built with.
    std::unique_ptr<ApplicationDetailView> page_;
};

// The page exists before anything is selected, so the later checks also prove that a live page
// follows each selection, including the return to none.
TEST_F(DetailTest, NothingSelectedShowsNothing) {
    EXPECT_TRUE(page().isEmpty());
    openItem("Acme", "Engineer");
    EXPECT_FALSE(page().isEmpty());
    EXPECT_EQ(page().header()->title(), "Engineer");
    run(model->select(std::nullopt));
    EXPECT_TRUE(page().isEmpty());
}

// Both cases run on one page while the tracker changes under it, so the words have to follow the
// current tracker instead of staying as they were when the page was built.
TEST_F(DetailTest, PromptWordsFollowTheTrackerKind) {
    struct Case {
        bool internships;
        QString rename, field, split, splitMessage, stageMessage;
    };
    const std::vector<Case> cases{
        {true, "Rename role", "Role", "New application",
         "The email moves to a new application at the same company.",
         "This application moves to the new stage."},
        {false, "Rename name", "Name", "New item", "The email moves to a new item at the same company.",
         "This item moves to the new stage."},
    };
    for (const Case& c : cases) {
        if (c.internships)
            openItem("Acme", "Engineer");
        else
            openCustomItem();
        // Both passes share one prompting object. Without the clear, the second pass would read
        // the first pass's questions at indexes 0 to 2.
        prompting.asked.clear();
        // The call order fixes the indexes below: rename is 0, split is 1 and the new stage is 2.
        page().rename();
        // A random id is enough here, since only the words of the prompt are read.
        page().split(QUuid::createUuid());
        page().addStage();
        ASSERT_EQ(prompting.asked.size(), 3u);
        EXPECT_EQ(prompting.asked[0].title, c.rename);
        EXPECT_EQ(prompting.asked[0].fieldLabel, c.field);
        EXPECT_EQ(prompting.asked[0].text, shown().role);
        EXPECT_EQ(page().renameButton()->accessibleName(), c.rename);
        EXPECT_EQ(prompting.asked[1].title, c.split);
        EXPECT_EQ(prompting.asked[1].message, c.splitMessage);
        EXPECT_EQ(prompting.asked[1].text, "");
        EXPECT_EQ(prompting.asked[2].message, c.stageMessage);
    }
}

// Renames the selected item three times: onto a taken name and cancelled, to a free name, and onto
// the taken name again with the merge accepted.
TEST_F(DetailTest, RenameOntoAnotherRoleAsksBeforeMerging) {
    const QUuid engineer = openItem("Acme", "Engineer");
    // openItem selects what it files, so Analyst, the second item, is the one being renamed.
    const QUuid analyst = openItem("Acme", "Analyst");
    page();
    // The spaces and the small letter still match “Engineer”, so the comparison ignores both. The
    // question then shows the stored spelling, not the typed one.
    prompting.answers = {QString("  engineer ")};
    alerting.answer = false;
    page().rename();
    settle();
    ASSERT_EQ(alerting.asked.size(), 1u);
    EXPECT_EQ(alerting.asked[0].title, "Merge “Acme · Analyst” into “Acme · Engineer”?");
    EXPECT_TRUE(stored(analyst));  // cancelled: nothing renamed, nothing merged
    EXPECT_EQ(stored(analyst)->role, "Analyst");

    prompting.answers = {QString("Senior Analyst")};  // no merge: no question
    page().rename();
    settle();
    // The list of questions is not cleared, so a count that stays at 1 means this rename asked
    // nothing.
    EXPECT_EQ(alerting.asked.size(), 1u);
    EXPECT_EQ(stored(analyst)->role, "Senior Analyst");

    prompting.answers = {QString("Engineer")};
    alerting.answer = true;
    page().rename();
    settle();
    // The renamed item goes away and the item that already had the name keeps its id.
    EXPECT_FALSE(stored(analyst));
    EXPECT_TRUE(stored(engineer));
}

// Walks one item through no due date, a date, a cleared date, archived and unarchived, reading the
// header buttons after each change.
TEST_F(DetailTest, HeaderButtonsFollowTheItem) {
    const QUuid id = openItem("Acme", "Engineer");
    EXPECT_EQ(page().dueButton()->text(), "Set Due Date…");
    // isHidden() tells whether this widget itself was hidden, whatever the state of its parents.
    EXPECT_TRUE(page().calendarButton()->isHidden());
    EXPECT_TRUE(page().asksRow()->isHidden());
    EXPECT_EQ(page().archiveButton()->text(), "Archive");

    page().openDuePopover();
    EXPECT_TRUE(page().duePopover()->isVisible());
    EXPECT_TRUE(page().dueClearButton()->isHidden());
    EXPECT_EQ(page().dueCalendar()->firstDayOfWeek(), model->locale.firstDayOfWeek());
    // The day is counted from the calendar's own starting selection, so the test does not depend
    // on the date it runs on.
    const QDate day = page().dueCalendar()->selectedDate().addDays(10);
    // Setting a date also closes the popover, which is why it is opened again further down.
    page().setDue(day);
    settle();
    EXPECT_FALSE(page().duePopover()->isVisible());
    ASSERT_TRUE(shown().deadline);
    EXPECT_EQ(page().dueButton()->text(), "Change…");
    EXPECT_FALSE(page().calendarButton()->isHidden());
    std::vector<ApplicationSummary> offered;
    QString offeredTracker;
    // The callback stores its arguments in locals captured by reference, so it must not run after
    // this test body ends, although the page lives longer.
    page().offerCalendar = [&](const std::vector<ApplicationSummary>& items, const QString& tracker,
                               const std::vector<ItemFieldDate>&) {
        offered = items;
        offeredTracker = tracker;
    };
    page().calendarButton()->click();
    ASSERT_EQ(offered.size(), 1u);  // the one item shown
    EXPECT_EQ(offered[0].id, id);
    ASSERT_TRUE(model->tracker());
    EXPECT_EQ(offeredTracker, model->tracker()->name);
    page().openDuePopover();
    // A reopened popover starts from the stored deadline, and Clear appears now that there is
    // something to clear.
    EXPECT_EQ(page().dueCalendar()->selectedDate(), day);
    EXPECT_FALSE(page().dueClearButton()->isHidden());
    page().setDue(std::nullopt);
    settle();
    EXPECT_FALSE(shown().deadline);

    // Archived items are shown first so that the item can stay selected once archived. The
    // button's second state is read from that selection.
    model->setShowArchived(true);
    page().toggleArchive();
    settle();
    ASSERT_TRUE(model->selectedApplication());
    EXPECT_EQ(page().archiveButton()->text(), "Unarchive");
    EXPECT_EQ(page().archiveButton()->toolTip(), "Put it back in the list");
    page().toggleArchive();
    settle();
    EXPECT_EQ(page().archiveButton()->text(), "Archive");
    EXPECT_TRUE(stored(id));
}

// A refused name leaves the stage alone, and its text is offered again in the next prompt so that
// the user can correct it.
TEST_F(DetailTest, NewStageMovesTheItemUnlessTheNameIsRefused) {
    openItem("Acme", "Engineer");
    const StageRef before = shown().stage;
    prompting.answers = {QString("   ")};
    page().addStage();
    settle();
    EXPECT_EQ(shown().stage, before);
    prompting.answers = {QString("Take-home")};
    page().addStage();
    settle();
    EXPECT_EQ(prompting.asked.back().text, "   ");  // the name typed last time
    EXPECT_EQ(model->stageName(DisplayStage::of(shown().stage)), "Take-home");
}

// Covers what the menu and the row actions offer for an email, then runs a move and a split from
// the menu.
TEST_F(DetailTest, EmailMenuMovesAndSplits) {
    const QUuid engineer = openItem("Acme", "Engineer");
    openItem("Beta", "Analyst");
    const QUuid designer = openItem("Acme", "Designer");
    // Designer now has three emails. One is moved and one is split off below, which leaves one, so
    // the item still exists for the page to stay on.
    file("second@x", "Acme", "Designer", clock.now());
    file("third@x", "Acme", "Designer", clock.now());
    run(model->refresh());
    run(model->select(designer));
    const ApplicationEmail email = model->emails().at(0);

    const MenuCommands menu = emailMenu(*model, email, shown(), {});
    // Items at the same company come first, by role alone. After the separator, other companies'
    // items carry the company name too. Designer, which already holds the email, is not offered.
    EXPECT_EQ(menuTitles(menu), (QStringList{"Open in Mail Stand-in", "Move to", "Move to ▸ Engineer",
                                             "Move to ▸ —", "Move to ▸ Beta · Analyst",
                                             "New Application from This Email…", "Not a Job Application"}));
    QStringList actions;
    for (const auto& action : emailActions(*model, email, shown(), {})) actions << action.name;
    // The row actions are a shorter set: the move to Beta and the command that opens the email are
    // left out.
    EXPECT_EQ(actions,
              (QStringList{"Move to Engineer", "New Application from This Email", "Not a Job Application"}));

    ASSERT_TRUE(runMenuCommand(menu, "Engineer"));
    settle();
    // Engineer's own email plus the moved one makes 2.
    EXPECT_EQ(stored(engineer)->emailCount, 2);

    page();
    // The list is read again because the email taken from it earlier now belongs to Engineer.
    const ApplicationEmail other = model->emails().at(0);
    prompting.answers = {QString("Lead Designer")};
    // The menu does not split by itself. It calls the function it was given, which here runs the
    // page's split and so takes the queued name.
    ASSERT_TRUE(runMenuCommand(emailMenu(*model, other, shown(), [this](QUuid id) { page().split(id); }),
                               "New Application from This Email…"));
    settle();
    EXPECT_EQ(model->selected(), designer);  // the page stays on the item
    bool split = false;
    for (const auto& item : model->unfiltered()) split = split || item.role == "Lead Designer";
    EXPECT_TRUE(split);
}

TEST_F(DetailTest, EmailMenuWithoutOtherItemsOrOutsideTheJobTracker) {
    openCustomItem();
    ApplicationEmail email;
    email.id = QUuid::createUuid();
    // “Move to” stays in the menu even with no item to move to, while “Not a Job Application” is
    // left out for a custom tracker.
    EXPECT_EQ(menuTitles(emailMenu(*model, email, shown(), {})),
              (QStringList{"Open in Mail Stand-in", "Move to", "New Item from This Email…"}));
    EXPECT_EQ(EmailRow::subject(email), "(no subject)");
    EXPECT_EQ(EmailRow::chip(*model, email), std::nullopt);
}

TEST_F(DetailTest, TimelineRowsOpenTheirEmailOnOneClick) {
    openItem("Acme", "Engineer");
    // The deadline gives the timeline a row that is not an email, so the search below has to pick
    // the right one.
    run(model->setDeadline(model->selected().value(), clock.now() + 48h));
    page();
    const auto& rows = page().timeline()->rows()->rows();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows, model->timeline());
    int emailRow = -1;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].email) emailRow = static_cast<int>(i);
    ASSERT_GE(emailRow, 0);
    // visualRect() gives viewport coordinates, so the click goes to the viewport and not to the
    // view itself.
    const QRect at = page().timeline()->visualRect(page().timeline()->model()->index(emailRow, 0));
    QTest::mouseClick(page().timeline()->viewport(), Qt::LeftButton, {}, at.center());
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(DetailTest, FieldNamesAreShownWhole) {
    openItem("Acme", "Engineer");
    run(model->addField("Contact person", ItemFieldKind::person));
    run(model->addField("Pay", ItemFieldKind::amount));
    run(model->addField(QString("A very long field name that cannot fit in one line beside its box"),
                        ItemFieldKind::text));
    page();
    settle();
    ASSERT_NE(page().fields(), nullptr);
    int names = 0;
    for (KitLabel* label : page().fields()->findChildren<KitLabel*>()) {
        if (label->toolTip() != label->text()) continue;  // the name labels carry their name as a tip
        ++names;
        // A name counts as whole if its label may wrap, or if the text's width in the label's font
        // fits the label's width.
        const bool whole =
            label->wordWrap() || label->fontMetrics().horizontalAdvance(label->text()) <= label->width();
        EXPECT_TRUE(whole) << label->text().toStdString() << " in " << label->width();
    }
    // Without this count the loop would also pass if the tooltip filter matched no label at all.
    EXPECT_EQ(names, 3);
}

TEST_F(DetailTest, FieldDraftsSurviveAnItemSwitchOnThePage) {
    const QUuid first = openItem("Acme", "Engineer");
    const QUuid second = openItem("Beta", "Analyst");
    // The field belongs to the tracker, so both items have a box for it, each with its own value.
    const QUuid contact = run(model->addField("Contact", ItemFieldKind::person));
    run(model->select(first));
    page();
    ASSERT_NE(page().fields(), nullptr);
    page().fields()->box(contact)->setText("ann@acme.com");
    // QLineEdit emits textEdited only for user edits, not for setText(), so the signal is sent by
    // hand to make the text count as typed.
    Q_EMIT page().fields()->box(contact)->textEdited("ann@acme.com");
    // Leaving the item tries to save the draft. A person field refuses an email address, and
    // because the box now shows the other item, the failure is reported through the model.
    run(model->select(second));
    settle();
    EXPECT_TRUE(model->actionFailed());
    EXPECT_EQ(page().fields()->box(contact)->text(), "");
    run(model->select(first));
    // The refused text comes back together with its hint, so nothing the user typed is lost by the
    // switch.
    EXPECT_EQ(page().fields()->box(contact)->text(), "ann@acme.com");
    EXPECT_TRUE(page().fields()->hint(contact)->isVisible());
}

TEST_F(DetailTest, TheFieldSheetClosesThroughDoneWhateverClosesIt) {
    // Done, Escape and the window's close button all run Done, which saves the renames.
    for (const char* how : {"Done", "Escape", "close"}) {
        SCOPED_TRACE(how);
        openItem("Acme", "Engineer");
        runMenuCommand(page().stageMenu()->commands(), "Edit Fields…");
        // The QPointer turns null if the dialog is deleted, so the lines below can tell a missing
        // dialog from a live one.
        QPointer<QDialog> dialog = page().fieldsDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        auto* sheet = dialog->findChild<EditFieldsSheet*>();
        ASSERT_NE(sheet, nullptr);
        if (QString(how) == "Done")
            sheet->done();
        else if (QString(how) == "Escape")
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            dialog->close();
        settle();
        // Passes whether the dialog has been deleted or is merely hidden.
        EXPECT_FALSE(page().fieldsDialog() && page().fieldsDialog()->isVisible());
    }
}

TEST_F(DetailTest, TheFullFieldSheetWithItsProblemKeepsItsButtonsInside) {
    openItem("Acme", "Engineer");
    // Seven fields are one short of the limit of eight, so the add row is still there and the
    // sheet is near its tallest.
    for (int i = 0; i < 7; ++i)
        run(model->addField(QString("A longer field name %1").arg(i), ItemFieldKind::text));
    runMenuCommand(page().stageMenu()->commands(), "Edit Fields…");
    QPointer<QDialog> dialog = page().fieldsDialog();
    ASSERT_NE(dialog, nullptr);
    auto* sheet = dialog->findChild<EditFieldsSheet*>();
    ASSERT_NE(sheet, nullptr);
    settle();
    EXPECT_EQ(SheetBounds::report(*dialog), "") << "seven fields and the add row";
    // 81 characters is one over the limit of 80, which brings up the problem text and makes the
    // sheet taller.
    sheet->newNameBox()->setText(QString(81, u'x'));
    sheet->add();
    settle();
    ASSERT_TRUE(sheet->problem());
    EXPECT_EQ(SheetBounds::report(*dialog), "") << "with its problem";
    sheet->newNameBox()->setText("Last");
    sheet->add();
    settle();
    EXPECT_EQ(SheetBounds::report(*dialog), "") << "eight fields";
    for (int i = 0; i < 16; ++i) {
        sheet->newNameBox()->setText(QString("Another field with a long name %1").arg(i));
        sheet->add();
        settle();
    }
    EXPECT_EQ(SheetBounds::report(*dialog), "") << "twenty-four fields";
    sheet->done();
    settle();
}

class ApprovalTest : public DetailTest {
protected:
    // Lead and Review are entered in the application store and in the approval store, since each
    // keeps its own stages. The ids match because both use the customID that addStage returned.
    ApprovalTest() {
        deals = applications.addTracker("Deals");
        lead = applications.addStage("Lead", deals);
        approvals.addStage(*lead.customID());
        review = applications.addStage("Review", deals);
        applications.share(deals, QStringLiteral("team"));
        approvals.addStage(*review.customID());
        // The function returns the fixture's context as it is at each call, so a test can change
        // context.me and have the next refresh act as another member.
        model->approvalContext = [this](const QString&) { return context; };
        model->setTrackerID(deals);
        // The expected texts write the day before the month, as in “12 Mar”, so the locale is
        // fixed here.
        model->locale = QLocale(QLocale::English, QLocale::UnitedKingdom);
        run(model->refresh());
    }
    // The first value is the current user's id. Approvers and deciders are given by id and shown
    // by the email listed here.
    ApprovalContext context{"me",
                            {{"me", "me@example.com", "owner"},
                             {"ann", "ann@example.com", "member"},
                             {"bob", "bob@example.com", "member"}}};
    QUuid deals;
    // Both hold a built-in stage only until the constructor body assigns the custom ones. lead
    // copies review, so review has to be declared first.
    StageRef review = StageRef::builtin(ApplicationStage::saved), lead = review;
};

// Noon UTC falls on 12 March in every zone from UTC-12 to just short of UTC+12, so the expected
// day does not hang on the machine's time zone.
TEST_F(ApprovalTest, TheEightStates) {
    const Clock::WallTime march12(std::chrono::seconds(1'773'316'800));  // 2026-03-12 12:00 UTC
    ApprovalState waiting;
    waiting.pendingStage = review;
    ApprovalState approved;
    approved.decision = ApprovalDecision::approved;
    approved.decidedBy = "ann";
    approved.decidedAt = march12;
    ApprovalState sentBack = approved;
    sentBack.decision = ApprovalDecision::sentBack;
    sentBack.note = "Needs numbers";
    const QString notice = "Sent to ann@example.com for approval";
    struct Case {
        std::optional<ApprovalState> state;
        std::optional<QString> notice;
        QStringList approvers;
        // In order: the waiting line, whether the current user may decide, the notice, the
        // decision line, and a flag that is true only for an approval.
        ApprovalSection::Rows rows;
    };
    // While a request waits, the waiting line replaces the notice, as the third case shows. A past
    // decision is shown beside the notice instead. The fourth case adds “me” to the approvers, and
    // that alone lets the user decide.
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt, {}, {}},
        {std::nullopt, notice, {}, {std::nullopt, false, notice, std::nullopt, false}},
        {waiting,
         notice,
         {"ann"},
         {"Waiting for approval from ann@example.com", false, std::nullopt, std::nullopt, false}},
        {waiting,
         std::nullopt,
         {"ann", "bob", "me"},
         {"Waiting for approval from ann@example.com, bob@example.com or me@example.com", true, std::nullopt,
          std::nullopt, false}},
        {approved,
         std::nullopt,
         {},
         {std::nullopt, false, std::nullopt, "Approved by ann@example.com on 12 Mar", true}},
        {approved, notice, {}, {std::nullopt, false, notice, "Approved by ann@example.com on 12 Mar", true}},
        {sentBack,
         std::nullopt,
         {},
         {std::nullopt, false, std::nullopt, "Sent back by ann@example.com on 12 Mar: Needs numbers", false}},
        {sentBack,
         notice,
         {},
         {std::nullopt, false, notice, "Sent back by ann@example.com on 12 Mar: Needs numbers", false}},
    };
    for (const Case& c : cases) {
        ApplicationSummary item = summaryWith("Deal");
        item.approval = c.state;
        model->setStageApprovers({{review, c.approvers}});
        // The notice is set in every pass, even to none, so that one case cannot leak into the
        // next.
        model->setApprovalNotice(c.notice);
        ApprovalSection section(*model, item);
        EXPECT_EQ(section.shown(), c.rows) << (c.state ? "state" : "none") << (c.notice ? " notice" : "");
        // The section hides itself exactly when it has no row to show, and it has an approve
        // button only when the user may decide.
        EXPECT_EQ(section.isHidden(), c.rows == ApprovalSection::Rows{});
        EXPECT_EQ(section.approveButton() != nullptr, c.rows.mayDecide);
    }
}

TEST_F(ApprovalTest, DecisionNames) {
    ApprovalState state;
    state.decision = ApprovalDecision::approved;
    ApplicationSummary item = summaryWith("Deal");
    item.approval = state;
    // With neither a decider nor a time stored, the text falls back to “an approver” and drops the
    // date.
    EXPECT_EQ(ApprovalSection::rows(*model, item).decision, "Approved by an approver");  // no " on "
    // “gone” is not in the context's member list, so the id cannot be turned into an email.
    item.approval->decidedBy = "gone";
    item.approval->decision = ApprovalDecision::sentBack;
    EXPECT_EQ(ApprovalSection::rows(*model, item).decision, "Sent back by a former member");
}

TEST_F(ApprovalTest, SendBackSendsTheTypedNote) {
    applications.importItems({{"Initech", "Deal", std::nullopt, std::nullopt}}, deals, "Item");
    run(model->refresh());
    const QUuid id = model->unfiltered().at(0).id;
    // The item is entered in the approval store under the same id, because the import only reached
    // the application store.
    approvals.addItem(id, lead);
    approvals.setApprovers(*review.customID(), QStringList{"ann"});
    run(model->setStage(id, review));  // "me" is no approver: a request
    run(model->select(id));
    ASSERT_EQ(approvals.item(id)->approval.pendingStage, review);
    // Ann is an approver of Review, so after the refresh the same request is hers to decide.
    context.me = "ann";
    run(model->refresh());
    prompting.answers = {QString("  ")};
    page().sendBack();
    settle();
    EXPECT_EQ(prompting.asked.back().title, "Send back?");
    EXPECT_EQ(prompting.asked.back().fieldLabel, "Note (optional)");
    EXPECT_EQ(approvals.item(id)->approval.decision, ApprovalDecision::sentBack);
    // A note of spaces is stored as no note, and the item is still in Lead because sending back
    // does not move it.
    EXPECT_FALSE(approvals.item(id)->approval.note);
    EXPECT_EQ(approvals.item(id)->stage, lead);
}

// The sheet is never shown here, so these tests check isHidden(), which does not depend on a
// visible window.
class FieldSheetTest : public PageTest {
protected:
    FieldSheetTest() {
        item = openItem("Acme", "Engineer");
        sheet = std::make_unique<EditFieldsSheet>(*model, alerting, announcer);
    }
    QUuid item;
    std::unique_ptr<EditFieldsSheet> sheet;
};

TEST_F(FieldSheetTest, TextsAndTheAddRowUpToEightFields) {
    EXPECT_EQ(sheet->title(), "Fields in " + model->tracker()->name);
    EXPECT_FALSE(sheet->addButton()->isEnabled());
    sheet->newNameBox()->setText("   ");
    EXPECT_FALSE(sheet->addButton()->isEnabled());
    // Called directly, add() gets past the disabled button, and it still refuses a blank name with
    // its own message.
    sheet->add();
    settle();
    EXPECT_EQ(sheet->problem(), "Use a name of up to 80 characters. A tracker has at most 8 fields.");
    for (int i = 0; i < 8; ++i) {
        // The row must be there before each of the eight adds, the last included, and go only
        // after the eighth.
        EXPECT_FALSE(sheet->addRow()->isHidden()) << i;
        sheet->newNameBox()->setText(QString("Field %1").arg(i));
        sheet->add();
        settle();
        EXPECT_EQ(sheet->problem(), std::nullopt);
        EXPECT_EQ(sheet->newNameBox()->text(), "");
    }
    EXPECT_TRUE(sheet->addRow()->isHidden());
    // The code depends on the locale of the run and may be empty, so both labels are accepted.
    const QString code = TrackerItemWords::currencyCode();
    EXPECT_EQ(EditFieldsSheet::kindLabel(ItemFieldKind::amount),
              code.isEmpty() ? "Amount" : "Amount (" + code + ")");
}

TEST_F(FieldSheetTest, RenamesSaveOnDoneAndADuplicateKeepsItOpen) {
    const QUuid a = run(model->addField("Pay", ItemFieldKind::amount));
    run(model->addField("Start", ItemFieldKind::date));
    QSignalSpy finished(sheet.get(), &EditFieldsSheet::finished);
    QLineEdit* box = sheet->nameBox(a);
    // “start” clashes with the field “Start”, so names are compared without regard to case.
    box->setText("start");
    Q_EMIT box->textEdited("start");
    sheet->done();
    settle();
    // Done does not finish while a rename is refused. The typed name stays in its box to be
    // corrected.
    EXPECT_EQ(finished.size(), 0);
    EXPECT_EQ(sheet->problem(), "This tracker already has a field with that name.");
    EXPECT_EQ(sheet->nameBox(a)->text(), "start");
    sheet->nameBox(a)->setText("Salary");
    Q_EMIT sheet->nameBox(a)->textEdited("Salary");
    sheet->done();
    settle();
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(model->fields()[0].name, "Salary");
}

TEST_F(FieldSheetTest, DeleteAsksWithTheCountAndNeverGuessesOne) {
    const QUuid field = run(model->addField("Pay", ItemFieldKind::amount));
    // A copy is passed to remove(), since the removal changes the list the field came from.
    const TrackerField shownField = model->fields()[0];
    run(sheet->remove(shownField));  // no values: at once
    EXPECT_TRUE(model->fields().empty());
    EXPECT_TRUE(alerting.asked.empty());

    const QUuid pay = run(model->addField("Pay", ItemFieldKind::amount));
    // One stored value makes the count 1, which gives the singular wording. The plural is checked
    // directly with 3.
    ASSERT_TRUE(run(model->setFieldValue("1", pay, item)));
    alerting.answer = false;
    run(sheet->remove(model->fields()[0]));
    ASSERT_EQ(alerting.asked.size(), 1u);
    EXPECT_EQ(alerting.asked[0].title, "Delete the field “Pay”?");
    EXPECT_EQ(alerting.asked[0].message,
              "1 item has a value in it. They're deleted too, and this can't be undone.");
    EXPECT_EQ(model->fields().size(), 1u);
    EXPECT_EQ(EditFieldsSheet::deleteMessage(3),
              "3 items have values in it. They're deleted too, and this can't be undone.");

    // The next store call fails, and that call is the count. With no count there is no question
    // and no deletion, only the failure notice.
    applications.failNext(OrganizerError(OrganizerError::Case::database));
    run(sheet->remove(model->fields()[0]));  // the count failed
    EXPECT_EQ(alerting.asked.size(), 1u);
    EXPECT_EQ(model->fields().size(), 1u);
    EXPECT_TRUE(model->actionFailed());

    alerting.answer = true;
    run(sheet->remove(model->fields()[0]));
    EXPECT_TRUE(model->fields().empty());
    (void)field;
}

}  // namespace
}  // namespace vantel::test
