// The size of a sheet's window: its content's width, and the height that content takes at
// that width with every wrapped text counted, up to the screen's height. A layout's fixed
// size alone takes wrapped text at the height of one guess, and what comes below it (the
// buttons) ends up past the sheet's edge. Main thread only.
#pragma once

#include <QSize>

class QWidget;

namespace vantel::SheetSize {

// The window (which has a layout) keeps this size, again whenever its content changes.
void follow(QWidget* window);

// The size the window's layout wants, as above.
QSize fitting(const QWidget* window);

}  // namespace vantel::SheetSize
