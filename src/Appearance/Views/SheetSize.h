// The size and place of a sheet's window: its content's width, and the height that content
// takes at that width with every wrapped text counted, up to the screen's height less the
// window manager's frame; centred over the window it belongs to, its title bar and its
// buttons on that window's screen. A layout's fixed size alone takes wrapped text at the
// height of one guess, and what comes below it (the buttons) ends up past the sheet's edge;
// a sheet placed before its window moved, or grown after it showed, ends up elsewhere.
// Main thread only.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace vantel::SheetSize {

// The window (which has a layout) keeps this size and place, again whenever its content
// changes or the window it belongs to moves.
void follow(QWidget* window);

// The size the window's layout wants, as above.
QSize fitting(const QWidget* window);

// Where a window whose frame is `outer` goes: its frame centred over `owner` (the owner's
// frame; none: the middle of `room`), then moved wholly into `room`, the screen's
// available area, its top edge first.
QPoint placed(QSize outer, const QRect& owner, const QRect& room);

// A popover of `size` hanging below `anchor` (global coordinates), its leading edge at the
// anchor's; moved left to stay inside `room`, and above the anchor when there is no room below.
QPoint below(const QRect& anchor, QSize size, const QRect& room, int gap = 4);

// The frame the window manager puts around `window` (a title bar's worth while not known).
QMargins frameOf(const QWidget* window);

}  // namespace vantel::SheetSize
