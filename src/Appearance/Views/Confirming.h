// Asks the user to confirm one action in a message box: a title, a message, the action's
// button (destructive or not) and "Cancel". Pages hold a Confirming rather than opening
// message boxes themselves, so tests give the answer. Main thread only.
#pragma once

#include <QString>

#include <memory>

class QMessageBox;
class QWidget;

namespace vantel {

class Confirming {
public:
    struct Confirmation {
        QString title;
        QString message;
        QString action;
        bool destructive = false;
    };

    virtual ~Confirming() = default;
    // True when the action was chosen; cancelling or closing answers false.
    virtual bool confirm(QWidget* parent, const Confirmation& confirmation) = 0;

    // Over QMessageBox.
    static Confirming& messageBoxes();
    // The message box messageBoxes() shows, not yet shown.
    static std::unique_ptr<QMessageBox> messageBox(QWidget* parent, const Confirmation& confirmation);
};

}  // namespace vantel
