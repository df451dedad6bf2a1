// Commands that change the note in the note window from outside it (a to-do ticked from
// Home, a line added by add-note): a saved change reaches the editor as one undoable edit,
// and a failed one leaves the editor's text, caret and undo history as they were. A
// template is inserted by the user into the text itself, and is undone like typing.
#include "NoteViewFixture.h"

#include "Markdown/Views/FormatCommands.h"
#include "Notes/Editor/EditorTaskTick.h"
#include "Notes/QuickCapture/QuickCaptureModel.h"
#include "Notes/Stores/NoteStore.h"

#include <QCoreApplication>
#include <QMenu>

namespace vantel::test {
namespace {

// Runs commands from outside against the note open in the fixture's editor, and waits for their
// answers by pumping the event loop.
class CommandsInEditor : public NoteViewFixture {
protected:
    std::optional<bool> tickOnScreen(const QString& name, const QString& text, int occurrence = 0) {
        std::optional<bool> answer;
        const QUuid email = QUuid::createUuid();
        // Knows only the email made for this call, and maps it to the identity of the named note.
        auto identify = [email, name](QUuid asked) -> std::optional<MessageIdentity> {
            if (asked != email) return std::nullopt;
            return identityOf(name).primary;
        };
        // Stands in for the path that ticks a note directly in the store. It writes nothing, so
        // stored text with a tick in it must have come through the open editor.
        auto noStore = [](QUuid, QString, int) -> QCoro::Task<std::optional<Note>> {
            co_return std::nullopt;
        };
        // Everything the coroutine needs comes in as a parameter and lives in its frame, because
        // the lambda object is gone after this statement. `out` refers to the local answer that
        // the loop below watches.
        auto running = [](std::optional<bool>& out, QPointer<NoteEditorModel> editor,
                          EditorTaskTick::StoreTick store, EditorTaskTick::Identify who,
                          EditorTaskTick::Line line) -> QCoro::Task<void> {
            auto ticking = EditorTaskTick::tick(editor, std::move(store), std::move(who), std::move(line));
            out = co_await ticking;
        }(answer, &model, noStore, identify, {email, text, occurrence});
        // Waits at most 100 rounds. An answer that never comes leaves nullopt, which equals
        // neither true nor false, so the test fails instead of hanging.
        for (int i = 0; i < 100 && !answer; ++i) QCoreApplication::processEvents();
        return answer;
    }
    MarkdownTextView& text() { return *view->editor()->textView(); }
    QuickCaptureModel::Outcome addNote(const QString& name, const QString& line) {
        QuickCaptureModel capture([name] { return QuickCaptureModel::Ready{identityOf(name), std::nullopt}; },
                                  store, &model);
        std::optional<QuickCaptureModel::Result> result;
        [](QuickCaptureModel& capture, QString line,
           std::optional<QuickCaptureModel::Result>& out) -> QCoro::Task<void> {
            auto adding = capture.add(line);
            out = co_await adding;
        }(capture, line, result);
        for (int i = 0; i < 100 && !result; ++i) QCoreApplication::processEvents();
        EXPECT_TRUE(result);
        // No test here expects nothingToAdd, so a command that never answered cannot pass for a
        // real outcome.
        return result ? result->outcome : QuickCaptureModel::Outcome::nothingToAdd;
    }
    // The editor's undo history, read by undoing all of it and redoing it again.
    QStringList undoSteps() {
        // The current text comes first, then each earlier one.
        QStringList steps{text().rawText()};
        int undone = 0;
        // The limit keeps a history that never runs out from looping for ever.
        for (; undone < 50 && text().canUndo(); ++undone) {
            text().undoChange();
            steps << text().rawText();
        }
        // Redoes exactly as many steps as were undone, so the text and the history end where they
        // began.
        for (int i = 0; i < undone; ++i) text().redoChange();
        return steps;
    }
};

TEST_F(CommandsInEditor, TheTickIsOneUndoableEditThatKeepsTypingAndTheCaret) {
    showNote("a", "- [ ] call\n- [ ] call\n");
    makeView();
    type("typed");
    const TextRange caret = text().selectedRange();
    ASSERT_TRUE(text().canUndo());

    // Occurrences count from 0, so 1 means the second of two identical lines, and only that one
    // may change.
    EXPECT_EQ(tickOnScreen("a", "call", 1), true);
    EXPECT_EQ(text().rawText(), "- [ ] call\n- [x] call\ntyped");
    EXPECT_EQ(text().selectedRange(), caret) << "the caret stays where the user typed";
    // The tick saves the whole draft, so the typing that had not been stored yet goes with it.
    EXPECT_EQ(storedContent("a"), "- [ ] call\n- [x] call\ntyped");

    text().undoChange();
    EXPECT_EQ(text().rawText(), "- [ ] call\n- [ ] call\ntyped") << "undo takes back the tick alone";
    EXPECT_EQ(model.draft(), text().rawText());
    text().undoChange();
    EXPECT_EQ(text().rawText(), "- [ ] call\n- [ ] call\n") << "then the typing, as before the tick";
    text().redoChange();
    text().redoChange();
    EXPECT_EQ(text().rawText(), "- [ ] call\n- [x] call\ntyped");
}

TEST_F(CommandsInEditor, AFailedAddNoteLeavesTheTypingCaretAndUndoAsTheyWere) {
    // This line alone fills the whole limit, so together with the note's existing text it must be
    // refused.
    const QString tooLong(NoteStore::maxContentScalars, u'x');
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "too long" : "store failure");
        // Each round has its own note, so the second does not start from what the first left
        // behind.
        const char* name = refused ? "a" : "b";
        showNote(name, "Stored\n");
        makeView();
        type("typed");
        const QStringList undo = undoSteps();
        ASSERT_GT(undo.size(), 1);
        const TextRange caret = text().selectedRange();

        // Armed only for the second round; in the first the length alone has to cause the failure.
        store.failUnknownNext = !refused;
        EXPECT_EQ(addNote(name, refused ? tooLong : QStringLiteral("Call back")),
                  QuickCaptureModel::Outcome::failed);
        EXPECT_EQ(text().rawText(), "Stored\ntyped");
        EXPECT_EQ(model.draft(), "Stored\ntyped");
        EXPECT_EQ(text().selectedRange(), caret);
        EXPECT_EQ(undoSteps(), undo) << "the undo history is the user's own";
        EXPECT_EQ(storedContent(name), "Stored\n");
        // The failure is told by the command's outcome and does not appear as an error of the
        // editor.
        EXPECT_EQ(model.operationError(), std::nullopt);
    }
}

TEST_F(CommandsInEditor, AnAddedLineIsOneUndoableEdit) {
    showNote("a", "Stored\n");
    makeView();
    type("typed");
    const QStringList undo = undoSteps();
    EXPECT_EQ(addNote("a", "Call back"), QuickCaptureModel::Outcome::added);
    // The draft ends without a line break, so one is put in before the added line.
    EXPECT_EQ(text().rawText(), "Stored\ntyped\nCall back");
    EXPECT_EQ(storedContent("a"), "Stored\ntyped\nCall back");
    text().undoChange();
    EXPECT_EQ(text().rawText(), "Stored\ntyped") << "undo takes back the line alone";
    // undoSteps() looks only backwards, so the undone line, now waiting as a redo, does not appear
    // in it.
    EXPECT_EQ(undoSteps(), undo);
}

TEST_F(CommandsInEditor, AFailedTickLeavesTheLineOpenAndUndoAsItWas) {
    showNote("a", "- [ ] call\n");
    makeView();
    type("typed");
    const QStringList undo = undoSteps();
    store.failUnknownNext = true;
    // False, not nullopt: the command did answer, and its answer was that the tick failed.
    EXPECT_EQ(tickOnScreen("a", "call"), false);
    EXPECT_EQ(text().rawText(), "- [ ] call\ntyped");
    EXPECT_EQ(undoSteps(), undo);
    EXPECT_EQ(storedContent("a"), "- [ ] call\n");
}

TEST_F(CommandsInEditor, ATemplateWhoseSaveFailsIsOneEditThatUndoTakesBack) {
    // Like a paste, a template changes only the text on screen and is saved with the
    // typing; the save that refuses it leaves the typing one undo away, as it was.
    showNote("a", "Stored\n");
    makeView();
    type("typed");
    const QStringList undo = undoSteps();
    // The count before the insertion, against which the two checks below tell a save from none.
    const int saves = store.saves;
    const QString body = QStringLiteral("\n## Interview\n");
    FormatCommands format;
    format.setTemplates({{QStringLiteral("Interview"), body}});
    view->activateWindow();
    QApplication::setActiveWindow(view.get());
    text().setFocus();
    QApplication::processEvents();
    // The template goes to the text view that has the focus, so the test stops here if the window
    // did not get it.
    ASSERT_EQ(FormatCommands::focusedTextView(), &text());

    format.templatesMenu()->actions().at(0)->trigger();
    EXPECT_EQ(text().rawText(), "Stored\ntyped" + body);
    EXPECT_EQ(store.saves, saves) << "inserting saves nothing by itself";
    // Armed after the insertion and before time moves on, so it is the editor's own delayed save
    // that fails.
    store.failUnknownNext = true;
    advance(std::chrono::seconds(1));
    // The store counts the refused attempt too, so the number rises although the stored text stays
    // the same.
    EXPECT_EQ(store.saves, saves + 1);
    EXPECT_TRUE(model.operationError());
    EXPECT_EQ(storedContent("a"), "Stored\n");

    text().undoChange();
    EXPECT_EQ(text().rawText(), "Stored\ntyped");
    EXPECT_EQ(model.draft(), "Stored\ntyped");
    EXPECT_EQ(undoSteps(), undo);
    // With the failure used up, the next delayed save goes through and clears the error.
    advance(std::chrono::seconds(1));
    EXPECT_EQ(storedContent("a"), "Stored\ntyped") << "the typing is saved as before";
    EXPECT_EQ(model.operationError(), std::nullopt);
}

}  // namespace
}  // namespace vantel::test
