// The tracker as a board: one column of cards per stage, side by side in a horizontal
// scroll area. Rejected and ending stages start folded to narrow strips; the user turns
// any column the other way (`flipped`, never stored). A card click opens the item; a
// card dragged onto another column, or its "Move to …" action, moves the item. Every
// drop is checked: only lines naming items this board shows are acted on.
//
// Keeps nothing but the fold turns; redraws from the model after every change.
#pragma once

#include "Notes/Organizer/ApplicationServing.h"
#include "Notes/Organizer/ApplicationSummary.h"
#include "Notes/Organizer/StageInfo.h"
#include "Tracker/TrackerBoard.h"

#include <QHash>
#include <QSet>
#include <QWidget>

#include <vector>

class QLabel;
class QListView;
class QScrollArea;
class QHBoxLayout;

namespace vantel {

class InternshipsModel;

class TrackerBoardView : public QWidget {
    Q_OBJECT
public:
    static constexpr int columnWidth = 180;
    static constexpr int foldedWidth = 36;
    static constexpr int foldedNameLength = 140;

    explicit TrackerBoardView(InternshipsModel& model, QWidget* parent = nullptr);

    struct MoveAction {
        QString name;  // "Move to Interview"
        StageRef stage;
    };
    // Every stage but the item's own, in stage order.
    std::vector<MoveAction> moveActions(const ApplicationSummary& item) const;
    void runMoveAction(const ApplicationSummary& item, const MoveAction& action);

    // The drop of `text` on the stage's column: true when it names at least one shown
    // item, whose moves then start one after another; false with no call otherwise.
    bool drop(const StageRef& stage, const QString& text);
    void toggle(const StageRef& stage);
    const QSet<StageRef>& flipped() const { return flipped_; }

    std::vector<TrackerBoard::Column> columns() const;
    // The items in the order the list shows them.
    std::vector<ApplicationSummary> shownItems() const;

    QLabel* emptyText() const { return empty_; }
    QScrollArea* scrollArea() const { return scroll_; }
    QWidget* columnWidget(const StageRef& stage) const { return columnWidgets_.value(stage); }
    QListView* cardList(const StageRef& stage) const { return lists_.value(stage); }
    bool isFolded(const StageRef& stage) const;

    static QString countWords(int count);  // "1 item", "3 items"
    // A folded strip's name: cut at its end to the 140 points it is turned in.
    static QString foldedName(const QString& name);
    static QString cardHint();
    // "Budget: 1200": the first field, in field order, with a value for the item; empty for none.
    static QString fieldLine(const QUuid& item, const std::vector<TrackerField>& fields,
                             const FieldValues& values);

private:
    void rebuild();
    QWidget* folded(const TrackerBoard::Column& column);
    QWidget* column(const TrackerBoard::Column& column);

    InternshipsModel& model_;
    QSet<StageRef> flipped_;
    QLabel* empty_;
    QScrollArea* scroll_;
    QWidget* row_ = nullptr;
    QHash<StageRef, QWidget*> columnWidgets_;
    QHash<StageRef, QListView*> lists_;
    bool rebuildQueued_ = false;
};

}  // namespace vantel
