/*
 * Runs the backup window's file panels, each as a modal dialog that blocks until the user answers.
 * The two export panels differ only in title, filter and suffix and share save(); the others set
 * up their own dialog. All of them finish in run(), which turns the answer into a path or nullopt.
 * Nothing is read or written here.
 */
#include "Backup/Views/SystemBackupFileChooser.h"

#include "Appearance/Views/FileChoosing.h"

#include <QFileDialog>

namespace vantel {

namespace {

// Cancelling and accepting without a selection both give nullopt, so callers have a single case to
// handle for "no file".
std::optional<QString> run(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<QString> save(QWidget* parent, const QString& title, const QString& name, const QString& filter,
                            const QString& suffix) {
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Export"));
    dialog.setNameFilter(filter);
    // Added when the typed name has no suffix: with "json", "notes" becomes "notes.json".
    dialog.setDefaultSuffix(suffix);
    // The folder is set before the name, so that the bare suggested name is selected within it.
    dialog.setDirectory(FileChoosing::startFolder());
    dialog.selectFile(name);
    return run(dialog);
}

}  // namespace

std::optional<QString> SystemBackupFileChooser::chooseBackupDestination(const QString& suggestedName) {
    return save(parent_, QStringLiteral("Export Backup"), suggestedName, jsonFilter, QStringLiteral("json"));
}

std::optional<QString> SystemBackupFileChooser::chooseEncryptedBackupDestination(
    const QString& suggestedName) {
    return save(parent_, QStringLiteral("Export Backup with a Passphrase"), suggestedName, encryptedFilter,
                QStringLiteral("tobrenzbackup"));
}

std::optional<QString> SystemBackupFileChooser::chooseBackupToRestore() {
    QFileDialog dialog(parent_, QStringLiteral("Choose a Vantel Backup"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
    dialog.setDirectory(FileChoosing::startFolder());
    // The first filter is the one active at the start, and it covers both kinds, so the user need
    // not know which one the file is.
    dialog.setNameFilters(
        {QStringLiteral("Vantel backups (*.json *.tobrenzbackup)"), jsonFilter, encryptedFilter});
    return run(dialog);
}

std::optional<QString> SystemBackupFileChooser::chooseMarkdownFolder() {
    QFileDialog dialog(parent_, QStringLiteral("Export as Text Files"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    // Takes effect only together with the Directory mode set above.
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Export Here"));
    dialog.setDirectory(FileChoosing::startFolder());
    // The panel has no place for a message; the window's "Learn more" says what the export writes.
    return run(dialog);
}

}  // namespace vantel
