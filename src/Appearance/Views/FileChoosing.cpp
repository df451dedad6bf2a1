#include "Appearance/Views/FileChoosing.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QStandardPaths>

namespace vantel {

namespace {

// The standard panel takes either files or one folder; this one accepts a selection that
// holds folders as it stands, instead of opening the folder.
class FilesAndFoldersDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    QStringList chosen;

    void accept() override {
        QStringList picked;
        bool folders = false;
        for (QAbstractItemView* view : findChildren<QAbstractItemView*>()) {
            if (!view->isVisible() || !view->selectionModel()) continue;
            for (const QModelIndex& index : view->selectionModel()->selectedRows()) {
                const QString path = index.data(QFileSystemModel::FilePathRole).toString();
                if (path.isEmpty() || picked.contains(path)) continue;
                picked.push_back(path);
                folders = folders || QFileInfo(path).isDir();
            }
        }
        if (folders) {
            chosen = picked;
            done(QDialog::Accepted);
            return;
        }
        QFileDialog::accept();
        chosen = selectedFiles();
    }
};

QStringList anyCase(const QStringList& extensions) {
    QStringList patterns;
    for (const QString& extension : extensions) {
        QString pattern = QStringLiteral("*.");
        for (const QChar c : extension)
            pattern += c.isLetter() ? QStringLiteral("[%1%2]").arg(c.toLower()).arg(c.toUpper()) : QString(c);
        patterns.push_back(pattern);
    }
    return patterns;
}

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

    QStringList chooseFilesAndFolders(QWidget* parent, const QString& prompt, const QString& message,
                                      const QStringList& extensions) override {
        FilesAndFoldersDialog dialog(parent);
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setLabelText(QFileDialog::Accept, prompt);
        dialog.setNameFilter(prompt + QStringLiteral(" (") + anyCase(extensions).join(QLatin1Char(' ')) +
                             QLatin1Char(')'));
        for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>())
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
            auto* label = new QLabel(message, &dialog);
            label->setWordWrap(true);
            grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
        }
        if (dialog.exec() != QDialog::Accepted) return {};
        return dialog.chosen;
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
