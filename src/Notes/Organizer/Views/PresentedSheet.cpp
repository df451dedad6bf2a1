#include "Notes/Organizer/Views/PresentedSheet.h"

#include "Appearance/Views/SheetSize.h"

#include <QDialog>
#include <QVBoxLayout>

namespace vantel::PresentedSheet {

QDialog* present(QWidget* owner, QWidget* sheet) {
    auto* dialog = new QDialog(owner != nullptr ? owner->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(sheet->accessibleName());
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sheet);
    SheetSize::follow(dialog);
    // The sheet's first field takes the keyboard as it shows (KeyboardFocus); focusing the
    // sheet itself here would take it away from that field.
    dialog->open();
    return dialog;
}

}  // namespace vantel::PresentedSheet
