/*
 * Shows a tracker as a row of stage columns holding cards that can be opened, dragged to another
 * column or moved by assistive actions. Model signals and folding both lead to rebuild, which
 * replaces the whole row with new widgets. A drop or move action does not shift a card itself: it
 * asks the model to set the stage, and the board follows when the model signals. Card texts are
 * worked out during the rebuild and kept with the list, so measuring and painting read the same
 * stored copy.
 */
#include "Home/Views/Tracker/TrackerBoardView.h"

#include "Appearance/Views/ContrastEdge.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/SymbolIcon.h"
#include "Appearance/Views/VantelStyle.h"
#include "Home/Views/Tracker/DeadlineText.h"
#include "Home/Views/Tracker/ItemProgressText.h"
#include "Home/Views/Tracker/QuietText.h"
#include "Tracker/InternshipsModel.h"

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoroTask>

namespace vantel {

namespace {

constexpr int padding = 8;
constexpr int cardPadding = 8;
constexpr int lineGap = 2;

const QString emptyBoard = QString::fromUtf8(
    "Add a stage to see this tracker as a board: right-click it in the sidebar and choose Edit Stages….");

// What one card shows, worked out once per rebuild.
struct CardFace {
    ApplicationSummary item;
    // An empty deadline, quiet or field string takes no line on the card, which makes the card
    // shorter.
    QString deadline;
    bool urgent = false;  // on the attention fill
    QString quiet;
    // When set, the steps are drawn in the progress line even if archived is true; with neither,
    // that line is left out.
    std::optional<QString> steps;
    bool archived = false;
    QString field;
};

// Moves the items one after another, waiting for each change to finish before starting the next.
// The arguments are taken by value because the coroutine goes on after its caller has returned,
// when references would dangle. The model can go away during a wait, so it is tested before each
// item; the remaining items then stay where they are.
QCoro::Task<void> moveEach(QPointer<InternshipsModel> model, std::vector<QUuid> ids, StageRef stage) {
    for (const QUuid& id : ids) {
        if (!model) co_return;
        co_await model->setStage(id, stage);
    }
}

// Shared by cards, columns and folded strips. The contrast edge is painted after the fill so that
// the fill does not cover it. Antialiasing is left switched on in the painter.
void paintPanel(QPainter& painter, const QWidget* widget, const QRectF& shape, double radius,
                const QColor& fill) {
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(shape, radius, radius);
    painter.fillPath(path, fill);
    ContrastEdge::paint(painter, shape, radius, KitEnvironment::appearance(widget));
}

// A fixed snapshot of one column's cards. Its rows do not change after construction, so it sends
// no insert or remove signals; a changed tracker gets a new model through rebuild.
class BoardCards final : public QAbstractListModel {
public:
    explicit BoardCards(std::vector<CardFace> faces, QObject* parent)
        : QAbstractListModel(parent), faces_(std::move(faces)) {}

    // There is no range check: the row must be at least 0 and below the number of cards.
    const CardFace& face(int row) const { return faces_[std::size_t(row)]; }

    int rowCount(const QModelIndex& parent) const override {
        // The list is flat, so only the invalid root index has rows; a card reports none beneath
        // it.
        return parent.isValid() ? 0 : int(faces_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= int(faces_.size())) return {};
        const CardFace& card = face(index.row());
        switch (role) {
            // The delegate paints from the CardFace, so this text serves whatever asks the model
            // itself, such as the view's search by typed letters.
            case Qt::DisplayRole:
                return card.item.role;
            case Qt::AccessibleTextRole:
                return card.item.role + QStringLiteral(", ") + card.item.companyName;
            case Qt::AccessibleDescriptionRole:
                return TrackerBoardView::cardHint();
            default:
                return {};
        }
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        // Cards can be dragged but carry no drop flag, because the widget around the list takes
        // the drop for the whole column.
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled
                               : Qt::NoItemFlags;
    }
    QStringList mimeTypes() const override { return {QStringLiteral("text/plain")}; }
    QMimeData* mimeData(const QModelIndexList& indexes) const override {
        QStringList ids;
        // The list is set to single selection, so a drag normally carries one line of text;
        // several indexes would give one line each.
        for (const QModelIndex& index : indexes)
            if (index.isValid()) ids.push_back(TrackerBoard::dragText(face(index.row()).item.id));
        // Handed to the caller, which owns it from here on.
        auto* data = new QMimeData;
        data->setText(ids.join(QLatin1Char('\n')));
        return data;
    }
    // After a completed move the view asks its model to remove the dragged rows. removeRows is not
    // overridden, and the base version refuses, so the card stays in this snapshot until a rebuild
    // replaces it.
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction | Qt::CopyAction; }

private:
    std::vector<CardFace> faces_;
};

// Measuring and painting both go through lines(), so a card's height and the places of its texts
// agree. The delegate works only on a BoardCards model, since index.model() is cast without a
// check.
class CardDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // A null rect stands for a line the card does not show.
    struct Lines {
        QRect role, company, deadline, quiet, progress, field;
    };

    // Stacks the lines from the top of the rect, with y as the next free pixel row. Take a rect
    // starting at 0, a role 18 high and a caption font 14 high: the role covers rows 8 to 25, the
    // company 28 to 41, and the next line shown starts at 44. A line that is not shown adds
    // neither height nor gap.
    static Lines lines(const CardFace& card, const QRect& rect) {
        const QFontMetrics title(VantelStyle::font(VantelStyle::TextStyle::callout, QFont::Medium));
        const QFontMetrics caption(VantelStyle::font(VantelStyle::TextStyle::caption));
        // Kept at 1 or more: a rect 10 wide would otherwise give 10 - 16 = -6.
        const int width = std::max(rect.width() - 2 * cardPadding, 1);
        Lines out;
        int y = rect.top() + cardPadding;
        // The tall measuring rect lets the role wrap as far as it needs, then the height is cut to
        // two lines. At 18 per line, a role that wraps to three lines measures 54 and gets 36.
        const int roleHeight =
            std::min(title.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, card.item.role).height(),
                     2 * title.lineSpacing());
        // At least one line high, so an empty role still keeps its place above the company.
        out.role = QRect(rect.left() + cardPadding, y, width, std::max(roleHeight, title.height()));
        // QRect::bottom() is the last row inside the rect, not the one after it, hence the added 1
        // here and in the lambda below.
        y = out.role.bottom() + 1;
        const auto next = [&](bool shown) {
            if (!shown) return QRect();
            y += lineGap;
            const QRect line(rect.left() + cardPadding, y, width, caption.height());
            y = line.bottom() + 1;
            return line;
        };
        out.company = next(true);
        out.deadline = next(!card.deadline.isEmpty());
        out.quiet = next(!card.quiet.isEmpty());
        out.progress = next(card.steps || card.archived);
        out.field = next(!card.field.isEmpty());
        return out;
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto* cards = static_cast<const BoardCards*>(index.model());
        // The width the card is painted at: the list's viewport less the spacing around it.
        int width = TrackerBoardView::columnWidth - 2 * padding - 4;
        // The width decides how the role wraps and so how tall the card is, which is why the real
        // viewport is preferred. The fallback serves a list that has no width yet; its last 4 is
        // the list spacing of 2 on both sides.
        if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
            if (const auto* list = qobject_cast<const QListView*>(view);
                list && list->viewport()->width() > 0)
                width = list->viewport()->width() - 2 * list->spacing();
        // A height of 0 will do, because lines() reads only the left, top and width.
        const QRect rect(0, 0, width, 0);
        const Lines at = lines(cards->face(index.row()), rect);
        int bottom = at.company.bottom();
        // The last line shown sets the height. In the example at lines(), a card with role and
        // company alone ends at row 41 and is 41 + 1 + 8 = 50 high.
        for (const QRect& line : {at.deadline, at.quiet, at.progress, at.field})
            if (!line.isNull()) bottom = std::max(bottom, line.bottom());
        return {rect.width(), bottom + 1 + cardPadding};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const auto* cards = static_cast<const BoardCards*>(index.model());
        const CardFace& card = cards->face(index.row());
        const QWidget* widget = option.widget;
        painter->save();
        // The half pixel on each side keeps the smoothed outline within the card's own rect.
        const QRectF shape = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
        paintPanel(*painter, widget, shape, 8, VantelStyle::chipFill(KitEnvironment::appearance(widget)));
        const Lines at = lines(card, option.rect);
        const QColor ink = KitEnvironment::color(widget, VantelTheme::Token::ink);
        const QColor secondary = KitEnvironment::color(widget, VantelTheme::Token::inkSecondary);
        const QFont caption = VantelStyle::font(VantelStyle::TextStyle::caption);
        const QFontMetrics captionMetrics(caption);
        painter->setFont(VantelStyle::font(VantelStyle::TextStyle::callout, QFont::Medium));
        painter->setPen(ink);
        painter->drawText(at.role, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, card.item.role);
        painter->setFont(caption);
        // Passes over lines that are not shown, so a caller need not test first. It sets the pen
        // but not the font, and measures with the caption metrics, so the painter must hold the
        // caption font when it is called.
        const auto line = [&](const QRect& rect, const QString& text, const QColor& colour) {
            if (rect.isNull()) return;
            painter->setPen(colour);
            painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter,
                              captionMetrics.elidedText(text, Qt::ElideRight, rect.width()));
        };
        line(at.company, card.item.companyName, secondary);
        if (!at.deadline.isNull()) {
            if (card.urgent) {
                // The "soon" pill: semibold caption on the attention fill, as the list row draws it.
                const QFont bold = VantelStyle::font(VantelStyle::TextStyle::caption, QFont::DemiBold);
                const QFontMetrics boldMetrics(bold);
                // The pill follows its words, with 4 pixels on either side: words 40 wide give a
                // pill 48 wide.
                const int width = boldMetrics.horizontalAdvance(card.deadline) + 8;
                QPainterPath pill;
                pill.addRoundedRect(
                    QRectF(at.deadline.left(), at.deadline.top(), width, at.deadline.height()), 4, 4);
                painter->fillPath(pill, KitEnvironment::color(widget, VantelTheme::Token::attention));
                painter->setFont(bold);
                painter->setPen(KitEnvironment::color(widget, VantelTheme::Token::onAttention));
                painter->drawText(
                    at.deadline.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    boldMetrics.elidedText(card.deadline, Qt::ElideRight, at.deadline.width() - 4));
                // Puts the caption font back, since the lines that follow rely on it.
                painter->setFont(caption);
            } else {
                line(at.deadline, card.deadline, secondary);
            }
        }
        const int size = captionMetrics.height();
        // A style option may come without a widget; the symbols are then made at plain scale.
        const qreal ratio = widget ? widget->devicePixelRatioF() : 1.0;
        if (!at.quiet.isNull()) {
            // "Quiet N days" with its moon, as the list row shows it.
            painter->drawPixmap(at.quiet.left(), at.quiet.top() + (at.quiet.height() - size) / 2,
                                SymbolIcon::pixmap(QStringLiteral("moon.zzz"), size, secondary, ratio));
            // Text begins after the symbol and a gap of 4. Moving only the left edge also narrows
            // the rect, so with a symbol 14 wide the text is cut 18 pixels sooner and still ends
            // inside the card.
            line(at.quiet.adjusted(size + 4, 0, 0, 0), card.quiet, secondary);
        }
        if (!at.progress.isNull()) {
            const QString symbol = card.steps ? QStringLiteral("checklist") : QStringLiteral("archivebox");
            painter->drawPixmap(at.progress.left(), at.progress.top(),
                                SymbolIcon::pixmap(symbol, size, secondary, ratio));
            line(at.progress.adjusted(size + 4, 0, 0, 0),
                 card.steps ? *card.steps : QStringLiteral("Archived"), secondary);
        }
        line(at.field, card.field, secondary);
        painter->restore();
    }
};

// A column's card list. Assistive technology meets each card as a list item with the
// actions "Open" and "Move to …" for every other stage.
class CardList final : public QListView {
    Q_OBJECT
public:
    CardList(TrackerBoardView* board, QWidget* parent) : QListView(parent), board_(board) {}
    TrackerBoardView* board() const { return board_; }
    // The cast holds because column() gives the list a BoardCards model.
    const BoardCards* cards() const { return static_cast<const BoardCards*>(model()); }

protected:
    void focusInEvent(QFocusEvent* event) override {
        // Reached by Tab, the column stands on its first card (not chosen), so Return opens
        // it and a screen reader names it.
        if (event->reason() != Qt::MouseFocusReason && !currentIndex().isValid() && model() &&
            model()->rowCount() > 0)
            selectionModel()->setCurrentIndex(model()->index(0, 0), QItemSelectionModel::NoUpdate);
        QListView::focusInEvent(event);
    }

private:
    // Turns null when the board is destroyed, so users of board() test it first.
    QPointer<TrackerBoardView> board_;
};

// Stands for one card by its row number, not by its item. Assistive technology may keep the object
// after the list has gone, so the list pointer is guarded and isValid() checks list, model and row
// again before a card is read.
class CardAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    CardAccessible(CardList* list, int row) : list_(list), row_(row) {}

    bool isValid() const override { return list_ && list_->model() && row_ < list_->model()->rowCount(); }
    // A card is painted by the delegate and has no QObject of its own.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return list_ ? list_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(list_.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override {
        if (!isValid()) return {};
        const QModelIndex index = list_->model()->index(row_, 0);
        if (kind == QAccessible::Name) return index.data(Qt::AccessibleTextRole).toString();
        if (kind == QAccessible::Description) return TrackerBoardView::cardHint();
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        // visualRect answers in viewport coordinates, while accessibility works in screen
        // coordinates, so the corner is mapped and the size kept.
        const QRect shown = list_->visualRect(list_->model()->index(row_, 0));
        return QRect(list_->viewport()->mapToGlobal(shown.topLeft()), shown.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.focusable = true;
        state.selectable = true;
        // A card scrolled out of view remains a child of the list but is reported as invisible and
        // offscreen.
        if (!isValid() || !list_->isVisible() ||
            !list_->viewport()->rect().intersects(list_->visualRect(list_->model()->index(row_, 0)))) {
            state.invisible = true;
            state.offscreen = true;
        }
        return state;
    }
    // Qt finds the action methods through this cast; without it the card would offer no actions.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override {
        // The press action comes first, then one entry per possible move. A move's shown text,
        // such as "Move to Offer", is also its name, and doAction compares against that text.
        QStringList names{pressAction()};
        for (const auto& action : moves()) names.push_back(action.name);
        return names;
    }
    QString localizedActionName(const QString& name) const override {
        return name == pressAction() ? QStringLiteral("Open") : name;
    }
    void doAction(const QString& name) override {
        if (!isValid()) return;
        const QModelIndex index = list_->model()->index(row_, 0);
        if (name == pressAction()) {
            // Sends the list's own click signal, so opening a card this way runs the same handler
            // as a mouse click.
            Q_EMIT list_->clicked(index);
            return;
        }
        // A copy, so the item does not depend on the list's snapshot while the move runs.
        const ApplicationSummary item = list_->cards()->face(row_).item;
        for (const auto& action : moves())
            if (action.name == name && list_->board()) list_->board()->runMoveAction(item, action);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // The moves are asked of the board on each call, so their names follow the model's present
    // stages, while the item's own stage comes from the card snapshot. An invalid card or a
    // missing board gives no moves.
    std::vector<TrackerBoardView::MoveAction> moves() const {
        if (!isValid() || !list_->board()) return {};
        return list_->board()->moveActions(list_->cards()->face(row_).item);
    }
    QPointer<CardList> list_;
    int row_;
};

// Presents the column as a list whose children are made on demand and remembered by row.
// Registering a child puts it in Qt's accessibility cache, which does not drop it along with this
// object, so the destructor deletes each one by its id.
class CardListAccessible final : public QAccessibleWidget {
public:
    explicit CardListAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::List) {}
    ~CardListAccessible() override {
        for (const QAccessible::Id id : std::as_const(cards_)) QAccessible::deleteAccessibleInterface(id);
    }
    int childCount() const override { return list()->model() ? list()->model()->rowCount() : 0; }
    QAccessibleInterface* child(int row) const override {
        if (row < 0 || row >= childCount()) return nullptr;
        // Each row gets one interface, which later calls return again, so a card keeps its
        // identity for assistive technology.
        if (!cards_.contains(row))
            cards_.insert(row, QAccessible::registerAccessibleInterface(new CardAccessible(list(), row)));
        return QAccessible::accessibleInterface(cards_.value(row));
    }
    // Looks only through the children already made by child(); an interface from elsewhere gives
    // -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (auto it = cards_.cbegin(); it != cards_.cend(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child) return it.key();
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // The point arrives in screen coordinates. One that falls between cards or below the last
        // has no index and gives no child.
        const QModelIndex index = list()->indexAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }

private:
    CardList* list() const { return static_cast<CardList*>(widget()); }
    mutable QHash<int, QAccessible::Id> cards_;
};

// Qt offers its factories objects of many kinds. Returning null for whatever is not a CardList
// leaves the choice to the other factories and Qt's defaults.
QAccessibleInterface* cardListFactory(const QString&, QObject* object) {
    auto* list = qobject_cast<CardList*>(object);
    return list ? new CardListAccessible(list) : nullptr;
}

// The drop target every column shares, open or folded.
bool acceptsDrop(TrackerBoardView* board, const StageRef& stage, QDropEvent* event, bool perform) {
    const QMimeData* data = event->mimeData();
    if (!board || !data || !data->hasText()) return false;
    // While a drag hovers, the text is only tested for items shown on this board and nothing is
    // moved. The drop itself makes the same test inside drop(), so both give the same answer while
    // the items stay the same.
    if (!perform) return !TrackerBoard::droppedItems(data->text(), board->shownItems()).empty();
    return board->drop(stage, data->text());
}

// Panel of an open column and its drop target. The card list and its viewport refuse drops, so a
// drag over the cards passes up to this frame, which knows the stage.
class StageColumnFrame final : public QWidget {
public:
    StageColumnFrame(TrackerBoardView* board, StageRef stage, QWidget* parent)
        : QWidget(parent), board_(board), stage_(std::move(stage)) {
        setAcceptDrops(true);
        setFixedWidth(TrackerBoardView::columnWidth);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintPanel(painter, this, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12,
                   VantelStyle::cardFill(KitEnvironment::appearance(this)));
    }
    void dragEnterEvent(QDragEnterEvent* event) override { settle(event, false); }
    void dragMoveEvent(QDragMoveEvent* event) override { settle(event, false); }
    void dropEvent(QDropEvent* event) override { settle(event, true); }

private:
    // Enter and move events derive from QDropEvent, so one routine answers all three. Only the
    // real drop sets perform. A refused event is ignored, which tells the drag that this spot
    // takes nothing.
    void settle(QDropEvent* event, bool perform) {
        if (acceptsDrop(board_, stage_, event, perform))
            event->acceptProposedAction();
        else
            event->ignore();
    }
    QPointer<TrackerBoardView> board_;
    StageRef stage_;
};

// A folded column as one tall button, so a click anywhere on it unfolds the stage. It takes drops
// as an open column does, and an item can be moved there without unfolding it.
class FoldedStrip final : public QAbstractButton {
public:
    FoldedStrip(TrackerBoardView* board, StageInfo stage, int count, QWidget* parent)
        : QAbstractButton(parent), board_(board), stage_(std::move(stage)), count_(count) {
        setAcceptDrops(true);
        setFixedWidth(TrackerBoardView::foldedWidth);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        setCursor(Qt::PointingHandCursor);
        // Tab reaches the strip, but a mouse click does not give it the focus.
        setFocusPolicy(Qt::TabFocus);
        setToolTip(QStringLiteral("Show ") + stage_.name);
        setAccessibleName(stage_.name + QStringLiteral(", ") + TrackerBoardView::countWords(count_) +
                          QStringLiteral(", folded"));
        setAccessibleDescription(QStringLiteral("Unfolds the column."));
    }

    QSize sizeHint() const override { return {TrackerBoardView::foldedWidth, 240}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintPanel(painter, this, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12,
                   VantelStyle::cardFill(KitEnvironment::appearance(this)));
        const QColor secondary = KitEnvironment::color(this, VantelTheme::Token::inkSecondary);
        // y runs down the strip. With a caption 14 high, the chevron starts at 8, the count at 8 +
        // 12 + 8 = 28 and the name box at 28 + 14 + 8 = 50.
        int y = padding;
        const int chevron = 12;
        painter.drawPixmap(
            (width() - chevron) / 2, y,
            SymbolIcon::pixmap(QStringLiteral("chevron.right"), chevron, secondary, devicePixelRatioF()));
        y += chevron + padding;
        QFont caption = VantelStyle::font(VantelStyle::TextStyle::caption);
        caption.setStyleHint(QFont::Monospace);
        painter.setFont(caption);
        painter.setPen(secondary);
        const int captionHeight = QFontMetrics(caption).height();
        painter.drawText(QRect(0, y, width(), captionHeight), Qt::AlignHCenter | Qt::AlignVCenter,
                         QString::number(count_));
        y += captionHeight + padding;
        // A 20 x 140 box holding the name turned a quarter turn clockwise.
        const QRectF box((width() - 20) / 2.0, y, 20, TrackerBoardView::foldedNameLength);
        painter.save();
        // Rotation turns about the origin, so the origin is first moved to the middle of the box.
        // The text is then laid out in a wide, flat rect around zero, which the turn fits onto the
        // tall box. Left-aligned text therefore starts at the top and reads downwards.
        painter.translate(box.center());
        painter.rotate(90);
        painter.setFont(VantelStyle::font(VantelStyle::TextStyle::callout, QFont::DemiBold));
        painter.setPen(KitEnvironment::color(this, VantelTheme::Token::ink));
        painter.drawText(
            QRectF(-TrackerBoardView::foldedNameLength / 2.0, -10, TrackerBoardView::foldedNameLength, 20),
            Qt::AlignLeft | Qt::AlignVCenter, TrackerBoardView::foldedName(stage_.name));
        painter.restore();
    }
    void dragEnterEvent(QDragEnterEvent* event) override { settle(event, false); }
    void dragMoveEvent(QDragMoveEvent* event) override { settle(event, false); }
    void dropEvent(QDropEvent* event) override { settle(event, true); }

private:
    void settle(QDropEvent* event, bool perform) {
        if (acceptsDrop(board_, stage_.ref, event, perform))
            event->acceptProposedAction();
        else
            event->ignore();
    }
    QPointer<TrackerBoardView> board_;
    StageInfo stage_;
    int count_;
};

// The parent must not be null: the icon takes its colour and pixel ratio from it. The label serves
// as both tooltip and accessible name, since the button shows no words.
QToolButton* symbolButton(const QString& symbol, const QString& label, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(
        QIcon(SymbolIcon::pixmap(symbol, 14, KitEnvironment::color(parent, VantelTheme::Token::inkSecondary),
                                 parent->devicePixelRatioF())));
    button->setAutoRaise(true);
    button->setToolTip(label);
    button->setAccessibleName(label);
    return button;
}

}  // namespace

TrackerBoardView::TrackerBoardView(InternshipsModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    // The static local runs its initializer once per process, so further boards do not install the
    // factory again. It comes before rebuild() makes the first card list.
    static const bool installed = [] {
        QAccessible::installFactory(cardListFactory);
        return true;
    }();
    Q_UNUSED(installed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    empty_ = new QLabel(emptyBoard, this);
    empty_->setWordWrap(true);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setFixedWidth(260);
    QPalette palette = empty_->palette();
    palette.setColor(QPalette::WindowText, KitEnvironment::color(this, VantelTheme::Token::inkSecondary));
    empty_->setPalette(palette);
    layout->addWidget(empty_, 1, Qt::AlignCenter);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // Scroll bars only where there is more to see: an empty column or a board that fits has none.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The board scrolls only sideways; each column's list scrolls its own cards up and down.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the host fill the scroll area, so the columns can stretch to the full height.
    scroll_->setWidgetResizable(true);
    auto* host = new QWidget;
    host->setAutoFillBackground(false);
    auto* hostLayout = new QHBoxLayout(host);
    hostLayout->setContentsMargins(32, 12, 32, 12);
    hostLayout->setSpacing(0);
    // The host is made without a parent; the scroll area takes ownership of it here.
    scroll_->setWidget(host);
    scroll_->viewport()->setAutoFillBackground(false);
    layout->addWidget(scroll_, 1);
    // Stages decide the columns, groups supply the items, and fields and values feed a card's last
    // line. A change to any of them replaces the row, so nothing is patched in place.
    for (auto signal : {&InternshipsModel::stagesChanged, &InternshipsModel::groupsChanged,
                        &InternshipsModel::fieldsChanged, &InternshipsModel::valuesChanged})
        connect(&model_, signal, this, &TrackerBoardView::rebuild);
    // Shows what the model already holds, without waiting for its first signal.
    rebuild();
}

// Only 1 takes the singular: 0 gives "0 items" and 1 gives "1 item".
QString TrackerBoardView::countWords(int count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" item") : QStringLiteral(" items"));
}

// Measures with the same font the strip paints the name in, so the shortened name fits the length
// of its turned box.
QString TrackerBoardView::foldedName(const QString& name) {
    const QFontMetrics metrics(VantelStyle::font(VantelStyle::TextStyle::callout, QFont::DemiBold));
    return metrics.elidedText(name, Qt::ElideRight, foldedNameLength);
}

// Takes the first field, in the order of `fields`, that has a value stored for the item. With
// fields City and Source and only Source stored as "Fair", the line is "Source: Fair". An item
// with no stored values, or with none for these fields, gives an empty string and so no line on
// the card.
QString TrackerBoardView::fieldLine(const QUuid& item, const std::vector<TrackerField>& fields,
                                    const FieldValues& values) {
    const auto stored = values.constFind(item);
    if (stored == values.constEnd()) return {};
    for (const TrackerField& field : fields)
        if (const auto value = stored->constFind(field.id); value != stored->constEnd())
            return field.name + QStringLiteral(": ") + *value;
    return {};
}

QString TrackerBoardView::cardHint() {
    return QStringLiteral("Opens it. Drag to another stage to move it, or use the actions to move it.");
}

// Joins the company groups into one list in the order the model gives them. The items are copies,
// so the result does not depend on the groups staying as they are.
std::vector<ApplicationSummary> TrackerBoardView::shownItems() const {
    std::vector<ApplicationSummary> items;
    for (const CompanyGroup& group : model_.groups())
        items.insert(items.end(), group.applications.begin(), group.applications.end());
    return items;
}

std::vector<TrackerBoard::Column> TrackerBoardView::columns() const {
    return TrackerBoard::columns(model_.stages(), shownItems());
}

// The stage is looked up first, because the folding rule needs its full info as well as the user's
// toggles. A stage the model does not list counts as open.
bool TrackerBoardView::isFolded(const StageRef& stage) const {
    for (const StageInfo& info : model_.stages())
        if (info.ref == stage) return TrackerBoard::isFolded(info, flipped_);
    return false;
}

// Offers each stage except the one the item is stored in: with stages A, B and C, an item in B
// gets "Move to A" and "Move to C".
std::vector<TrackerBoardView::MoveAction> TrackerBoardView::moveActions(
    const ApplicationSummary& item) const {
    std::vector<MoveAction> actions;
    for (const StageInfo& stage : model_.stages())
        if (stage.ref != item.stage) actions.push_back({QStringLiteral("Move to ") + stage.name, stage.ref});
    return actions;
}

// Starts the change without waiting for it to finish. The card stays in its column until a model
// signal leads to a rebuild.
void TrackerBoardView::runMoveAction(const ApplicationSummary& item, const MoveAction& action) {
    model_.setStage(item.id, action.stage);
}

// Only items now shown on the board can be dropped, and text that yields none is refused. True
// means the drop was taken, not that the moves have finished.
bool TrackerBoardView::drop(const StageRef& stage, const QString& text) {
    std::vector<QUuid> ids = TrackerBoard::droppedItems(text, shownItems());
    if (ids.empty()) return false;
    // The ids are moved into the coroutine, which keeps them after this function returns; its
    // result is not waited for.
    moveEach(QPointer<InternshipsModel>(&model_), std::move(ids), stage);
    return true;
}

// flipped_ records that a stage was toggled, not whether it is folded; TrackerBoard::isFolded
// works that out from the mark and the stage's info. A second toggle removes the mark and brings
// back the first state. The marks are kept across rebuilds.
void TrackerBoardView::toggle(const StageRef& stage) {
    if (flipped_.contains(stage))
        flipped_.remove(stage);
    else
        flipped_.insert(stage);
    // The button whose click led here sits in the row being replaced, which is one reason
    // rebuild() puts off deleting it.
    rebuild();
}

QWidget* TrackerBoardView::folded(const TrackerBoard::Column& column) {
    auto* strip = new FoldedStrip(this, column.stage, int(column.items.size()), row_);
    // The stage reference is copied into the handler, since `column` lives only as long as the
    // rebuild that made it.
    connect(strip, &QAbstractButton::clicked, this, [this, ref = column.stage.ref] { toggle(ref); });
    return strip;
}

// Builds an open column, a header above its card list. The frame becomes a child of row_, so
// rebuild() must have made the new row before calling this.
QWidget* TrackerBoardView::column(const TrackerBoard::Column& column) {
    auto* frame = new StageColumnFrame(this, column.stage.ref, row_);
    frame->setAccessibleName(column.stage.name + QStringLiteral(", ") + countWords(int(column.items.size())));
    auto* stack = new QVBoxLayout(frame);
    stack->setContentsMargins(padding, padding, padding, padding);
    stack->setSpacing(4);
    auto* header = new QHBoxLayout;
    auto* name = new KitLabel(column.stage.name, VantelStyle::TextStyle::callout, VantelTheme::Token::ink,
                              QFont::DemiBold, frame);
    name->setAccessibleName(column.stage.name);
    auto* count = new KitLabel(QString::number(column.items.size()), VantelStyle::TextStyle::caption,
                               VantelTheme::Token::inkSecondary, QFont::Normal, frame);
    auto* fold =
        symbolButton(QStringLiteral("chevron.backward"), QStringLiteral("Fold ") + column.stage.name, frame);
    connect(fold, &QToolButton::clicked, this, [this, ref = column.stage.ref] { toggle(ref); });
    header->addWidget(name, 1);
    header->addWidget(count);
    header->addWidget(fold);
    stack->addLayout(header);

    std::vector<CardFace> faces;
    faces.reserve(column.items.size());
    for (const ApplicationSummary& item : column.items) {
        // Values go in by position, in the order CardFace declares its fields; a change to that
        // order has to be repeated here.
        CardFace face{item, {}, false, {}, {}, false, {}};
        const DeadlineState state = model_.deadlineState(item);
        face.deadline = DeadlineText::words(state, model_.zone, model_.locale).first;
        // Only the "soon" case gets the filled pill; other deadlines with words are drawn as plain
        // secondary text.
        face.urgent = state.which == DeadlineState::Case::soon;
        face.quiet = QuietText::text(model_.quietDays(item));
        const ItemProgressText::Words progress = ItemProgressText::words(item);
        face.steps = progress.steps;
        face.archived = progress.archived;
        face.field = fieldLine(item.id, model_.fields(), model_.values());
        faces.push_back(std::move(face));
    }
    auto* list = new CardList(this, frame);
    auto* cards = new BoardCards(std::move(faces), list);
    // The view owns neither its model nor its delegate, so both are made as children of the list
    // and are deleted with it.
    list->setModel(cards);
    list->setItemDelegate(new CardDelegate(list));
    list->setFrameShape(QFrame::NoFrame);
    list->setSpacing(2);
    // Cards differ in height with the lines they show, so the view has to measure each one and not
    // reuse the first card's size.
    list->setUniformItemSizes(false);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The cards take the width left beside a scroll bar when one comes.
    list->setResizeMode(QListView::Adjust);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setDragEnabled(true);
    list->setDragDropMode(QAbstractItemView::DragOnly);
    list->setDefaultDropAction(Qt::MoveAction);
    // Both the list and its viewport must refuse drops, or a drag over the cards would stop here
    // and not reach the column frame.
    list->setAcceptDrops(false);
    list->viewport()->setAcceptDrops(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setAutoFillBackground(false);
    list->viewport()->setAutoFillBackground(false);
    list->setAccessibleName(column.stage.name);
    const QPointer<InternshipsModel> model(&model_);
    // `cards` can be held as a plain pointer because it belongs to the list whose signals run this
    // handler. The model is guarded, as it is not owned here.
    const auto open = [model, cards](const QModelIndex& index) {
        if (model && index.isValid()) model->select(cards->face(index.row()).item.id);
    };
    connect(list, &QListView::clicked, this, open);
    // Return on the card with the keyboard.
    connect(list, &QListView::activated, this, open);
    stack->addWidget(list, 1);
    // These pointers hold only until the next rebuild, which empties the map before making new
    // lists.
    lists_.insert(column.stage.ref, list);
    return frame;
}

// Replaces the whole row in a set order: work out the columns, retire the old row, forget its
// widgets, make the new row, then fill it. With no columns, the hint is shown in place of the
// scroll area and the new row stays empty.
void TrackerBoardView::rebuild() {
    const auto built = columns();
    const bool none = built.empty();
    empty_->setVisible(none);
    scroll_->setVisible(!none);
    // The old row may be the one taking a drop right now: it goes once control returns.
    if (row_) {
        // Deletion waits for the event loop, so the old row is hidden at once; otherwise it would
        // share the host with the new one until then.
        row_->hide();
        row_->deleteLater();
    }
    // Both maps point into the old row, so they are emptied before its widgets are deleted.
    columnWidgets_.clear();
    lists_.clear();
    // Must be set before the loop below, since folded() and column() both use row_ as the parent
    // of what they make.
    row_ = new QWidget(scroll_->widget());
    auto* line = new QHBoxLayout(row_);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    for (const TrackerBoard::Column& each : built) {
        QWidget* widget = TrackerBoard::isFolded(each.stage, flipped_) ? folded(each) : column(each);
        columnWidgets_.insert(each.stage.ref, widget);
        line->addWidget(widget);
    }
    // Takes up the spare width, so columns of fixed width stay together at the left.
    line->addStretch(1);
    // The cast holds because the constructor gave the host a QHBoxLayout. The old row leaves that
    // layout by itself when it is deleted.
    auto* hostLayout = static_cast<QHBoxLayout*>(scroll_->widget()->layout());
    hostLayout->addWidget(row_, 1);
    row_->show();
}

}  // namespace vantel

#include "TrackerBoardView.moc"
