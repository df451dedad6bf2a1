// Shows a sheet as a window-modal dialog over its owner's window. The dialog deletes
// itself (and the sheet) once closed; Escape and the window's close button close it too.
#pragma once

class QDialog;
class QWidget;

namespace vantel::PresentedSheet {

QDialog* present(QWidget* owner, QWidget* sheet);

}  // namespace vantel::PresentedSheet
