/*
 * Builds the confirmation box in messageBox() and runs it in confirm(), which must find the
 * action's button again by its role because only the box is handed over.
 */
#include "Appearance/Views/Confirming.h"

#include <QMessageBox>
#include <QPushButton>

namespace vantel {
namespace {

class MessageBoxAlerting final : public Confirming {
public:
    bool confirm(QWidget* parent, const Confirmation& confirmation) override {
        const auto box = messageBox(parent, confirmation);
        QAbstractButton* action = nullptr;
        // Cancel has the reject role and the action the destructive or accept role, so one button
        // passes. Another button without the reject role in messageBox() would make the last one
        // listed count as the action.
        for (QAbstractButton* button : box->buttons())
            if (box->buttonRole(button) != QMessageBox::RejectRole) action = button;
        box->exec();
        return box->clickedButton() == action;
    }
};

}  // namespace

// The caller owns the box and must let it go before the parent is destroyed, since a Qt parent
// deletes its children too.
std::unique_ptr<QMessageBox> Confirming::messageBox(QWidget* parent, const Confirmation& confirmation) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setIcon(confirmation.destructive ? QMessageBox::Warning : QMessageBox::Question);
    box->setText(confirmation.title);
    box->setInformativeText(confirmation.message);
    QPushButton* action =
        box->addButton(confirmation.action,
                       confirmation.destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    // A destructive action is never the Return default.
    box->setDefaultButton(confirmation.destructive ? cancel : action);
    box->setEscapeButton(cancel);
    return box;
}

Confirming& Confirming::messageBoxes() {
    static MessageBoxAlerting alerting;
    return alerting;
}

}  // namespace vantel
