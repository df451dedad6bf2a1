/*
 * Builds the backup window, its model and the helpers they need on the first show(), and reuses
 * them afterwards. Setup's callbacks are wired into the model's configuration, so a restore can be
 * refused, announced and followed by a reload without the model knowing the other windows. The
 * construction order matters: the status store, chooser and announcer exist before the model or
 * view that receives them, and the view is built on the finished model.
 */
#include "Backup/Views/BackupWindowController.h"

#include "Appearance/Views/AccessibleAnnouncer.h"
#include "Appearance/Views/Confirming.h"
#include "Appearance/Views/KeyboardFocus.h"
#include "Backup/AutomaticBackupController.h"
#include "Backup/BackupStatusStore.h"
#include "Backup/Views/BackupView.h"
#include "Backup/Views/FileRevealing.h"
#include "Backup/Views/SystemBackupFileChooser.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QTimer>

namespace vantel {

BackupWindowController::BackupWindowController(Setup setup, QObject* parent)
    : QObject(parent), s_(std::move(setup)) {
    Q_ASSERT(s_.defaults && s_.databasePath);
}

// The window goes first, while the model its view refers to is still alive. The members follow in
// reverse order of declaration, so the model is also destroyed before the status store it points
// to.
BackupWindowController::~BackupWindowController() {
    delete window_.data();
}

bool BackupWindowController::hasWorkInProgress() const {
    // Before the first show() there is no model, hence nothing that could be running or waiting.
    if (!model_) return false;
    return model_->activity() != BackupModel::Activity::idle || model_->pendingRestore() ||
           model_->passphraseRequest();
}

void BackupWindowController::show() {
    if (!window_) {
        status_ = std::make_unique<BackupStatusStore>(*s_.defaults);
        auto* window = new QMainWindow;
        window->setWindowTitle(windowTitle);
        window->setAccessibleName(windowTitle);
        // Closing must only hide the window: the model and view_ are kept for the next show(), and
        // view_ is a plain pointer that would dangle.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->setWindowFlag(Qt::WindowMinimizeButtonHint, false);
        KeyboardFocus::closesWithKeys(window);
        BackupFileChoosing* chooser = s_.chooser;
        if (!chooser) {
            systemChooser_ = std::make_unique<SystemBackupFileChooser>();
            systemChooser_->setParent(window);
            chooser = systemChooser_.get();
        }
        Announcer* announcer = s_.announcer;
        if (!announcer) {
            ownAnnouncer_ = std::make_unique<AccessibleAnnouncer>();
            ownAnnouncer_->setHost(window);
            announcer = ownAnnouncer_.get();
        }

        BackupModel::Configuration c;
        c.databasePath = s_.databasePath;
        c.chooser = chooser;
        c.status = status_.get();
        c.appVersion = s_.appVersion.isEmpty() ? BackupModel::currentAppVersion() : s_.appVersion;
        // Asked through a copy of the callback; when Setup has none, a restore is not blocked from
        // here.
        c.restoreBlocker = [blocks = s_.blocksRestore]() -> std::optional<QString> {
            if (blocks && blocks()) return restoreBlockedMessage;
            return std::nullopt;
        };
        c.onDataChanged = s_.refreshHome;
        c.onRestoreStarted = s_.onRestoreStarted;
        // One Home reload per restore: after a success onDataChanged has asked for it
        // already, and two overlapping reloads are what Home's merged-refresh wait
        // mishandles (it can resume a finished wait).
        c.onRestoreFinished = [finished = s_.onRestoreFinished, refresh = s_.refreshHome,
                               automatic =
                                   QPointer<AutomaticBackupController>(s_.automaticBackups)](bool succeeded) {
            // A missing notes file is settled by any restore: backups of it may go on.
            if (succeeded && automatic) automatic->missingStoreSettled();
            if (finished) finished(succeeded);
            // Only a failed restore asks for the reload here, and only after finished() has run.
            if (!succeeded && refresh) refresh();
        };
        c.envelopeParameters = s_.envelopeParameters;
        model_ = std::make_unique<BackupModel>(std::move(c));

        BackupView::Services services;
        services.announcer = announcer;
        services.revealer = s_.revealer ? s_.revealer : &FileRevealing::system();
        services.confirming = s_.confirming ? s_.confirming : &Confirming::messageBoxes();
        services.automaticFolder = s_.automaticFolder;
        view_ = new BackupView(*model_, s_.automaticBackups, std::move(services));
        window->setCentralWidget(view_);
        window->setMinimumSize(460, 360);
        window->resize(500, 600);
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            // Centres a frame of the window's size in the area left free by panels. With 1920 by
            // 1040 free at the origin, the top left corner lands at 710, 220. Without a screen the
            // position is left to the window system.
            QRect frame(QPoint(), QSize(500, 600));
            frame.moveCenter(screen->availableGeometry().center());
            window->move(frame.topLeft());
        }
        window_ = window;
        if (s_.windowCreated) s_.windowCreated(window);
    }
    // Clears only the minimized flag, so a window that was also maximized comes back maximized.
    if (window_->isMinimized()) window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void BackupWindowController::restoreFile(const QString& path) {
    // This has to come first: on the first use it creates both the model and the window that the
    // lines below rely on.
    show();
    QPointer<BackupModel> model(model_.get());
    // After the caller's click returns, as the window's own Restore… does.
    QTimer::singleShot(0, window_, [model, path] {
        if (model) [[maybe_unused]]
            auto choosing = model->chooseBackupToRestore(path);
    });
}

}  // namespace vantel
