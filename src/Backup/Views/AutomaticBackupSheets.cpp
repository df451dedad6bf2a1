/*
 * Keeps at most one dialog over the window in step with the controller's flags. The controller's
 * changed signal and the window's show event lead to follow(), which asks wanted() for the most
 * urgent sheet and swaps the dialog when that differs from shown_. A closed dialog reaches
 * dismissed(), which settles the matching flag and calls follow() again, so a waiting sheet comes
 * next.
 */
#include "Backup/Views/AutomaticBackupSheets.h"

#include "Backup/AutomaticBackupController.h"
#include "Backup/Views/BackupViewKit.h"
#include "Backup/Views/KeychainUpdateNoticeView.h"
#include "Backup/Views/MissingStoreNoticeView.h"
#include "Backup/Views/RecoveryKeyDisclosureView.h"

#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace vantel {

// The window is the QObject parent and so owns this object; the controller is held by reference
// and must outlive it.
AutomaticBackupSheets::AutomaticBackupSheets(AutomaticBackupController& controller, QWidget& window,
                                             RestoreFile restore)
    : QObject(&window), controller_(controller), window_(window), restore_(std::move(restore)) {
    connect(&controller_, &AutomaticBackupController::changed, this, &AutomaticBackupSheets::follow);
    window_.installEventFilter(this);
    // Runs from the event loop, once the caller has finished its own setup; the timer is dropped
    // if this object is destroyed first.
    QTimer::singleShot(0, this, &AutomaticBackupSheets::follow);
}

AutomaticBackupSheets::~AutomaticBackupSheets() {
    if (dialog_) BackupViewKit::close(dialog_);
}

// The order is the priority: missing store, then notice, then disclosure. Testing
// missingStoreBackup() and recoveryKey() here is what lets follow() dereference them.
AutomaticBackupSheets::Shown AutomaticBackupSheets::wanted() const {
    if (controller_.isMissingStoreNoticePresented() && controller_.missingStoreBackup())
        return Shown::missingStore;
    if (controller_.isKeychainUpdateNoticePresented()) return Shown::notice;
    if (controller_.isRecoveryKeyDisclosurePresented() && controller_.recoveryKey()) return Shown::disclosure;
    return Shown::none;
}

void AutomaticBackupSheets::follow() {
    const Shown want = wanted();
    // dialog_ is a QPointer that becomes null when the dialog is deleted, so a sheet that is still
    // wanted but gone is built again.
    if (want == shown_ && (want == Shown::none || dialog_)) return;
    if (dialog_) BackupViewKit::close(dialog_);
    dialog_ = nullptr;
    shown_ = Shown::none;
    // A sheet needs its window on screen; the window's next show asks again.
    if (want == Shown::none || !window_.isVisible()) return;
    QWidget* content = nullptr;
    QString title;
    AutomaticBackupController* controller = &controller_;
    if (want == Shown::missingStore) {
        // A copy, so the date and path stay those of the offered backup even if the controller's
        // value changes while the sheet is open.
        const AutomaticBackupService::Listed newest = *controller_.missingStoreBackup();
        content = new MissingStoreNoticeView(
            newest.date,
            [controller, restore = restore_, path = newest.path] {
                // The choice is the restore's: until it succeeds, no backup is made.
                controller->setMissingStoreNoticePresented(false);
                if (restore) restore(path);
            },
            [controller] { controller->missingStoreSettled(); });
        title = MissingStoreNoticeView::title;
    } else if (want == Shown::notice) {
        content = new KeychainUpdateNoticeView([controller] {
            // The button and dismissed() both test this flag and clear it before runBackup(), so
            // whichever comes second does not start another backup.
            if (!controller->isKeychainUpdateNoticePresented()) return;
            controller->setKeychainUpdateNoticePresented(false);
            controller->runBackup();
        });
        title = QStringLiteral("Vantel was updated");
    } else {
        content = new RecoveryKeyDisclosureView(
            QString::fromLatin1(controller_.recoveryKey()->view()), controller_.earlierKeyBackupsUntil(),
            [controller] { controller->acknowledgeRecoveryKeySaved(); },
            [controller] { controller->setRecoveryKeyDisclosurePresented(false); });
        title = QStringLiteral("Save your recovery key");
    }
    // Set before presenting, because dismissed() picks its branch by shown_.
    shown_ = want;
    dialog_ = BackupViewKit::present(&window_, content, title, [this] { dismissed(); });
}

bool AutomaticBackupSheets::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && event->type() == QEvent::Show)
        QTimer::singleShot(0, this, &AutomaticBackupSheets::follow);
    return QObject::eventFilter(watched, event);
}

void AutomaticBackupSheets::dismissed() {
    if (shown_ == Shown::notice) {
        if (controller_.isKeychainUpdateNoticePresented()) {
            controller_.setKeychainUpdateNoticePresented(false);
            controller_.runBackup();
        }
    } else if (shown_ == Shown::missingStore) {
        // Put off, not chosen: still no backup, and the next launch asks again.
        controller_.setMissingStoreNoticePresented(false);
    } else if (shown_ == Shown::disclosure) {
        // Only hides the sheet; acknowledgeRecoveryKeySaved() is left to the sheet's own button.
        controller_.setRecoveryKeyDisclosurePresented(false);
    }
    // With notice and disclosure both waiting, closing the notice makes wanted() return
    // disclosure, which is presented here.
    follow();
}

}  // namespace vantel
