// A sheet's dialog that closes only through its own Done button: Escape and the window's
// close button leave it open, so a half-finished edit is never dropped unseen.
#pragma once

#include <QCloseEvent>
#include <QDialog>

namespace vantel {

class DoneOnlyDialog final : public QDialog {
public:
    using QDialog::QDialog;
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

}  // namespace vantel
