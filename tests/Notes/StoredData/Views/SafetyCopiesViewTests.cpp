// The Safety Copies window's content over a temporary Backups folder.
#include "Appearance/Views/Confirming.h"
#include "Doubles/RecordingAnnouncer.h"
#include "Notes/StoredData/SafetyCopiesModel.h"
#include "Notes/StoredData/Views/SafetyCopiesView.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace vantel::test {
namespace {

// Drives the Safety Copies view by clicking its widgets and checks the model, the files and the
// texts that follow. A click on the delete button first passes through the confirming double,
// which answers at once. The deletion may finish later, so settle runs an event loop until a
// condition holds, testing it first and then on each changed signal. After five seconds it gives
// up without failing, which leaves the verdict to the checks after it. The last test uses the
// shared window controller instead of the fixture.
void settle(SafetyCopiesModel& model, std::function<bool()> done) {
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&model, &SafetyCopiesModel::changed, &loop, [&] {
        if (done()) loop.quit();
    });
    limit.start(5000);
    if (!done()) loop.exec();
    QCoreApplication::processEvents();
}

// Does nothing unless VANTEL_SHOTS names a folder, so a plain run writes no pictures.
void keepShot(QWidget& widget, const QString& name) {
    const QByteArray folder = qgetenv("VANTEL_SHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(QString::fromUtf8(folder));
    widget.grab().save(QString::fromUtf8(folder) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

class Answering final : public Confirming {
public:
    bool confirm(QWidget* parent, const Confirmation& confirmation) override {
        asked.push_back(confirmation);
        // The real message box is built only to be pictured; it is never run, so no modal loop
        // blocks the test.
        if (parent) {
            auto box = Confirming::messageBox(parent, confirmation);
            box->adjustSize();
            keepShot(*box, "safety-copies-confirm");
        }
        return answer;
    }
    std::vector<Confirmation> asked;
    bool answer = true;
};

class SafetyCopiesViewTest : public ::testing::Test {
protected:
    void make(const QString& name, int bytes = 2048) {
        QDir().mkpath(backups);
        QFile file(backups + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'x'));
    }
    void refresh() {
        bool done = false;
        QEventLoop loop;
        // The references are parameters and not captures: the lambda object is gone after this
        // statement, while the coroutine may still be suspended, and parameters are kept in its
        // frame.
        [](SafetyCopiesModel& model, bool& done, QEventLoop& loop) -> QCoro::Task<void> {
            auto refreshing = model.refresh();
            co_await refreshing;
            done = true;
            loop.quit();
        }(model, done, loop);
        // If the coroutine finished at once, its quit came before the loop ran and exec would wait
        // for ever.
        if (!done) loop.exec();
        QCoreApplication::processEvents();
    }

    TemporaryFolder folder;
    QString backups = folder.file("Backups");
    SafetyCopiesModel model{[this] { return backups; }};
    Answering answers;
    RecordingAnnouncer announcer;
    QString shown;
    // Declared last, so it is built after the model and doubles it points to and destroyed before
    // them.
    SafetyCopiesView view{{&model, [this](const QString& f) { shown = f; }, &answers, &announcer}};
};

TEST_F(SafetyCopiesViewTest, LoadingThenNoCopies) {
    view.show();
    EXPECT_FALSE(view.showButton()->isEnabled());
    EXPECT_FALSE(view.deleteButton()->isEnabled());
    keepShot(view, "safety-copies-loading");
    refresh();
    EXPECT_TRUE(view.listText()->isVisible());
    EXPECT_EQ(view.listText()->text(), "There are no safety copies.");
    EXPECT_FALSE(view.footer()->isVisible());
    EXPECT_FALSE(view.showButton()->isEnabled());
    keepShot(view, "safety-copies-none");
}

TEST_F(SafetyCopiesViewTest, TickConfirmDeleteAndDismiss) {
    make("pre-migration-v13-1700000000.sqlite");
    make("pre-migration-v12-1600000000.sqlite");
    make("pre-restore-1700000100.sqlite");
    view.show();
    refresh();
    ASSERT_EQ(view.rows().size(), 3);
    EXPECT_TRUE(view.footer()->text().startsWith("3 copies, "));
    EXPECT_TRUE(view.footer()->text().endsWith(
        " In Vantel’s Notes folder, Backups (~/.local/share/Vantel/Notes/Backups)."));
    int flagged = 0;
    // Adds 1 for each match: of the v13 and v12 copies only the newer may carry the phrase.
    for (QCheckBox* row : view.rows()) flagged += row->accessibleName().endsWith("newest pre-upgrade copy");
    EXPECT_EQ(flagged, 1);
    EXPECT_FALSE(view.deleteButton()->isEnabled());
    view.showButton()->click();
    EXPECT_EQ(shown, backups);
    keepShot(view, "safety-copies-list");

    QCheckBox* restore = nullptr;
    for (QCheckBox* row : view.rows())
        if (row->objectName() == "pre-restore-1700000100.sqlite") restore = row;
    ASSERT_TRUE(restore);
    restore->setChecked(true);
    settle(model, [&] { return !model.selection().isEmpty(); });
    EXPECT_TRUE(view.deleteButton()->isEnabled());

    answers.answer = false;
    view.deleteButton()->click();
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0].title, "Permanently delete 1 copy?");
    EXPECT_EQ(answers.asked[0].action, "Delete Permanently");
    // A refused confirmation leaves the tick and the file as they were, so the second click asks
    // about the same copy.
    EXPECT_EQ(model.selection().size(), 1);
    EXPECT_TRUE(QFile::exists(backups + "/pre-restore-1700000100.sqlite"));

    answers.answer = true;
    view.deleteButton()->click();
    // An outcome alone is not enough: the rows are read next, so the model must also have finished
    // its work.
    settle(model, [&] { return model.outcome().has_value() && !model.isBusy(); });
    EXPECT_FALSE(QFile::exists(backups + "/pre-restore-1700000100.sqlite"));
    EXPECT_EQ(view.rows().size(), 2);
    EXPECT_TRUE(view.resultText()->isVisible());
    EXPECT_TRUE(view.resultText()->text().startsWith("Deleted 1 copy ("));
    EXPECT_EQ(announcer.texts(), QStringList{view.resultText()->text()});
    keepShot(view, "safety-copies-result");
    view.dismissButton()->click();
    EXPECT_FALSE(view.resultText()->isVisible());
}

TEST(SafetyCopiesWindow, OneWindowAndModelListedAgainOnEveryShow) {
    TemporaryFolder folder;
    int listings = 0;
    auto& controller = SafetyCopiesWindowController::shared();
    controller.setDirectory([&] {
        ++listings;
        return folder.file("Backups");
    });
    controller.show();
    QWidget* window = controller.window();
    SafetyCopiesModel* model = controller.model();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), "Safety Copies");
    EXPECT_TRUE(window->isVisible());
    // Closing must only hide the window, since the same pointers are compared after the next show.
    window->close();
    EXPECT_FALSE(window->isVisible());
    controller.show();
    EXPECT_EQ(controller.window(), window);
    EXPECT_EQ(controller.model(), model);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(listings, 2);
    window->close();
    // The function set above refers to locals of this test, while the shared controller outlives
    // them, so it is replaced before they go.
    controller.setDirectory({});
}

}  // namespace
}  // namespace vantel::test
