// Whether a sheet's buttons can be seen: each visible button lies inside the sheet's window,
// none cut off or pushed past its bottom edge, and the window fits on its screen, its whole
// frame on it once shown; and that it has the button row and form of every sheet: Cancel,
// OK and the default button in a QDialogButtonBox in their roles (the desktop's order), no
// icons on its buttons, and the fields that start a row on one left edge.
//
//   #include "ViewSnapshot/SheetBounds.h"      (link vantel_view_snapshot)
//   EXPECT_EQ(SheetBounds::report(*dialog), "");
#pragma once

#include <QStringList>

#include <string>

class QMessageBox;
class QWidget;

namespace vantel::SheetBounds {

// One sentence a button outside the window (the window past its screen, a rule above
// broken), none when all fit.
// Lays out what is pending first.
QStringList problems(QWidget& window);

// The same, one a line, for a test's message.
std::string report(QWidget& window);

// The message box on screen once pending events have run (an alert that a coroutine
// shows without a nested loop), or none.
QMessageBox* shownMessageBox();

}  // namespace vantel::SheetBounds
