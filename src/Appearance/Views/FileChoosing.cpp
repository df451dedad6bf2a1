#include "Appearance/Views/FileChoosing.h"

#include <QFileDialog>
#include <QLabel>
#include <QVBoxLayout>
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

    std::optional<QString> chooseFile(QWidget* parent, const Panel& panel) override {
        auto* files = new QFileDialog;
        files->setFileMode(QFileDialog::ExistingFile);
        files->setAcceptMode(QFileDialog::AcceptOpen);
        return run(parent, files, panel);
    }

    std::optional<QString> chooseSaveFile(QWidget* parent, const Panel& panel) override {
        auto* files = new QFileDialog;
        files->setAcceptMode(QFileDialog::AcceptSave);
        files->setFileMode(QFileDialog::AnyFile);
        files->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        files->selectFile(panel.suggestedName);
        return run(parent, files, panel);
    }

private:
    // Qt's own file dialog inside a window of ours, so the message can stand above the list.
    static std::optional<QString> run(QWidget* parent, QFileDialog* files, const Panel& panel) {
        QDialog window(parent);
        window.setWindowTitle(files->acceptMode() == QFileDialog::AcceptSave ? QStringLiteral("Save")
                                                                              : QStringLiteral("Open"));
        auto* column = new QVBoxLayout(&window);
        if (!panel.message.isEmpty()) {
            auto* message = new QLabel(panel.message, &window);
            message->setWordWrap(true);
            message->setObjectName(QStringLiteral("panelMessage"));
            column->addWidget(message);
        }
        files->setParent(&window, Qt::Widget);
        files->setOption(QFileDialog::DontUseNativeDialog);
        if (!panel.filter.isEmpty()) files->setNameFilter(panel.filter);
        column->addWidget(files, 1);
        QObject::connect(files, &QFileDialog::accepted, &window, &QDialog::accept);
        QObject::connect(files, &QFileDialog::rejected, &window, &QDialog::reject);
        window.resize(720, 480);
        if (window.exec() != QDialog::Accepted || files->selectedFiles().isEmpty()) return std::nullopt;
        return files->selectedFiles().first();
    }
};

}  // namespace

std::optional<QString> FileChoosing::chooseFile(QWidget* parent, const Panel& panel) {
    const QStringList chosen = chooseFiles(parent, panel.message);
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.first();
}

std::optional<QString> FileChoosing::chooseSaveFile(QWidget* parent, const Panel& panel) {
    return chooseSaveLocation(parent, panel.suggestedName);
}

FileChoosing& FileChoosing::system() {
    static SystemFileChoosing choosing;
    return choosing;
}

}  // namespace vantel
