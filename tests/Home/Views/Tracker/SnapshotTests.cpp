// Offscreen pictures of the tracker item page and its pieces, written to the build's
// snapshots folder to be looked at; the checks are on what the pictures must hold.
#include "PageFixture.h"

#include "Home/Views/Tracker/ApplicationDetailView.h"
#include "Home/Views/Tracker/ApprovalSection.h"
#include "Home/Views/Tracker/EditFieldsSheet.h"
#include "Home/Views/Tracker/FieldDrafts.h"
#include "Home/Views/Tracker/FieldsSection.h"
#include "Home/Views/Tracker/PeopleSection.h"
#include "Home/Views/Tracker/StageMenu.h"

#include "Appearance/Views/KitLabel.h"
#include "ViewSnapshot/ViewSnapshot.h"

#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace vantel::test {
namespace {

using namespace std::chrono_literals;

// A test builds an item through the model, hands a widget to ViewSnapshot::save, and loads the
// picture back from the path that save returns. So expectDrawn judges the written file, not the
// widget in memory.
class SnapshotTest : public PageTest {
protected:
    // Runs once, before the first test of the suite, so the font is settled before any widget is
    // made.
    static void SetUpTestSuite() { ViewSnapshot::pinFont(); }

    // A job item with asks, a due date, steps, a field hint, people and a timeline.
    QUuid richItem() {
        const QUuid id = openItem("Acme", "Platform Engineer");
        // Both entries repeat the company and role of the item opened above. They lie 72 and 24
        // hours before the clock, so the rejection is the later of the two.
        file("r2@x", "Acme", "Platform Engineer", clock.now() - 72h, ApplicationStage::interview);
        file("r3@x", "Acme", "Platform Engineer", clock.now() - 24h, ApplicationStage::rejected);
        run(model->setDeadline(id, clock.now() + 96h));
        run(model->addChecklistEntry("Send transcript"));
        run(model->addChecklistEntry("Book the interview room"));
        // One of the two steps is ticked, so a done and an open step stand side by side. The id is
        // read back from the model, so the entries have to be added first.
        run(model->setChecklistEntry(model->checklist()[0].id, true));
        run(model->refresh());
        return id;
    }
    // A failed ASSERT here leaves only this helper, and the calling test goes on to its next
    // picture. An image that could not be loaded from its path is null and stops at that check.
    void expectDrawn(const QImage& image) {
        ASSERT_FALSE(image.isNull());
        // Not one flat colour: something was painted.
        const QRgb first = image.pixel(0, 0);
        bool varied = false;
        // Every seventh pixel both ways is enough: a picture of 900 by 760 takes at most 129 * 109
        // = 14061 reads instead of 684000. Both loop conditions look at varied, so the first pixel
        // that differs from the corner ends the scan.
        for (int y = 0; y < image.height() && !varied; y += 7)
            for (int x = 0; x < image.width() && !varied; x += 7) varied = image.pixel(x, y) != first;
        EXPECT_TRUE(varied);
    }
};

TEST_F(SnapshotTest, PageInEachTrackerKindArchivedAndWithAsks) {
    richItem();
    ApplicationDetailView page(*model, announcer, prompting, alerting);
    const QString job = ViewSnapshot::save(page, "tracker-item-job", QSize(900, 760));
    expectDrawn(QImage(job));
    EXPECT_TRUE(page.asksRow()->isHidden());  // the fake store reads no asks

    // Edits a copy of the shown item, then swaps it into the model's list by id, since asks cannot
    // come from the store here.
    ApplicationSummary withAsks = shown();
    withAsks.asks = {"Transcript", "Two references"};
    withAsks.archivedAt = clock.now();
    model->setShowArchived(true);
    std::vector<ApplicationSummary> items = model->unfiltered();
    for (auto& item : items)
        if (item.id == withAsks.id) item = withAsks;
    model->setUnfiltered(items);
    // The page built before the change has to follow it. isHidden reads the row's own flag, while
    // isVisible would also need its parents to be shown.
    EXPECT_FALSE(page.asksRow()->isHidden());
    EXPECT_EQ(page.asksRow()->accessibleName(), "They're asking for: Transcript, Two references");
    EXPECT_EQ(page.archiveButton()->text(), "Unarchive");
    expectDrawn(QImage(ViewSnapshot::save(page, "tracker-item-archived-asks", QSize(900, 760))));

    // The same page then moves to a tracker made here, with a stage of its own added before the
    // item.
    run(model->addTracker("Gigs"));
    run(model->addStage("Lead"));
    ASSERT_TRUE(run(model->addItem("Initech", "Mural")));
    run(model->select(model->unfiltered().at(0).id));
    expectDrawn(QImage(ViewSnapshot::save(page, "tracker-item-custom", QSize(900, 520))));
}

TEST_F(SnapshotTest, SectionsAndMenus) {
    const QUuid id = richItem();
    const QUuid pay = run(model->addField("Pay", ItemFieldKind::amount));
    const QUuid contact = run(model->addField("Contact", ItemFieldKind::person));
    ASSERT_TRUE(run(model->setFieldValue("1,200.5", pay, id)));
    FieldDrafts drafts;
    FieldsSection fields(*model, drafts, announcer, id);
    // The hint is checked with isVisible, which is true only when the parent widget is shown too.
    fields.show();
    fields.box(contact)->setText("ann@acme.com");
    // QLineEdit::setText does not emit textEdited, so the signal is sent by hand to stand for
    // typing.
    Q_EMIT fields.box(contact)->textEdited("ann@acme.com");
    fields.save(contact);
    settle();
    ASSERT_TRUE(fields.hint(contact)->isVisible());
    expectDrawn(QImage(ViewSnapshot::save(fields, "tracker-item-fields-hint", QSize(520, 0))));

    PeopleSection none(ItemPeople{1, {}});
    expectDrawn(QImage(ViewSnapshot::save(none, "tracker-item-people-hint", QSize(520, 0))));
    PeopleSection cards(
        ItemPeople{3, {"Ann Lee — recruiter, prefers calls on Tuesdays.", "Bob — hiring manager."}});
    expectDrawn(QImage(ViewSnapshot::save(cards, "tracker-item-people-cards", QSize(520, 0))));

    StageMenu stage(*model, shown());
    QMenu menu;
    fillMenu(&menu, stage.commands());
    expectDrawn(QImage(ViewSnapshot::save(menu, "tracker-item-stage-menu")));

    QWidget approvals;
    auto* column = new QVBoxLayout(&approvals);
    ApprovalState waiting;
    waiting.pendingStage = StageRef::custom(QUuid::createUuid());
    ApprovalState sentBack;
    sentBack.decision = ApprovalDecision::sentBack;
    sentBack.decidedAt = clock.now();
    sentBack.note = "Please add the budget line first.";
    // Each round changes a fresh copy of the shown item, so the model's own item keeps its
    // approval state.
    for (const auto& state : {waiting, sentBack}) {
        ApplicationSummary item = shown();
        item.approval = state;
        // The sections and the layout belong to approvals and go with it at the end of the test.
        column->addWidget(new ApprovalSection(*model, item, &approvals));
    }
    model->setApprovalNotice(QString("Sent to ann@example.com or bob@example.com for approval"));
    column->addWidget(new ApprovalSection(*model, shown(), &approvals));
    expectDrawn(QImage(ViewSnapshot::save(approvals, "tracker-item-approvals", QSize(520, 220))));
}

TEST_F(SnapshotTest, FieldSheetWithProblemAndDeleteDialog) {
    const QUuid id = openItem("Acme", "Engineer");
    const QUuid pay = run(model->addField("Pay", ItemFieldKind::amount));
    run(model->addField("Start", ItemFieldKind::date));
    ASSERT_TRUE(run(model->setFieldValue("10", pay, id)));
    EditFieldsSheet sheet(*model, alerting, announcer);
    // Differs from the existing "Pay" only in case, so the refusal shows that names are compared
    // without regard to case.
    sheet.newNameBox()->setText("pay");
    sheet.add();
    settle();
    ASSERT_EQ(sheet.problem(), "This tracker already has a field with that name.");
    expectDrawn(QImage(ViewSnapshot::save(sheet, "tracker-item-field-sheet-problem")));

    // The box is only built, never run, so it can be pictured without waiting for an answer. The
    // count of 3 is made up for the text.
    const auto box =
        Confirming::messageBox(nullptr, {EditFieldsSheet::deleteTitle(model->fields()[0]),
                                         EditFieldsSheet::deleteMessage(3), "Delete Field", true});
    expectDrawn(QImage(ViewSnapshot::save(*box, "tracker-item-delete-field")));
}

}  // namespace
}  // namespace vantel::test
