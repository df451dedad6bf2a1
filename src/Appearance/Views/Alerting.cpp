/*
 * Asks for confirmation in a modal QMessageBox built anew for each call, and compares the clicked
 * button with the action's. The shared instance keeps no state between calls.
 */
#include "Appearance/Views/Alerting.h"

#include <QMessageBox>
#include <QPushButton>

namespace vantel {
namespace {

class MessageBoxAlerting final : public Alerting {
public:
    bool confirm(QWidget* parent, const Confirmation& confirmation) override {
        QMessageBox box(parent);
        box.setIcon(confirmation.destructive ? QMessageBox::Warning : QMessageBox::Question);
        box.setText(confirmation.title);
        box.setInformativeText(confirmation.message);
        QPushButton* action = box.addButton(confirmation.action, confirmation.destructive
                                                                     ? QMessageBox::DestructiveRole
                                                                     : QMessageBox::AcceptRole);
        QPushButton* cancel = box.addButton(QMessageBox::Cancel);
        // A destructive action is never the Return default.
        box.setDefaultButton(confirmation.destructive ? cancel : action);
        // Escape or closing the window counts as clicking Cancel, so the comparison below gives
        // false.
        box.setEscapeButton(cancel);
        box.exec();
        return box.clickedButton() == action;
    }
};

}  // namespace

Alerting& Alerting::messageBoxes() {
    // Made on the first call and kept until the process ends; callers get a reference and must not
    // delete it.
    static MessageBoxAlerting alerting;
    return alerting;
}

}  // namespace vantel
