/*
 * Implements the open and save panels on QFileDialog, with one shared instance behind system().
 * Each panel starts in the home folder, blocks until it is closed, and answers an empty list or
 * nullopt on cancel. Plain choices run a QFileDialog directly, the mixed choice of files and
 * folders uses a subclass that collects the selection itself, and the Panel variants embed the
 * dialog in a window of their own. The base class's Panel methods fall back on the simpler panels,
 * so another implementation need supply only the pure virtual ones.
 */
#include "Appearance/Views/FileChoosing.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace vantel {

namespace {

// The standard panel takes either files or one folder; this one accepts a selection that
// holds folders as it stands, instead of opening the folder.
class FilesAndFoldersDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    // Meaningful only once exec() has answered Accepted: accept() also fills it when the base
    // class keeps the dialog open, and the next attempt overwrites it.
    QStringList chosen;

    void accept() override {
        QStringList picked;
        bool folders = false;
        for (QAbstractItemView* view : findChildren<QAbstractItemView*>()) {
            // The dialog keeps a list view and a detail view of the same folder and shows one of
            // them, so hidden views are passed over.
            if (!view->isVisible() || !view->selectionModel()) continue;
            for (const QModelIndex& index : view->selectionModel()->selectedRows()) {
                const QString path = index.data(QFileSystemModel::FilePathRole).toString();
                if (path.isEmpty() || picked.contains(path)) continue;
                picked.push_back(path);
                folders = folders || QFileInfo(path).isDir();
            }
        }
        // One folder among the picks is enough to finish here, with the files picked beside it.
        // done() closes the dialog without the base class's accept(), which would go into the
        // folder.
        if (folders) {
            chosen = picked;
            done(QDialog::Accepted);
            return;
        }
        QFileDialog::accept();
        chosen = selectedFiles();
    }
};

// Turns each extension into a pattern that matches either case of each letter, so that
// case-sensitive matching still offers NOTE.MD: "md" becomes "*.[mM][dD]" and "mp3" becomes
// "*.[mM][pP]3".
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

// Holds no state: each call builds its own dialog, which is gone when the call returns.
class SystemFileChoosing final : public FileChoosing {
public:
    QStringList chooseFiles(QWidget* parent, const QString& prompt) override {
        QFileDialog dialog(parent);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setLabelText(QFileDialog::Accept, prompt);
        dialog.setDirectory(FileChoosing::startFolder());
        if (dialog.exec() != QDialog::Accepted) return {};
        return dialog.selectedFiles();
    }

    QStringList chooseFilesAndFolders(QWidget* parent, const QString& prompt, const QString& message,
                                      const QStringList& extensions) override {
        FilesAndFoldersDialog dialog(parent);
        dialog.setWindowTitle(prompt);
        // The code below reaches into the dialog's own views and layout, which a native panel does
        // not offer. This must therefore come before they are looked up.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setLabelText(QFileDialog::Accept, prompt);
        dialog.setDirectory(FileChoosing::startFolder());
        // The kind in words; the patterns (every letter case spelled out) stay out of sight.
        dialog.setOption(QFileDialog::HideNameFilterDetails, true);
        // Qt takes the patterns from inside the parentheses, separated by spaces: {"md", "txt"}
        // gives "Markdown and text files (*.[mM][dD] *.[tT][xX][tT])".
        dialog.setNameFilter(FileChoosing::kindOfFiles(extensions) + QStringLiteral(" (") +
                             anyCase(extensions).join(QLatin1Char(' ')) + QLatin1Char(')'));
        // setFileMode() sets the views' selection mode itself, so this has to follow it.
        for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>())
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // The layout belongs to Qt's dialog; were it not a grid, the panel would open without the
        // message rather than fail.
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
        // A save has to accept a name that does not exist yet.
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDirectory(FileChoosing::startFolder());
        dialog.selectFile(suggestedName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return dialog.selectedFiles().first();
    }

    std::optional<QString> chooseFile(QWidget* parent, const Panel& panel) override {
        // On the heap and without a parent, because run() gives it to its own window, which
        // deletes it.
        auto* files = new QFileDialog;
        files->setFileMode(QFileDialog::ExistingFile);
        files->setAcceptMode(QFileDialog::AcceptOpen);
        files->setDirectory(FileChoosing::startFolder());
        return run(parent, files, panel);
    }

    std::optional<QString> chooseSaveFile(QWidget* parent, const Panel& panel) override {
        auto* files = new QFileDialog;
        files->setAcceptMode(QFileDialog::AcceptSave);
        files->setFileMode(QFileDialog::AnyFile);
        files->setDirectory(FileChoosing::startFolder());
        files->selectFile(panel.suggestedName);
        return run(parent, files, panel);
    }

private:
    // Qt's own file dialog inside a window of ours, so the message can stand above the list.
    static std::optional<QString> run(QWidget* parent, QFileDialog* files, const Panel& panel) {
        // Takes over `files`: once reparented it dies with this window, so callers must not touch
        // it after run() returns, and the answer is returned as a copy.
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
        // A dialog is normally a window of its own; Qt::Widget makes it a plain child that the
        // layout can hold.
        files->setParent(&window, Qt::Widget);
        files->setOption(QFileDialog::DontUseNativeDialog);
        if (!panel.filter.isEmpty()) files->setNameFilter(panel.filter);
        column->addWidget(files, 1);
        // The embedded dialog's buttons end only that dialog. Without these two connections the
        // outer exec() would go on running around a hidden file list.
        QObject::connect(files, &QFileDialog::accepted, &window, &QDialog::accept);
        QObject::connect(files, &QFileDialog::rejected, &window, &QDialog::reject);
        window.resize(720, 480);
        if (window.exec() != QDialog::Accepted || files->selectedFiles().isEmpty()) return std::nullopt;
        return files->selectedFiles().first();
    }
};

}  // namespace

// The message serves as the prompt and the filter is not applied. If the user picks several files,
// the first one counts.
std::optional<QString> FileChoosing::chooseFile(QWidget* parent, const Panel& panel) {
    const QStringList chosen = chooseFiles(parent, panel.message);
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.first();
}

// Only the suggested name is carried over; the message and filter are not used here.
std::optional<QString> FileChoosing::chooseSaveFile(QWidget* parent, const Panel& panel) {
    return chooseSaveLocation(parent, panel.suggestedName);
}

QString FileChoosing::startFolder() {
    return QDir::homePath();
}

// Built on first use and kept until the process ends; callers borrow it and must not delete it.
FileChoosing& FileChoosing::system() {
    static SystemFileChoosing choosing;
    return choosing;
}

// Extensions of the same kind are named once, in order of first appearance: {"md", "markdown",
// "csv", "txt"} gives Markdown, CSV and text, hence "Markdown, CSV and text files". An empty list
// returns early, since constLast() needs an element.
QString FileChoosing::kindOfFiles(const QStringList& extensions) {
    QStringList kinds;
    for (const QString& extension : extensions) {
        const QString lower = extension.toLower();
        const QString kind =
            lower == QStringLiteral("md") || lower == QStringLiteral("markdown") ? QStringLiteral("Markdown")
            : lower == QStringLiteral("txt") || lower == QStringLiteral("text")  ? QStringLiteral("text")
                                                                                 : extension.toUpper();
        if (!kinds.contains(kind)) kinds.push_back(kind);
    }
    if (kinds.isEmpty()) return QStringLiteral("All files");
    QString words = kinds.constLast();
    if (kinds.size() > 1)
        words = QStringList(kinds.begin(), kinds.end() - 1).join(QStringLiteral(", ")) +
                QStringLiteral(" and ") + words;
    words += QStringLiteral(" files");
    // Raises only the first letter, for a list that starts with plain text: "text files" becomes
    // "Text files".
    words[0] = words[0].toUpper();
    return words;
}

}  // namespace vantel
