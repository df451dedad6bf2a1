// Offscreen pictures of the board, the stage editor and the flow chart, written to the
// build's snapshots folder to be looked at; the checks are on what the pictures hold.
#include "PageFixture.h"

#include "Appearance/Views/KitEnvironment.h"
#include "Home/Views/Tracker/EditStagesSheet.h"
#include "Home/Views/Tracker/FlowChartView.h"
#include "Home/Views/Tracker/TrackerBoardView.h"
#include "ViewSnapshot/ViewSnapshot.h"

#include <QLabel>
#include <QMessageBox>

namespace vantel::test {
namespace {

using namespace std::chrono_literals;
using Stage = ApplicationStage;

// Renders the board, the stage editor and the flow chart through ViewSnapshot and checks them in
// two ways: by asking the widgets, and by loading the saved picture and reading a single pixel.
// SetUp files four items across three stages and refreshes the model, so a test starts from a
// filled board. The tests then change the model themselves, and a view is built after the change
// it is meant to show.
class BoardSnapshotTest : public PageTest {
protected:
    static void SetUpTestSuite() { ViewSnapshot::pinFont(); }
    void SetUp() override {
        file("a@x", "Acme", "Platform Engineer", ago(3h), Stage::interview);
        file("b@x", "Beta", "Data Analyst", ago(20 * 24h), Stage::applied);
        file("c@x", "Core", "A role with a long name that wraps onto two lines", ago(2h), Stage::applied);
        file("d@x", "Delta", "Designer", ago(5h), Stage::rejected);
        // The refresh comes after the filing, so the model has the four items before a test builds
        // its first view.
        run(model->refresh());
    }
    // The colour at a point of a saved picture.
    static QColor at(const QString& png, QPoint point) { return QImage(png).pixelColor(point); }
};

TEST_F(BoardSnapshotTest, BoardInBothContrastsAndEmpty) {
    // Indexed by the contrast flag: false fills slot 0, true fills slot 1.
    int edges[2] = {0, 0};
    for (const bool contrast : {false, true}) {
        TrackerBoardView board(*model);
        KitEnvironment::setAppearance(&board, ThemeAppearance{false, contrast});
        const QString png = ViewSnapshot::save(board, contrast ? "tracker-board-contrast" : "tracker-board",
                                               QSize(1200, 520));
        // The folded rejected strip sits after the five open columns.
        const QWidget* strip = board.columnWidget(StageRef::builtin(Stage::rejected));
        EXPECT_EQ(strip->width(), TrackerBoardView::foldedWidth);
        // The picture covers the whole board, so the middle of the strip's left edge has to be
        // turned into board coordinates before its pixel is read.
        const QPoint edge = strip->mapTo(&board, QPoint(0, strip->height() / 2));
        edges[contrast] = at(png, edge).lightness();
    }
    // Lightness runs from 0 to 255, and the contrast edge must be more than 30 darker. With a
    // plain edge of 250, a contrast edge of 215 passes (245 < 250) and one of 225 fails (255).
    EXPECT_LT(edges[1] + 30, edges[0]) << "a hairline border only with Increase Contrast";
    // A tracker added without a starter has no stages and becomes the shown one, so the next board
    // has only its empty text to show.
    run(model->addTracker(QStringLiteral("Deals")));
    TrackerBoardView empty(*model);
    ViewSnapshot::save(empty, "tracker-board-empty", QSize(900, 400));
    // isHidden() tells whether the label itself was hidden; isVisible() would also depend on its
    // parents being on screen.
    EXPECT_FALSE(empty.emptyText()->isHidden());
}

TEST_F(BoardSnapshotTest, StageEditorKindsAndDeleteDialog) {
    EditStagesSheet job(*model, alerting, announcer);
    ViewSnapshot::save(job, "tracker-stages-job", QSize(480, 0));
    const QUuid deals =
        run(model->addTracker(QStringLiteral("Deals"), StarterTracker(StarterTracker::Kind::deals)));
    // The steps below read stages() of whichever tracker is shown, so the test stops here if the
    // new one was not selected.
    ASSERT_EQ(model->trackerID(), deals);
    EditStagesSheet own(*model, alerting, announcer);
    ViewSnapshot::save(own, "tracker-stages-own", QSize(480, 0));
    // This item lands in the first stage, which is what makes the delete message for that stage
    // count 1.
    run(model->addItem(QStringLiteral("Initech"), QStringLiteral("Renewal")));
    const StageInfo lead = model->stages().front();
    // The dialog is built straight from the sheet's message, so it can be pictured without
    // clicking delete, and the stage and its item stay for the steps below.
    const auto box =
        Confirming::messageBox(nullptr, {QString::fromUtf8("Delete the stage “%1”?").arg(lead.name),
                                         own.deleteMessage(lead), QStringLiteral("Delete Stage"), true});
    ViewSnapshot::save(*box, "tracker-stages-delete");
    EXPECT_EQ(own.deleteMessage(lead),
              QString::fromUtf8("1 item moves to “Proposal”. Their notes and emails stay."));

    // Shared with a team, as its owner: each own stage has its approvers menu.
    applications.share(deals, QStringLiteral("team"));
    // The dereference needs a custom id on each stage, which holds only because the deals tracker
    // is the one shown.
    for (const StageInfo& stage : model->stages()) approvals.addStage(*stage.ref.customID());
    approvals.setApprovers(*model->stages()[1].ref.customID(), QStringList{"ann"});
    const ApprovalContext context{"me",
                                  {{"me", "me@example.com", "owner"}, {"ann", "ann@example.com", "member"}}};
    // The lambda keeps its own copy of the context. It is set before the refresh, and the sheet is
    // built after it, so the sheet starts from the shared state.
    model->approvalContext = [context](const QString&) -> std::optional<ApprovalContext> { return context; };
    run(model->refresh());
    EditStagesSheet shared(*model, alerting, announcer);
    ViewSnapshot::save(shared, "tracker-stages-shared", QSize(480, 0));
    EXPECT_NE(shared.approversLine(model->stages()[1].ref), nullptr);
}

TEST_F(BoardSnapshotTest, ChartInBothContrastsAndEmpty) {
    const FlowNode applied = FlowNode::of(Stage::applied), interview = FlowNode::of(Stage::interview),
                   offer = FlowNode::of(Stage::offer), rejected = FlowNode::of(Stage::rejected);
    // The numbers fit together: of 10 items that reached Applied, 3 + 4 + 2 went on, which leaves
    // 1 still there.
    model->setLinks({{applied, interview, 3},
                     {applied, rejected, 4},
                     {interview, offer, 1},
                     {applied, FlowNode::noReply(), 2}});
    model->setReached({{applied, 10}, {interview, 3}, {offer, 1}, {rejected, 4}, {FlowNode::noReply(), 2}});
    for (const bool contrast : {false, true}) {
        FlowChartView chart(*model);
        KitEnvironment::setAppearance(&chart, ThemeAppearance{false, contrast});
        const QString png =
            ViewSnapshot::save(chart, contrast ? "tracker-chart-contrast" : "tracker-chart", QSize(900, 500));
        EXPECT_TRUE(chart.emptyText()->isHidden());
        const FlowChartLayout layout = chart.layout();
        const auto& bar = layout.nodes().front();
        // An exact match, unlike the lightness margin used for the board's edge. The accent is
        // asked of this chart, so the expected colour follows the contrast set on it.
        EXPECT_EQ(at(png, (bar.rect.center() + QPointF(32, 16)).toPoint()).rgb(),
                  KitEnvironment::color(&chart, VantelTheme::Token::accent).rgb());
    }
    // Links and reached counts are separate inputs, and both are cleared before the chart that
    // must show its empty text.
    model->setLinks({});
    model->setReached({});
    FlowChartView empty(*model);
    ViewSnapshot::save(empty, "tracker-chart-empty", QSize(900, 500));
    EXPECT_FALSE(empty.emptyText()->isHidden());
}

}  // namespace
}  // namespace vantel::test
