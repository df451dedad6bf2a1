// A sheet's window: a dialog attached to its parent's window (transient for it, so
// compositors and window managers keep it over the parent and move it along) with a title
// and a close button and no minimise or maximise, which a sheet has no use for. Qt's
// default dialog flags leave both to the window manager, which offers them.
#pragma once

class QWidget;

namespace vantel::SheetWindow {

// Call on a dialog made with its parent, before it is shown.
void attach(QWidget* dialog);

// Whether the window is set up as above (for tests).
bool isAttached(const QWidget* dialog);

}  // namespace vantel::SheetWindow
