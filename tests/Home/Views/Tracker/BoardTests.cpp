// The board over the tracker model: columns and folds, drops checked before any call,
// and the cards' move actions.
#include "Home/Views/Tracker/TrackerBoardView.h"

#include "Appearance/Views/VantelStyle.h"
#include "Home/Views/Tracker/PageFixture.h"
#include "Support/Uuid.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>

namespace vantel::test {
namespace {

using Stage = ApplicationStage;
using namespace std::chrono_literals;

// Drives the board over the tracker model with three items, two at Interview and one at Applied. A
// drop or a move action only queues store calls; settle() lets them run, after which the tests
// compare the board's columns with the stage that was stored. The plain TEST cases check the
// board's static text helpers and need no model. Column positions are used as plain indexes: 1 is
// Applied, 3 Interview and 4 Offer.
class BoardTest : public PageTest {
protected:
    void SetUp() override {
        first = file("a@x", "Acme", "Engineer", ago(3h), Stage::interview);
        second = file("b@x", "Beta", "Analyst", ago(1h), Stage::interview);
        third = file("c@x", "Core", "Designer", ago(2h), Stage::applied);
        run(model->refresh());
        // Built after the refresh, so tests can read its columns at once without settling first.
        board = std::make_unique<TrackerBoardView>(*model);
        board->resize(1200, 600);
    }
    StageRef stage(Stage which) const { return StageRef::builtin(which); }
    // Reads the stored item rather than the board, so it shows what was really saved. An unknown
    // id gives nullopt, which compares unequal to any stage.
    std::optional<StageRef> storedStage(const QUuid& id) {
        const auto item = stored(id);
        return item ? std::optional(item->stage) : std::nullopt;
    }

    QUuid first, second, third;
    // Destroyed before the members of PageTest, so the board is gone before the model it refers
    // to.
    std::unique_ptr<TrackerBoardView> board;
};

TEST_F(BoardTest, ColumnsFoldsAndCounts) {
    EXPECT_TRUE(board->emptyText()->isHidden());
    const auto columns = board->columns();
    ASSERT_EQ(columns.size(), 6u);
    ASSERT_EQ(columns[3].items.size(), 2u);
    // The second item's email is 1 hour old and the first's 3 hours. They were filed the other way
    // round, so filing order would fail here.
    EXPECT_EQ(columns[3].items[0].id, second);  // newest email first
    // Rejected starts folded, the rest open; a click turns it, its fold button turns it back.
    const StageRef rejected = stage(Stage::rejected), applied = stage(Stage::applied);
    EXPECT_TRUE(board->isFolded(rejected));
    EXPECT_FALSE(board->isFolded(applied));
    EXPECT_EQ(board->columnWidget(rejected)->width(), TrackerBoardView::foldedWidth);
    EXPECT_EQ(board->columnWidget(applied)->width(), TrackerBoardView::columnWidth);
    EXPECT_EQ(board->columnWidget(rejected)->accessibleName(), QStringLiteral("Rejected, 0 items, folded"));
    EXPECT_EQ(board->columnWidget(rejected)->accessibleDescription(), QStringLiteral("Unfolds the column."));
    EXPECT_EQ(board->columnWidget(stage(Stage::interview))->accessibleName(),
              QStringLiteral("Interview, 2 items"));
    // The cast is not checked at run time; it relies on the folded strip being a button, and the
    // column was seen to be folded above.
    static_cast<QAbstractButton*>(board->columnWidget(rejected))->click();
    EXPECT_FALSE(board->isFolded(rejected));
    EXPECT_EQ(board->cardList(rejected)->model()->rowCount(), 0);
    board->toggle(rejected);
    EXPECT_TRUE(board->isFolded(rejected));
    // Rejected was turned twice, by the click and by toggle(), so it is back at its starting fold
    // and leaves no entry behind.
    EXPECT_TRUE(board->flipped().isEmpty());
    const QModelIndex card = board->cardList(applied)->model()->index(0, 0);
    EXPECT_EQ(card.data(Qt::AccessibleTextRole).toString(), QStringLiteral("Designer, Core"));
    EXPECT_EQ(card.data(Qt::AccessibleDescriptionRole).toString(), TrackerBoardView::cardHint());
}

TEST_F(BoardTest, ScrollBarsOnlyWhereThereIsMoreToSee) {
    board->resize(1366, 600);
    // Without show() the bars would count as invisible whatever their range, and the checks below
    // would pass without testing anything. Processing events lets the layout settle first.
    board->show();
    QApplication::processEvents();
    // Two cards fit their column; the other columns are empty: no column has a bar.
    for (const auto& column : board->columns()) {
        if (board->isFolded(column.stage.ref)) continue;
        QListView* list = board->cardList(column.stage.ref);
        ASSERT_TRUE(list);
        EXPECT_FALSE(list->verticalScrollBar()->isVisible()) << column.stage.name.toStdString();
    }
    // The board is wider than its columns: no bar under it either; narrower, one comes.
    auto* scroll = board->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    board->resize(600, 600);
    // The resize takes effect on the scroll area's range through the event loop, so the bar is
    // looked at only after this.
    QApplication::processEvents();
    EXPECT_TRUE(scroll->horizontalScrollBar()->isVisible());
}

TEST(BoardFoldedNameTest, CutAtItsEndToTheStrip) {
    EXPECT_EQ(TrackerBoardView::foldedName(QStringLiteral("Offer")), QStringLiteral("Offer"));
    const QString cut =
        TrackerBoardView::foldedName(QStringLiteral("Waiting for the second technical interview"));
    EXPECT_TRUE(cut.startsWith(QStringLiteral("Waiting"))) << cut.toStdString();
    // U+2026 is the single ellipsis character, not three full stops.
    EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
    // The width is only a fair test if this is the font foldedName() measures with; a change of
    // font there has to be made here too.
    const QFontMetrics metrics(VantelStyle::font(VantelStyle::TextStyle::callout, QFont::DemiBold));
    EXPECT_LE(metrics.horizontalAdvance(cut), TrackerBoardView::foldedNameLength);
}

TEST(BoardFieldLineTest, FirstFieldInFieldOrderWithAValue) {
    const QUuid item = QUuid::createUuid(), other = QUuid::createUuid();
    const TrackerField budget{QUuid::createUuid(), QStringLiteral("Budget"), ItemFieldKind::amount};
    const TrackerField owner{QUuid::createUuid(), QStringLiteral("Owner"), ItemFieldKind::person};
    // The first item has both values, listed owner first, yet the expected line follows the order
    // of the field list passed in. The other item has no budget, so Budget is passed over and
    // Owner is used; an item without values gives an empty line.
    const FieldValues values{{item, {{owner.id, QStringLiteral("Ann")}, {budget.id, QStringLiteral("1200")}}},
                             {other, {{owner.id, QStringLiteral("Bob")}}}};
    EXPECT_EQ(TrackerBoardView::fieldLine(item, {budget, owner}, values), QStringLiteral("Budget: 1200"));
    EXPECT_EQ(TrackerBoardView::fieldLine(item, {owner, budget}, values), QStringLiteral("Owner: Ann"));
    EXPECT_EQ(TrackerBoardView::fieldLine(other, {budget, owner}, values), QStringLiteral("Owner: Bob"));
    EXPECT_EQ(TrackerBoardView::fieldLine(QUuid::createUuid(), {budget, owner}, values), QString());
}

TEST_F(BoardTest, DropsActOnlyOnShownItems) {
    // Refused: no store call at all.
    for (const QString& text :
         {uuidString(QUuid::createUuid()), QLatin1Char('{') + uuidString(first) + QLatin1Char('}'),
          QStringLiteral("not an id"), QString()}) {
        EXPECT_FALSE(board->drop(stage(Stage::offer), text)) << text.toStdString();
        // Counted before any settle(), which would run a wrongly queued call and hide it.
        EXPECT_EQ(caller->waiting(), 0u) << text.toStdString();
    }
    // Several ids, one in lower case: each item moves, with its history.
    ASSERT_TRUE(board->drop(stage(Stage::offer),
                            uuidString(first) + QLatin1Char('\n') + uuidString(third).toLower()));
    settle();
    EXPECT_EQ(storedStage(first), stage(Stage::offer));
    EXPECT_EQ(storedStage(third), stage(Stage::offer));
    EXPECT_EQ(storedStage(second), stage(Stage::interview));
    EXPECT_EQ(board->columns()[4].items.size(), 2u);
    // A card on its own column is still asked for.
    ASSERT_TRUE(board->drop(stage(Stage::interview), uuidString(second)));
    // Checked before settle(), while the call still waits. The stage ends up unchanged, so only
    // the waiting call shows that the drop was not skipped.
    EXPECT_GE(caller->waiting(), 1u);
    settle();
    EXPECT_EQ(storedStage(second), stage(Stage::interview));
}

TEST_F(BoardTest, MoveActionsNeverOfferTheOwnStage) {
    // A copy, so the item keeps its old stage and id when the move rebuilds the columns.
    const ApplicationSummary item = board->columns()[1].items.at(0);  // at applied
    const auto actions = board->moveActions(item);
    ASSERT_EQ(actions.size(), 5u);
    for (const auto& action : actions) EXPECT_NE(action.stage, item.stage);
    EXPECT_EQ(actions[0].name, QStringLiteral("Move to Saved"));
    // The actions follow the column order without the item's own stage. Applied, column 1, is left
    // out, so Interview moves from position 3 to 2.
    board->runMoveAction(item, actions[2]);  // Interview
    settle();
    EXPECT_EQ(storedStage(item.id), stage(Stage::interview));

    // The same actions reach assistive technology on the card's list item.
    QAccessibleInterface* list =
        QAccessible::queryAccessibleInterface(board->cardList(stage(Stage::interview)));
    ASSERT_NE(list, nullptr);
    // The two items filed at Interview and the one just moved there.
    ASSERT_EQ(list->childCount(), 3);
    QAccessibleInterface* card = list->child(0);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->role(), QAccessible::ListItem);
    EXPECT_EQ(card->text(QAccessible::Description), TrackerBoardView::cardHint());
    QAccessibleActionInterface* act = card->actionInterface();
    ASSERT_NE(act, nullptr);
    const QStringList names = act->actionNames();
    EXPECT_EQ(names.size(), 6);  // open, and five stages
    EXPECT_FALSE(names.contains(QStringLiteral("Move to Interview")));
    // Read before the action runs, because the card leaves this list with the move.
    const QString name = card->text(QAccessible::Name);
    act->doAction(QStringLiteral("Move to Offer"));
    settle();
    bool atOffer = false;
    const auto columns = board->columns();
    // Rebuilds the accessible name, role then company, to find the moved card. The three items
    // differ in both, so a match can only be that card, and the test need not know which one came
    // first.
    for (const auto& moved : columns[4].items)
        atOffer |= moved.role + QStringLiteral(", ") + moved.companyName == name;
    EXPECT_TRUE(atOffer);
}

TEST_F(BoardTest, NoStagesShowOnlyTheEmptyText) {
    // The board from SetUp stays in use here, so this also checks that an open board follows the
    // model to another tracker.
    const QUuid tracker = run(model->addTracker(QStringLiteral("Deals")));
    ASSERT_EQ(model->trackerID(), tracker);
    EXPECT_FALSE(board->emptyText()->isHidden());
    EXPECT_TRUE(board->scrollArea()->isHidden());
    EXPECT_TRUE(
        board->emptyText()->text().startsWith(QStringLiteral("Add a stage to see this tracker as a board")));
}

}  // namespace
}  // namespace vantel::test
