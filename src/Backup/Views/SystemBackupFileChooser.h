// The backup window's file panels over QFileDialog, with the titles, prompts and file
// types of the backup window: JSON for plain backups, "*.tobrenzbackup" for sealed ones.
#pragma once

#include "Backup/BackupFileChoosing.h"

#include <QPointer>
#include <QWidget>

namespace vantel {

class SystemBackupFileChooser final : public BackupFileChoosing {
public:
    static inline const QString jsonFilter = QStringLiteral("Vantel backups (*.json)");
    static inline const QString encryptedFilter =
        QStringLiteral("Vantel backups with a passphrase (*.tobrenzbackup)");

    // The panels open over `parent`'s window (none: centred on the screen).
    void setParent(QWidget* parent) { parent_ = parent; }

    std::optional<QString> chooseBackupDestination(const QString& suggestedName) override;
    std::optional<QString> chooseEncryptedBackupDestination(const QString& suggestedName) override;
    std::optional<QString> chooseBackupToRestore() override;
    std::optional<QString> chooseMarkdownFolder() override;

private:
    QPointer<QWidget> parent_;
};

}  // namespace vantel
