/*
 * Keeps a header widget laid over the first row of an item view while the view scrolls. The lead
 * sits in a clip widget that is a sibling of the view. measure() reports the lead's height so that
 * the owner can size the row, and place() reads the row's position back and fits clip and lead to
 * it. Scrolling places at once; changes of model, size or layout go through schedule(), which
 * waits for the event loop.
 */
#include "Home/Views/Emails/ScrollingLead.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEvent>
#include <QScrollBar>
#include <QTimer>

namespace vantel {

ScrollingLead::ScrollingLead(QAbstractItemView* view, QWidget* lead,
                             std::function<void(int height)> heightChanged)
    : QObject(view), view_(view), lead_(lead), heightChanged_(std::move(heightChanged)) {
    Q_ASSERT(view->parentWidget());
    // The clip shows only the part of the lead that lies over the list.
    clip_ = new QWidget(view->parentWidget());
    clip_->setObjectName(QStringLiteral("scrollingLead"));
    lead->setParent(clip_);
    lead->show();
    clip_->installEventFilter(this);
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
    lead->installEventFilter(this);
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &ScrollingLead::place);
    connect(view->verticalScrollBar(), &QScrollBar::rangeChanged, this, &ScrollingLead::schedule);
    // Only the model the view has at this moment is followed, so the view needs its model before
    // the lead is made.
    if (QAbstractItemModel* model = view->model()) {
        connect(model, &QAbstractItemModel::modelReset, this, &ScrollingLead::schedule);
        connect(model, &QAbstractItemModel::layoutChanged, this, &ScrollingLead::schedule);
        connect(model, &QAbstractItemModel::rowsInserted, this, &ScrollingLead::schedule);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &ScrollingLead::schedule);
        connect(model, &QAbstractItemModel::dataChanged, this, &ScrollingLead::schedule);
    }
    // The clip belongs to the view's parent, so it would outlive the view without this.
    connect(view, &QObject::destroyed, clip_, &QObject::deleteLater);
    measure();
    schedule();
}

int ScrollingLead::height() const {
    if (!lead_ || !view_) return 0;
    const int width = view_->width();
    return lead_->hasHeightForWidth() ? lead_->heightForWidth(width) : lead_->sizeHint().height();
}

void ScrollingLead::measure() {
    const int now = height();
    // height_ starts at -1, so the first measure always reports, even a height of 0. Later equal
    // heights stop here, which ends the round in which a new row height changes the model and
    // brings place() back.
    if (now == height_) return;
    height_ = now;
    if (heightChanged_) heightChanged_(now);
}

// Many signals in one turn of the event loop end in a single place(), run after the code that
// raised them has returned.
void ScrollingLead::schedule() {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        pending_ = false;
        place();
    });
}

void ScrollingLead::place() {
    if (!view_ || !clip_ || !lead_) return;
    measure();
    QAbstractItemModel* model = view_->model();
    const QModelIndex first = model && model->rowCount() > 0 ? model->index(0, 0) : QModelIndex();
    // Visibility is asked relative to the parent, so a view hidden by itself hides the clip, while
    // a page not yet on screen is still laid out.
    if (!first.isValid() || !view_->isVisibleTo(view_->parentWidget())) {
        clip_->hide();
        return;
    }
    QWidget* parent = clip_->parentWidget();
    const QRect row = view_->visualRect(first);
    const QPoint top = view_->viewport()->mapTo(parent, QPoint(0, row.top()));
    const QRect list(view_->mapTo(parent, QPoint(0, 0)), view_->size());
    const QRect whole(list.left(), top.y(), list.width(), height_);
    // The scroll bar stays in sight beside the lead.
    const QScrollBar* bar = view_->verticalScrollBar();
    const int beside = bar->isVisibleTo(view_) ? bar->width() : 0;
    // The part of the lead inside the viewport, in the parent's coordinates. With the viewport at
    // y 100 and a lead 120 high scrolled up by 50, `whole` starts at 50 and `shown` runs from 100
    // for 70 pixels.
    const QRect shown = whole & QRect(list.left(), view_->viewport()->mapTo(parent, QPoint(0, 0)).y(),
                                      list.width() - beside, view_->viewport()->height());
    if (shown.isEmpty()) {
        clip_->hide();
        return;
    }
    clip_->setGeometry(shown);
    // Shifts the lead up inside the clip by the part scrolled away, -50 in that example, at its
    // full size so its contents don't reflow.
    lead_->setGeometry(0, whole.top() - shown.top(), whole.width(), whole.height());
    clip_->show();
    clip_->raise();
}

bool ScrollingLead::eventFilter(QObject* watched, QEvent* event) {
    // The wheel over the lead scrolls the list it belongs to, as over any other row.
    if (watched == clip_ && event->type() == QEvent::Wheel && view_) {
        QCoreApplication::sendEvent(view_->viewport(), event);
        return true;
    }
    switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::Show:
        case QEvent::Hide:
            // The lead's own moves and resizes come from place(), so they ask for no further pass.
            if (watched != lead_) schedule();
            break;
        case QEvent::LayoutRequest:
            // The lead's contents changed their size: its row follows.
            if (watched == lead_) schedule();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace vantel
