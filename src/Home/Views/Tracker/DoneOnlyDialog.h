// A sheet's dialog that closes only through its own Done: Escape, Ctrl+W and the window's
// close button run that Done (which keeps the sheet open when an edit can't be saved), so a
// half-finished edit is never dropped unseen.
#pragma once

#include <QCloseEvent>
#include <QDialog>

#include <functional>

namespace vantel {

class DoneOnlyDialog final : public QDialog {
public:
    using QDialog::QDialog;
    // The sheet's Done.
    std::function<void()> finish;
    void reject() override {
        if (finish) finish();
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        reject();
    }
};

}  // namespace vantel
