// The one backup window ("Backup & Export") and its model, built at the first show()
// and kept for the life of the process: closing only hides the window, so a running
// operation goes on and its outcome is there when the window is shown again. The
// windows' set-up owns it; the mail client's quit asks hasWorkInProgress() before it
// closes the window.
//
// Main thread only.
#pragma once

#include "Backup/BackupModel.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vantel {

class AccessibleAnnouncer;
class Announcer;
class AutomaticBackupController;
class BackupFileChoosing;
class BackupStatusStore;
class BackupView;
class Confirming;
class Defaults;
class FileRevealing;
class SystemBackupFileChooser;

class BackupWindowController final : public QObject {
    Q_OBJECT
public:
    static inline const QString windowTitle = QStringLiteral("Backup & Export");
    static inline const QString restoreBlockedMessage = QStringLiteral(
        "The open note has unsaved changes or an operation in progress. Finish it, then try again.");

    struct Setup {
        // The live notes database, asked anew by each operation; may throw.
        std::function<QString()> databasePath;
        // Where the last manual backup is kept (the demo suite in demo mode).
        Defaults* defaults = nullptr;
        AutomaticBackupController* automaticBackups = nullptr;  // none: no status row
        std::function<std::optional<QString>()> automaticFolder;
        // True while the note window has unsaved work or a restore runs.
        std::function<bool()> blocksRestore;
        std::function<void()> onRestoreStarted;
        // The editor's unfreeze; the model words the outcome first.
        std::function<void(bool succeeded)> onRestoreFinished;
        // Home's reload, after a restore changed the database and when it finished.
        std::function<void()> refreshHome;
        // Tests: panels, the file manager and confirmations; defaults are the desktop's.
        BackupFileChoosing* chooser = nullptr;
        FileRevealing* revealer = nullptr;
        Confirming* confirming = nullptr;
        Announcer* announcer = nullptr;
        QString appVersion;  // empty: BackupModel::currentAppVersion()
        // Called once the window exists (the shared menu bar goes in).
        std::function<void(QWidget* window)> windowCreated;
        BackupEnvelope::Parameters envelopeParameters{BackupEnvelope::standardIterations,
                                                      BackupEnvelope::standardChunkSizeLog2};
    };

    explicit BackupWindowController(Setup setup, QObject* parent = nullptr);
    ~BackupWindowController() override;

    // Opens the window (building it and its model the first time) and brings it forward.
    void show();
    // Opens the window on the restore road of this backup file, as if the user had chosen it.
    void restoreFile(const QString& path);
    // An operation runs, or the unlock or restore-choice sheet waits for the user.
    bool hasWorkInProgress() const;

    QWidget* window() const { return window_; }
    BackupModel* model() const { return model_.get(); }
    BackupView* view() const { return view_; }

private:
    Setup s_;
    std::unique_ptr<BackupStatusStore> status_;
    std::unique_ptr<SystemBackupFileChooser> systemChooser_;
    std::unique_ptr<AccessibleAnnouncer> ownAnnouncer_;
    std::unique_ptr<BackupModel> model_;
    QPointer<QWidget> window_;
    BackupView* view_ = nullptr;
};

}  // namespace vantel
