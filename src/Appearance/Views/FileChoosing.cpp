#include "Appearance/Views/FileChoosing.h"

#include <QFileDialog>
#include <QStandardPaths>

namespace vantel {

namespace {

class SystemFileChoosing final : public FileChoosing {
public:
    QStringList chooseFiles(QWidget* parent, const QString& prompt) override {
        QFileDialog dialog(parent);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setLabelText(QFileDialog::Accept, prompt);
        if (dialog.exec() != QDialog::Accepted) return {};
        return dialog.selectedFiles();
    }

    std::optional<QString> chooseSaveLocation(QWidget* parent, const QString& suggestedName) override {
        QFileDialog dialog(parent);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        dialog.selectFile(suggestedName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return dialog.selectedFiles().first();
    }
};

}  // namespace

FileChoosing& FileChoosing::system() {
    static SystemFileChoosing choosing;
    return choosing;
}

}  // namespace vantel
