// The desktop's files-and-folders panel: a selection that holds a folder is the answer as
// it stands, where the standard panel would open the folder instead.
#include "Appearance/Views/FileChoosing.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QTimer>

#include <functional>

namespace vantel {
namespace {

QAbstractItemView* shownView(QFileDialog& dialog) {
    for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>())
        if (view->isVisible() && view->model() && qobject_cast<QFileSystemModel*>(view->model())) return view;
    return nullptr;
}

// Waits, inside the panel's own event loop, for `ready` and then runs `act` on the panel.
void whenPanelShows(std::function<bool(QFileDialog&)> ready, std::function<void(QFileDialog&)> act) {
    auto* timer = new QTimer;
    auto deadline = std::make_shared<QDeadlineTimer>(10000);
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            if (deadline->hasExpired()) timer->deleteLater();
            return;
        }
        if (!ready(*dialog) && !deadline->hasExpired()) return;
        timer->stop();
        timer->deleteLater();
        act(*dialog);
        // A panel that ignored the answer is closed, so the test fails instead of hanging.
        QTimer::singleShot(5000, dialog, [dialog] { dialog->reject(); });
    });
    timer->start(20);
}

// Selects the rows named `names` in the shown list; false until the folder's listing is in.
bool select(QFileDialog& dialog, const QString& folder, const QStringList& names) {
    QAbstractItemView* view = shownView(dialog);
    if (!view) return false;
    auto* model = static_cast<QFileSystemModel*>(view->model());
    QList<QModelIndex> rows;
    for (const QString& name : names) {
        const QModelIndex index = model->index(folder + "/" + name);
        if (!index.isValid()) return false;
        rows.push_back(index);
    }
    view->selectionModel()->clearSelection();
    for (const QModelIndex& index : rows)
        view->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    return true;
}

TEST(FileChoosingPanel, AnswersChosenFoldersAndFilesAsTheyStand) {
    test::TemporaryFolder folder;
    QDir().mkpath(folder.file("notes"));
    QFile file(folder.file("a.md"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    QStringList answer;
    bool selected = false;
    whenPanelShows(
        [&, moved = false](QFileDialog& dialog) mutable {
            if (!moved) dialog.setDirectory(folder.path());
            moved = true;
            selected = select(dialog, folder.path(), {"notes", "a.md"});
            return selected;
        },
        [](QFileDialog& dialog) {
            // With a folder selected the panel words its accept button "Open".
            for (QDialogButtonBox* box : dialog.findChildren<QDialogButtonBox*>())
                for (QAbstractButton* button : box->buttons())
                    if (box->buttonRole(button) == QDialogButtonBox::AcceptRole) button->click();
        });
    answer =
        FileChoosing::system().chooseFilesAndFolders(nullptr, "Import", "Choose files or folders.", {"md"});
    ASSERT_TRUE(selected);
    answer.sort();
    EXPECT_EQ(answer, (QStringList{folder.file("a.md"), folder.file("notes")}));

    // The file type reads as words, without its patterns.
    QStringList filters;
    whenPanelShows([](QFileDialog&) { return true; },
                   [&](QFileDialog& dialog) {
                       for (QComboBox* box : dialog.findChildren<QComboBox*>())
                           for (int i = 0; i < box->count(); ++i) filters << box->itemText(i);
                       dialog.reject();
                   });
    EXPECT_TRUE(FileChoosing::system()
                    .chooseFilesAndFolders(nullptr, "Import", "", {"md", "markdown", "txt"})
                    .isEmpty());
    EXPECT_TRUE(filters.contains("Markdown and text files")) << filters.join(" | ").toStdString();
    for (const QString& filter : filters) EXPECT_FALSE(filter.contains("[mM]")) << filter.toStdString();
}

TEST(FileChoosingPanel, NamesTheKindOfFilesInWords) {
    EXPECT_EQ(FileChoosing::kindOfFiles({"md", "markdown", "txt"}), "Markdown and text files");
    EXPECT_EQ(FileChoosing::kindOfFiles({"md"}), "Markdown files");
    EXPECT_EQ(FileChoosing::kindOfFiles({"csv"}), "CSV files");
    EXPECT_EQ(FileChoosing::kindOfFiles({"md", "csv", "txt"}), "Markdown, CSV and text files");
    EXPECT_EQ(FileChoosing::kindOfFiles({}), "All files");
}

}  // namespace
}  // namespace vantel
