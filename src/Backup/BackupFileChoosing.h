// How the backup window asks the user for files: each call is modal and answers a local
// path, or none when the user cancels. The desktop's panels live with the window's
// views; tests answer from a table.
#pragma once

#include <QString>

#include <optional>

namespace vantel {

class BackupFileChoosing {
public:
    virtual ~BackupFileChoosing() = default;
    // Where to save a plain (JSON) backup.
    virtual std::optional<QString> chooseBackupDestination(const QString& suggestedName) = 0;
    // Where to save a backup sealed with a passphrase.
    virtual std::optional<QString> chooseEncryptedBackupDestination(const QString& suggestedName) = 0;
    // Which backup file to restore.
    virtual std::optional<QString> chooseBackupToRestore() = 0;
    // The folder in which the Markdown export creates its own folder.
    virtual std::optional<QString> chooseMarkdownFolder() = 0;
};

}  // namespace vantel
