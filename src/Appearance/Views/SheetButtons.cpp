/*
 * Makes a sheet's button box, fills it with buttons by role, and makes its form layout. The box
 * owns the buttons added to it, so callers connect to the returned pointers but don't delete them.
 */
#include "Appearance/Views/SheetButtons.h"

#include "Appearance/Views/VantelProminentButton.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>

namespace vantel::SheetButtons {

QDialogButtonBox* row(QWidget* parent) {
    return new QDialogButtonBox(parent);
}

QPushButton* addPrimary(QDialogButtonBox* row, const QString& title) {
    auto* button = new VantelProminentButton(title);
    row->addButton(button, QDialogButtonBox::AcceptRole);
    // Set once the button is in the box, so that a dialog already around the box learns of its
    // default.
    button->setDefault(true);
    return button;
}

QPushButton* addCancel(QDialogButtonBox* row, const QString& title) {
    QPushButton* button = row->addButton(title, QDialogButtonBox::RejectRole);
    // A push button in a dialog is auto-default and would take Return while focused; with this
    // off, Return stays with the primary.
    button->setAutoDefault(false);
    return button;
}

QPushButton* addSecondary(QDialogButtonBox* row, const QString& title) {
    // This role fires neither accepted nor rejected, so the caller connects to the button's own
    // click.
    QPushButton* button = row->addButton(title, QDialogButtonBox::ResetRole);
    button->setAutoDefault(false);
    return button;
}

QFormLayout* form(QWidget* parent) {
    auto* layout = new QFormLayout(parent);
    layout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    layout->setRowWrapPolicy(QFormLayout::DontWrapRows);
    layout->setFormAlignment(Qt::AlignLeft | Qt::AlignTop);
    return layout;
}

}  // namespace vantel::SheetButtons
