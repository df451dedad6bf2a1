/*
 * Follows a note's version history from the menu entry to the restored text, using the history
 * sheet of the note editor view. Text enters through the draft, is saved once the test clock has
 * moved on, and leaves earlier text behind as a version that the sheet lists. A restore goes back
 * through the draft, so it reaches the store by the same delayed save. The extras model and the
 * view work on the same in-memory store, which the helpers read directly.
 */
#include "NoteViewFixture.h"
#include "Notes/Extras/NoteExtrasModel.h"
#include "Notes/Views/NoteHistorySheet.h"
#include "ViewSnapshot/SheetBounds.h"

#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

namespace vantel::test {
namespace {

using namespace std::chrono_literals;

class NoteHistory : public NoteViewFixture {
protected:
    NoteEditorView& makeViewWithExtras() {
        NoteEditorView::Options options;
        options.extras = &extras;
        return makeView(options);
    }
    // Null means the menu has no such entry, which is how the first test tells that history is not
    // offered.
    QAction* historyAction() const {
        return view->moreMenu()->findChild<QAction*>(QStringLiteral("history"));
    }
    NoteHistorySheet* open() {
        NoteHistorySheet* sheet = view->showHistory();
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        return sheet;
    }
    // Moving the clock by one second lets the delayed save run. A failed ASSERT leaves only this
    // helper, so the calling test would carry on.
    void save(const QString& text) {
        model.setDraft(text);
        advance(1s);
        QApplication::processEvents();
        ASSERT_EQ(storedContent("a"), text);
    }
    // The task is not awaited. A QCoro task starts running when called, so the list is complete on
    // return as long as the store answers without suspending.
    QStringList versionTexts() {
        QStringList texts;
        auto read = [&]() -> QCoro::Task<void> {
            for (const auto& version : co_await store.inner.versions(identityOf("a")))
                texts << version.content;
        };
        read();
        return texts;
    }

    NoteExtrasModel extras{&store.inner};
};

TEST_F(NoteHistory, OfferedOnlyWithTheExtras) {
    makeView();
    showNote("a", "text");
    EXPECT_EQ(historyAction(), nullptr);
    EXPECT_EQ(view->showHistory(), nullptr);
}

TEST_F(NoteHistory, WithoutVersionsTheSheetSaysSoAndCloses) {
    makeViewWithExtras();
    showNote("a", "text");
    ASSERT_NE(historyAction(), nullptr);
    NoteHistorySheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->showsVersions());
    EXPECT_TRUE(sheet->emptyText()->isVisible());
    EXPECT_FALSE(sheet->restoreButton()->isEnabled());
    EXPECT_EQ(SheetBounds::report(*sheet->window()), "") << "without versions";
    EXPECT_TRUE(NoteHistorySheet::explanation().contains(QStringLiteral("up to 50.")));
    QTest::keyClick(sheet, Qt::Key_Escape);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_EQ(view->historySheet(), nullptr);
}

TEST_F(NoteHistory, RestoreKeepsTheTextSavedSinceTheLastVersion) {
    makeViewWithExtras();
    showNote("a", "original **bold**");
    save("edited once");               // "original" becomes a version
    save("edited twice");              // too soon for another version
    model.setDraft("typed, unsaved");  // the restore saves it first
    NoteHistorySheet* sheet = open();
    ASSERT_TRUE(sheet->showsVersions());
    ASSERT_EQ(sheet->list()->count(), 1);
    EXPECT_EQ(sheet->selected(), extras.versions().front().id) << "the newest is chosen";
    EXPECT_EQ(SheetBounds::report(*sheet->window()), "") << "with a version";
    EXPECT_EQ(sheet->pane()->toPlainText(), QStringLiteral("original **bold**")) << "raw Markdown";

    // With nothing selected there is nothing to restore. The selection is put back afterwards
    // because the Return key below acts on the chosen version.
    sheet->setSelected(std::nullopt);
    EXPECT_EQ(sheet->pane()->toPlainText(), QStringLiteral("Choose a version to see it."));
    EXPECT_FALSE(sheet->restoreButton()->isEnabled());
    sheet->setSelected(extras.versions().front().id);

    QTest::keyClick(sheet, Qt::Key_Return);
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    EXPECT_EQ(view->historySheet(), nullptr);
    EXPECT_EQ(model.draft(), QStringLiteral("original **bold**"));
    EXPECT_TRUE(versionTexts().contains(QStringLiteral("typed, unsaved")))
        << versionTexts().join("|").toStdString();
    // The restored text is in the draft already; the store receives it only when the save delay
    // has passed.
    advance(1s);
    QApplication::processEvents();
    EXPECT_EQ(storedContent("a"), QStringLiteral("original **bold**"));
}

TEST_F(NoteHistory, SwitchingEmailsEmptiesTheSheetAndRestoreDoesNothing) {
    makeViewWithExtras();
    showNote("a", "one");
    save("two");
    NoteHistorySheet* sheet = open();
    ASSERT_TRUE(sheet->showsVersions());
    showNote("b", "other");
    QApplication::processEvents();
    EXPECT_FALSE(sheet->showsVersions());
    EXPECT_TRUE(sheet->restoreButton()->isEnabled());
    // The button is still enabled, so the click does arrive. It must leave the sheet open and must
    // not put text from "a" into the draft of "b".
    sheet->restoreButton()->click();
    QApplication::processEvents();
    EXPECT_EQ(view->historySheet(), sheet);
    EXPECT_EQ(model.draft(), QStringLiteral("other"));
}

}  // namespace
}  // namespace vantel::test
