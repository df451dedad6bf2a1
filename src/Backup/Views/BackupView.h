// The backup window's content: the automatic backups' status, Back Up Now and Restore,
// the last manual backup, "Learn more", and the outcome of the last operation. It shows
// the model's sheets over the window: the export sheet (its one flag of its own), the
// unlock sheet while a passphrase request waits (a request with a new id shows it
// anew) and the restore choice while a checked backup waits. The action row is disabled
// and a spinner turns while any operation runs; the window stays responsive.
#pragma once

#include "Backup/RestoreMode.h"

#include <QDialog>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vantel {

class Announcer;
class AutomaticBackupController;
class AutomaticBackupStatusRow;
class BackupModel;
class Confirming;
class ExportBackupSheet;
class FileRevealing;
class OutcomeRow;
class RestoreChoiceSheet;
class SmallSpinner;
class UnlockBackupSheet;

class BackupView final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        Announcer* announcer = nullptr;
        FileRevealing* revealer = nullptr;
        Confirming* confirming = nullptr;
        // The automatic backups' folder, or none when it cannot be located.
        std::function<std::optional<QString>()> automaticFolder;
    };

    BackupView(BackupModel& model, AutomaticBackupController* automaticBackups, Services services,
               QWidget* parent = nullptr);
    ~BackupView() override;

    void startExport();
    void startRestore(RestoreMode mode);

    QPushButton* backUpButton() const { return backUp_; }
    QPushButton* restoreButton() const { return restore_; }
    SmallSpinner* spinner() const { return spinner_; }
    QLabel* lastBackupLine() const { return lastBackup_; }
    AutomaticBackupStatusRow* statusRow() const { return statusRow_; }
    OutcomeRow* outcomeRow() const { return outcome_; }
    ExportBackupSheet* exportSheet() const;
    UnlockBackupSheet* unlockSheet() const;
    RestoreChoiceSheet* restoreSheet() const;
    QList<QLabel*> learnMoreParagraphs() const { return paragraphs_; }

private:
    void activityChanged();
    void outcomeChanged();
    void lastExportChanged();
    void passphraseRequestChanged();
    void pendingRestoreChanged();
    void closeDialog(QPointer<QDialog>& dialog);

    BackupModel& model_;
    Services services_;
    AutomaticBackupStatusRow* statusRow_ = nullptr;
    QPushButton* backUp_;
    QPushButton* restore_;
    QPushButton* exportText_;
    SmallSpinner* spinner_;
    QWidget* actions_;
    QLabel* lastBackup_;
    QList<QLabel*> paragraphs_;
    QVBoxLayout* outcomeSection_;
    OutcomeRow* outcome_ = nullptr;
    QPointer<QDialog> exportDialog_, unlockDialog_, restoreDialog_;
    QPointer<ExportBackupSheet> exportSheet_;
    QPointer<UnlockBackupSheet> unlockSheet_;
    QPointer<RestoreChoiceSheet> restoreSheet_;
    std::optional<QUuid> shownRequest_;
};

}  // namespace vantel
