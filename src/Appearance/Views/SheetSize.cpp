/*
 * Sizes a sheet from its layout and keeps it over its owner window. follow attaches a Follower
 * that filters the events of both: a layout request or a show of the sheet runs fitting and fixes
 * the size, and a show, a changed size or a move or resize of the owner runs place. The rectangle
 * arithmetic in placed and below is in global coordinates and touches no widget. The owner to
 * watch is looked up when follow is called, so the sheet needs its parent by then.
 */
#include "Appearance/Views/SheetSize.h"

#include <QEvent>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace vantel::SheetSize {

namespace {

// The parent may be a widget deep inside a page; its top-level window is what the sheet is centred
// over.
QWidget* ownerOf(const QWidget* window) {
    QWidget* parent = window->parentWidget();
    return parent != nullptr ? parent->window() : nullptr;
}

const QScreen* screenOf(const QWidget* window) {
    const QWidget* owner = ownerOf(window);
    // The owner's screen comes first, as the sheet itself may still be assigned to another one
    // before it is placed.
    if (owner != nullptr && owner->screen() != nullptr) return owner->screen();
    return window->screen();
}

void place(QWidget* window) {
    const QScreen* screen = screenOf(window);
    if (screen == nullptr) return;
    const QWidget* owner = ownerOf(window);
    // A hidden owner counts as none, and the empty rectangle makes placed centre the sheet in the
    // screen's available area.
    const QRect ownerFrame = owner != nullptr && owner->isVisible() ? owner->frameGeometry() : QRect();
    // The frame is added because a window's position is that of its frame: 400 by 300 with a top
    // margin of 28 is placed as 400 by 328.
    const QSize outer = window->size().grownBy(frameOf(window));
    const QPoint at = placed(outer, ownerFrame, screen->availableGeometry());
    if (window->pos() != at) window->move(at);
}

class Follower final : public QObject {
public:
    // Being the window's child, the filter lives exactly as long as the window, and nobody else
    // has to keep or delete it.
    explicit Follower(QWidget* window) : QObject(window), window_(window) {
        window->installEventFilter(this);
        if (QWidget* owner = ownerOf(window)) {
            owner_ = owner;
            owner->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)) {
            const QSize size = fitting(window_);
            // Fixing the size can bring another layout request; that pass finds the size already
            // right and stops here. The size is invalid when the window has no layout.
            const bool resized = size.isValid() && size != window_->size();
            if (resized) window_->setFixedSize(size);
            if (resized || event->type() == QEvent::Show) place(window_);
        }
        // A sheet belongs to its window: it goes where the window goes (snapped beside the
        // mail client after the sheet showed, or moved by the user).
        if (watched == owner_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
            window_->isVisible())
            place(window_);
        return false;
    }

private:
    QWidget* window_;
    // Becomes null if the owner goes first, so a dead window is not compared against.
    QPointer<QWidget> owner_;
};

}  // namespace

QMargins frameOf(const QWidget* window) {
    const QWindow* handle = window != nullptr ? window->windowHandle() : nullptr;
    // A top margin above zero is taken as the sign that the real frame is known. Until then the
    // owner's margins stand in, and after that a fixed guess.
    if (handle != nullptr && handle->frameMargins().top() > 0) return handle->frameMargins();
    const QWidget* owner = window != nullptr ? ownerOf(window) : nullptr;
    const QWindow* ownerHandle = owner != nullptr ? owner->windowHandle() : nullptr;
    if (ownerHandle != nullptr && ownerHandle->frameMargins().top() > 0) return ownerHandle->frameMargins();
    return QMargins(0, 28, 0, 0);
}

QSize fitting(const QWidget* window) {
    QLayout* layout = window != nullptr ? window->layout() : nullptr;
    if (layout == nullptr) return {};
    const QSize hint = layout->totalSizeHint();
    const QSize least = layout->totalMinimumSize();
    const int width = std::max(hint.width(), least.width());
    int height = std::max(hint.height(), least.height());
    // The width has to be settled first, since wrapped text takes its height from it: a hint of
    // 300 by 100 with a minimum of 320 by 80 gives 320 by 100, and if the layout needs 140 at
    // width 320, the height becomes 140.
    if (layout->hasHeightForWidth()) height = std::max(height, layout->totalHeightForWidth(width));
    if (const QScreen* screen = screenOf(window)) {
        const QMargins frame = frameOf(window);
        // The frame takes part of the screen too: 768 available with a top margin of 28 leaves 740
        // for the content.
        height = std::min(height, screen->availableGeometry().height() - frame.top() - frame.bottom());
    }
    return {width, height};
}

QPoint placed(QSize outer, const QRect& owner, const QRect& room) {
    // For an outer size of 400 by 328 over an owner at 100, 100 of 800 by 600, the frame starts at
    // 300, 236.
    const QRect over = owner.isValid() ? owner : room;
    QRect frame(QPoint(over.x() + (over.width() - outer.width()) / 2,
                       over.y() + (over.height() - outer.height()) / 2),
                outer);
    // Right and bottom first, then left and top: a window larger than the room keeps its
    // title bar and leading edge on screen.
    if (frame.right() > room.right()) frame.moveRight(room.right());
    if (frame.bottom() > room.bottom()) frame.moveBottom(room.bottom());
    if (frame.left() < room.left()) frame.moveLeft(room.left());
    if (frame.top() < room.top()) frame.moveTop(room.top());
    return frame.topLeft();
}

QPoint below(const QRect& anchor, QSize size, const QRect& room, int gap) {
    QRect frame(QPoint(anchor.left(), anchor.bottom() + 1 + gap), size);
    // Goes above only if it fits there whole. An anchor with its top at 700 and height 20 puts a
    // popover 100 high at 724 to 823; in a room ending at 767 it moves to 596 to 695. If neither
    // side fits, it stays below and is pushed up by the bounds that follow, possibly over the
    // anchor.
    if (frame.bottom() > room.bottom() && anchor.top() - gap - size.height() >= room.top())
        frame.moveBottom(anchor.top() - 1 - gap);
    if (frame.right() > room.right()) frame.moveRight(room.right());
    if (frame.left() < room.left()) frame.moveLeft(room.left());
    // Bottom before top, so a popover taller than the room keeps its top edge in view.
    if (frame.bottom() > room.bottom()) frame.moveBottom(room.bottom());
    if (frame.top() < room.top()) frame.moveTop(room.top());
    return frame.topLeft();
}

void follow(QWidget* window) {
    // Does nothing without a layout, so call it after the layout is set.
    if (window == nullptr || window->layout() == nullptr) return;
    // The window's size is this object's to set; the layout only places the content.
    window->layout()->setSizeConstraint(QLayout::SetNoConstraint);
    new Follower(window);
}

}  // namespace vantel::SheetSize
