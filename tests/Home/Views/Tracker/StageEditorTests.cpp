// The stage editor over the tracker model: rows by kind of stage, renames that never undo
// newer ones, adds, delete messages and refusals, and approver choices.
#include "Home/Views/Tracker/EditStagesSheet.h"

#include "Appearance/Views/VantelSheet.h"
#include "Home/Views/Tracker/PageFixture.h"
#include "ViewSnapshot/SheetBounds.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace vantel::test {
namespace {

using Stage = ApplicationStage;

// Tests change a tracker through the sheet and then look in two places: the model, for what the
// sheet is built on, and applications, for what was stored. ownTracker has to run before open,
// because a sheet shows the model's current tracker. Calls started by the sheet wait until settle,
// so a count from caller->waiting() has to be read before it.
class StageEditorTest : public PageTest {
protected:
    // A tracker of its own with the given stages, shown.
    void ownTracker(std::initializer_list<const char*> names) {
        // The counter gives each call its own name, "Deals 1" then "Deals 2", so one test can move
        // on to a second tracker.
        tracker = applications.addTracker(QStringLiteral("Deals %1").arg(++trackers));
        // Emptied so that stages[i] is the i-th name of the newest tracker. The list is not kept
        // in step with later moves and deletions, which tests have to bear in mind when they index
        // the model.
        stages.clear();
        for (const char* name : names)
            stages.push_back(applications.addStage(QString::fromUtf8(name), tracker));
        // The stages went straight into the store, so the model has to be pointed at the tracker
        // and refreshed before it knows them.
        model->setTrackerID(tracker);
        run(model->refresh());
    }
    void addItems(int count) {
        // Numbering starts at 0 on every call, so a second call asks for "Co 0" again. Calls with
        // 1 and then 12 leave 12 items, not 13.
        for (int i = 0; i < count; ++i)
            run(model->addItem(QStringLiteral("Co %1").arg(i), QStringLiteral("Deal")));
    }
    // Gives a bare sheet without its dialog. When a test assigns a second one to the same pointer,
    // the new sheet is built before the old one is destroyed.
    std::unique_ptr<EditStagesSheet> open() {
        return std::make_unique<EditStagesSheet>(*model, alerting, announcer);
    }
    // Reads the store and not the model, so a name that only reached the box or the model does not
    // pass. An unknown stage gives an empty string, which matches no expected name.
    QString storedName(const StageRef& ref) {
        for (const StageInfo& stage : applications.stages(tracker))
            if (stage.ref == ref) return stage.name;
        return {};
    }
    void typeName(EditStagesSheet& sheet, const StageRef& ref, const QString& text) {
        QLineEdit* box = sheet.nameBox(ref);
        // With the old name selected, the first key replaces it; otherwise the text would be added
        // to it. No commit key is pressed, so the test decides how the edit ends.
        box->selectAll();
        QTest::keyClicks(box, text);
    }

    QUuid tracker;
    int trackers = 0;
    std::vector<StageRef> stages;
};

TEST_F(StageEditorTest, BuiltInRowsHaveOnlyTheirNames) {
    run(model->refresh());
    const auto sheet = open();
    EXPECT_EQ(sheet->sheet()->primaryButton()->text(), QStringLiteral("Done"));
    EXPECT_EQ(sheet->sheet()->cancelButton(), nullptr);
    for (const StageInfo& stage : model->stages()) {
        // Stops the test at a stage that is not built in, because the null checks below hold for
        // built-in rows only.
        ASSERT_TRUE(stage.isBuiltin);
        EXPECT_EQ(sheet->nameBox(stage.ref)->placeholderText(), QStringLiteral("Built-in stage"));
        EXPECT_EQ(sheet->endsBox(stage.ref), nullptr);
        EXPECT_EQ(sheet->upButton(stage.ref), nullptr);
        EXPECT_EQ(sheet->deleteButton(stage.ref), nullptr);
        EXPECT_EQ(sheet->approversLine(stage.ref), nullptr);
    }
}

TEST_F(StageEditorTest, ArrowsCountPlacesAmongOwnStages) {
    ownTracker({"Lead"});
    auto sheet = open();
    // A lone stage is first and last at once, so neither arrow has anywhere to go.
    EXPECT_FALSE(sheet->upButton(stages[0])->isEnabled());
    EXPECT_FALSE(sheet->downButton(stages[0])->isEnabled());
    ownTracker({"Lead", "Proposal", "Won"});
    sheet = open();
    EXPECT_EQ(sheet->nameBox(stages[0])->placeholderText(), QStringLiteral("Your stage"));
    // Each pair is up, then down: the first stage can only go down, the middle one both ways, the
    // last only up.
    const std::vector<std::pair<bool, bool>> enabled{{false, true}, {true, true}, {true, false}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sheet->upButton(stages[i])->isEnabled(), enabled[i].first) << i;
        EXPECT_EQ(sheet->downButton(stages[i])->isEnabled(), enabled[i].second) << i;
    }
    sheet->downButton(stages[0])->click();
    settle();
    // The model's order is now Proposal, Lead, Won, while stages still holds the order of
    // creation. Won has not moved, so index 2 means the same stage in both below.
    EXPECT_EQ(model->stages()[1].ref, stages[0]);
    sheet->endsBox(stages[2])->click();
    settle();
    EXPECT_TRUE(model->stages()[2].ends);
    // The box is looked at after the reload as well, so a tick that fell back to the old value
    // would show.
    EXPECT_TRUE(sheet->endsBox(stages[2])->isChecked());
}

TEST_F(StageEditorTest, RenamesAreTrimmedSentOnceAndNeverUndoNewerOnes) {
    ownTracker({"Lead", "Won"});
    auto sheet = open();
    // Blank and unchanged names (spaces around the current one) send nothing.
    typeName(*sheet, stages[0], QStringLiteral("   "));
    typeName(*sheet, stages[1], QStringLiteral("  Won\t"));
    // Tries the direct rename as well as Done, since either could send the blank name.
    sheet->rename(model->stages()[0]);
    sheet->done();
    EXPECT_EQ(caller->waiting(), 0u);
    // The blank text stays as typed; the sheet does not put the old name back.
    EXPECT_EQ(sheet->nameBox(stages[0])->text(), QStringLiteral("   "));

    // Return then Done before the reload: one rename.
    sheet = open();
    typeName(*sheet, stages[0], QStringLiteral("  Prospect "));
    QSignalSpy closed(sheet.get(), &EditStagesSheet::finished);
    QTest::keyClick(sheet->nameBox(stages[0]), Qt::Key_Return);
    EXPECT_EQ(closed.count(), 0);  // Return commits the field, not the sheet
    const std::size_t afterReturn = caller->waiting();
    EXPECT_EQ(afterReturn, 1u);
    sheet->done();
    // The stored name is still "Lead" here, so comparing the box with it would send "Prospect" a
    // second time. The sheet has to take account of what Return already sent.
    EXPECT_EQ(caller->waiting(), afterReturn);
    settle();
    EXPECT_EQ(storedName(stages[0]), QStringLiteral("Prospect"));

    // A rename made elsewhere while the sheet is open shows and survives Done.
    sheet = open();
    run(model->renameStage(stages[1], QStringLiteral("Closed")));
    // The untouched box has to take the new name. If it still said "Won", Done would see a
    // difference from "Closed" and rename the stage back.
    EXPECT_EQ(sheet->nameBox(stages[1])->text(), QStringLiteral("Closed"));
    sheet->done();
    settle();
    EXPECT_EQ(storedName(stages[1]), QStringLiteral("Closed"));
}

TEST_F(StageEditorTest, EscapeAndCtrlWCloseTheSheetAsDoneDoes) {
    ownTracker({"Lead"});
    QWidget window;
    window.show();
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)}) {
        SCOPED_TRACE(keys.toString().toStdString());
        // Held by QPointer because the dialog may delete itself on closing; the check after settle
        // accepts a null pointer as closed.
        QPointer<QDialog> dialog = EditStagesSheet::present(*model, alerting, announcer, &window);
        ASSERT_TRUE(dialog);
        auto* sheet = dialog->findChild<EditStagesSheet*>();
        ASSERT_NE(sheet, nullptr);
        typeName(*sheet, stages[0], QStringLiteral("Prospect"));
        if (keys == QKeySequence(Qt::Key_Escape))
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            dialog->reject();  // what Ctrl+W does to the dialog in front
        settle();
        // Done's rename is kept, and the sheet goes.
        EXPECT_TRUE(!dialog || !dialog->isVisible());
        EXPECT_EQ(storedName(stages[0]), QStringLiteral("Prospect"));
        // Puts the old name back for the second round. Otherwise the stage would already be called
        // "Prospect" and the check would pass without any rename.
        run(model->renameStage(stages[0], QStringLiteral("Lead")));
        settle();
    }
}

TEST_F(StageEditorTest, AddTrimsAndEmptiesTheField) {
    ownTracker({"Lead"});
    const auto sheet = open();
    QTest::keyClicks(sheet->newStageBox(), QStringLiteral("   "));
    EXPECT_FALSE(sheet->addButton()->isEnabled());
    // Return is a second way to add, so it has to refuse blank text by itself and not rely on the
    // disabled button.
    QTest::keyClick(sheet->newStageBox(), Qt::Key_Return);
    EXPECT_EQ(caller->waiting(), 0u);
    sheet->newStageBox()->setText(QStringLiteral("  Won  "));
    sheet->addButton()->click();
    // Checked before settle: the field empties at the click and does not wait for the store's
    // answer.
    EXPECT_TRUE(sheet->newStageBox()->text().isEmpty());
    settle();
    ASSERT_EQ(model->stages().size(), 2u);
    EXPECT_EQ(model->stages()[1].name, QStringLiteral("Won"));
    EXPECT_EQ(sheet->nameBox(model->stages()[1].ref)->text(), QStringLiteral("Won"));
}

TEST_F(StageEditorTest, DeleteMessagesAndTheRefusalLine) {
    ownTracker({"Lead", "Proposal", "Won"});
    const auto sheet = open();
    // Looks the stage up at each call, so the index follows the model's present order and the
    // counts are current.
    const auto info = [&](int i) { return model->stages()[std::size_t(i)]; };
    EXPECT_EQ(sheet->deleteMessage(info(1)), QStringLiteral("No items are at this stage."));
    addItems(1);  // new items stand at the first stage
    EXPECT_EQ(sheet->deleteMessage(info(0)),
              QString::fromUtf8("1 item moves to “Proposal”. Their notes and emails stay."));
    addItems(12);
    EXPECT_EQ(model->itemCount(stages[0]), 12);  // the first company's "Deal" was reused
    EXPECT_EQ(sheet->deleteMessage(info(0)),
              QString::fromUtf8("12 items move to “Proposal”. Their notes and emails stay."));

    // Cancel deletes nothing.
    alerting.answer = false;
    sheet->deleteButton(stages[2])->click();
    ASSERT_EQ(alerting.asked.size(), 1u);
    EXPECT_EQ(alerting.asked[0].title, QString::fromUtf8("Delete the stage “Won”?"));
    EXPECT_EQ(alerting.asked[0].action, QStringLiteral("Delete Stage"));
    EXPECT_TRUE(alerting.asked[0].destructive);
    EXPECT_EQ(caller->waiting(), 0u);

    // Deleting a stage with items moves them to the fallback.
    alerting.answer = true;
    sheet->deleteButton(stages[0])->click();
    settle();
    ASSERT_EQ(model->stages().size(), 2u);
    // The items of "Lead" have gone to "Proposal", the stage that the message named.
    EXPECT_EQ(model->itemCount(stages[1]), 12);
    EXPECT_FALSE(sheet->problem());

    // The only stage left with items: the dialog says so, and so does the sheet after.
    sheet->deleteButton(stages[2])->click();
    settle();
    sheet->deleteButton(stages[1])->click();
    settle();
    EXPECT_EQ(alerting.asked.back().message, EditStagesSheet::onlyStageProblem);
    EXPECT_EQ(sheet->problem(), EditStagesSheet::onlyStageProblem);
    EXPECT_EQ(model->stages().size(), 1u);
    // The refusal belongs to the sheet's own line and is not reported as a failed action of the
    // model.
    EXPECT_FALSE(model->actionFailed());
    // A later successful deletion clears the line.
    run(model->addStage(QStringLiteral("Again")));
    sheet->deleteButton(stages[1])->click();
    settle();
    EXPECT_FALSE(sheet->problem());
}

TEST_F(StageEditorTest, ADeletionLeavesNoEmptyBandAndARefusedNameSaysWhy) {
    ownTracker({"Lead", "Proposal", "Won", "Lost"});
    QDialog* dialog = EditStagesSheet::present(*model, alerting, announcer, nullptr);
    auto* sheet = dialog->findChild<EditStagesSheet*>();
    ASSERT_TRUE(sheet);
    settle();
    // Taken after settle, so that the first layout is done and the later height differs only
    // through the deletion.
    const int before = dialog->height();
    alerting.answer = true;
    sheet->deleteButton(stages[3])->click();
    settle();
    ASSERT_EQ(model->stages().size(), 3u);
    EXPECT_LT(dialog->height(), before);

    // One character over the limit of 80 that the message names.
    typeName(*sheet, stages[0], QString(81, u'x'));
    QTest::keyClick(sheet->nameBox(stages[0]), Qt::Key_Return);
    settle();
    EXPECT_EQ(sheet->shownProblem(), QStringLiteral("Use a stage name of up to 80 characters."));
    EXPECT_FALSE(model->actionFailed());
    EXPECT_EQ(storedName(stages[0]), QStringLiteral("Lead"));
    delete dialog;
}

// Adds a shared tracker and its members to the stage tests. Whether the sheet offers a menu or
// only a caption depends on who is passed to share, which has to run before the sheet is opened.
class SharedStageEditorTest : public StageEditorTest {
protected:
    void share(const QString& me) {
        ownTracker({"Lead", "Review"});
        applications.share(tracker, QStringLiteral("team"));
        // The approvals fake keeps its own list of stages, so each one is entered there too.
        // Taking the custom id is fine because ownTracker makes only own stages.
        for (const StageRef& stage : stages) approvals.addStage(*stage.customID());
        context = ApprovalContext{me,
                                  {{"owner-1", "olive@example.com", "owner"},
                                   {"ann", "ann@example.com", "member"},
                                   {"bob", "bob@example.com", "member"}}};
        // Returns a copy of the fixture's context whatever id is asked for. It is set before the
        // refresh, so the refresh can already use it.
        model->approvalContext = [this](const QString&) -> std::optional<ApprovalContext> { return context; };
        run(model->refresh());
    }
    ApprovalContext context;
};

TEST_F(SharedStageEditorTest, TwoQuickTogglesBothHold) {
    share(QStringLiteral("owner-1"));
    approvals.setApprovers(*stages[1].customID(), QStringList{"ann"});
    run(model->refresh());
    const auto sheet = open();
    EXPECT_EQ(sheet->approversLabel(stages[1]), QStringLiteral("Approval: ann@example.com"));
    auto* menu = static_cast<QToolButton*>(sheet->approversLine(stages[1]));
    EXPECT_EQ(menu->accessibleName(), QStringLiteral("Approval: ann@example.com for Review"));
    // The second toggle comes before the first has been stored. Built from the stored {ann}, it
    // would send {ann, owner-1} and lose bob; it has to build on the first toggle's result.
    sheet->toggleApprover(stages[1], QStringLiteral("bob"), true);
    sheet->toggleApprover(stages[1], QStringLiteral("owner-1"), true);
    settle();
    QStringList stored = approvals.approvers(*stages[1].customID(), std::nullopt);
    // Sorted because only who is in the list matters, not the order.
    stored.sort();
    EXPECT_EQ(stored, (QStringList{"ann", "bob", "owner-1"}));
    EXPECT_EQ(sheet->approvers(stages[1]), (QSet<QString>{"ann", "bob", "owner-1"}));
    EXPECT_EQ(sheet->approversLabel(stages[0]), QStringLiteral("No approval"));
}

TEST_F(SharedStageEditorTest, AMemberWhoIsNoOwnerReadsACaption) {
    share(QStringLiteral("ann"));
    approvals.setApprovers(*stages[0].customID(), QStringList{"bob"});
    run(model->refresh());
    // Set after the refresh, so it replaces the approvers just read. "gone" matches no member of
    // the context and is therefore shown as a former member.
    model->setStageApprovers({{stages[0], {"bob", "gone"}}});
    const auto sheet = open();
    // The cast gives null for the button that an owner gets, so this also proves that a member has
    // no menu.
    auto* caption = qobject_cast<QLabel*>(sheet->approversLine(stages[0]));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), QStringLiteral("Approval: bob@example.com, a former member"));
}

TEST_F(SharedStageEditorTest, TheLargestSheetKeepsItsButtonsInside) {
    // Shared, so every own stage has its approval menu; many stages, approvers and a refusal line.
    share(QStringLiteral("owner-1"));
    // Makes 16 own stages with the two from share, each with a long name.
    for (int i = 0; i < 14; ++i) {
        stages.push_back(
            applications.addStage(QStringLiteral("Stage with a longer name %1").arg(i), tracker));
        approvals.addStage(*stages.back().customID());
    }
    approvals.setApprovers(*stages[1].customID(), QStringList{"ann", "bob", "owner-1"});
    run(model->refresh());
    QWidget window;
    window.resize(900, 700);
    window.show();
    QPointer<QDialog> dialog = EditStagesSheet::present(*model, alerting, announcer, &window);
    ASSERT_TRUE(dialog);
    auto* sheet = dialog->findChild<EditStagesSheet*>();
    ASSERT_NE(sheet, nullptr);
    settle();
    // An empty report means that nothing lies outside its bounds.
    EXPECT_EQ(SheetBounds::report(*dialog), "") << "many stages";
    // The refusal line takes room of its own, so the bounds are measured a second time with it in
    // place.
    typeName(*sheet, stages[0], QString(81, u'x'));
    QTest::keyClick(sheet->nameBox(stages[0]), Qt::Key_Return);
    settle();
    ASSERT_TRUE(sheet->shownProblem());
    EXPECT_EQ(SheetBounds::report(*dialog), "") << "with the refusal line";
    delete dialog;
}

}  // namespace
}  // namespace vantel::test
