// A to-do ticked from Home while its note is in the note window: the editor takes the
// tick as one undoable edit, so the user's caret, typing and undo history stay.
#include "NoteViewFixture.h"

#include "Notes/Editor/EditorTaskTick.h"

#include <QCoreApplication>

namespace vantel::test {
namespace {

class TaskTickInEditor : public NoteViewFixture {
protected:
    // Runs the tick to its end and returns its answer, or nullopt if none has come after 100
    // rounds of the event loop. The message id is fresh, and identify maps that id alone to the
    // identity for name. occurrence counts from 0 among lines with equal text.
    std::optional<bool> tickOnScreen(const QString& name, const QString& text, int occurrence = 0) {
        std::optional<bool> answer;
        const QUuid email = QUuid::createUuid();
        auto identify = [email, name](QUuid asked) -> std::optional<MessageIdentity> {
            if (asked != email) return std::nullopt;
            return identityOf(name).primary;
        };
        // Stands in for the store and gives no note, so a tick that shows up in the text came
        // through the editor.
        auto noStore = [](QUuid, QString, int) -> QCoro::Task<std::optional<Note>> { co_return std::nullopt; };
        // The lambda captures nothing because its closure is gone after this statement, while the
        // coroutine may still be suspended; parameters taken by value live in the coroutine frame.
        auto running = [](std::optional<bool>& out, QPointer<NoteEditorModel> editor, EditorTaskTick::StoreTick store,
                          EditorTaskTick::Identify who, EditorTaskTick::Line line) -> QCoro::Task<void> {
            auto ticking = EditorTaskTick::tick(editor, std::move(store), std::move(who), std::move(line));
            out = co_await ticking;
        }(answer, &model, noStore, identify, {email, text, occurrence});
        for (int i = 0; i < 100 && !answer; ++i) QCoreApplication::processEvents();
        return answer;
    }
    MarkdownTextView& text() { return *view->editor()->textView(); }
};

TEST_F(TaskTickInEditor, TheTickIsOneUndoableEditThatKeepsTypingAndTheCaret) {
    showNote("a", "- [ ] call\n- [ ] call\n");
    makeView();
    type("typed");
    const TextRange caret = text().selectedRange();
    ASSERT_TRUE(text().canUndo());

    // Occurrence 1 is the second of two equal lines, so matching by text alone would tick the
    // wrong one.
    EXPECT_EQ(tickOnScreen("a", "call", 1), true);
    EXPECT_EQ(text().rawText(), "- [ ] call\n- [x] call\ntyped");
    EXPECT_EQ(text().selectedRange(), caret) << "the caret stays where the user typed";
    EXPECT_EQ(storedContent("a"), "- [ ] call\n- [x] call\ntyped");

    // The first undo must restore just the box, the second the word typed before it; two redos
    // replay both in order.
    text().undoChange();
    EXPECT_EQ(text().rawText(), "- [ ] call\n- [ ] call\ntyped") << "undo takes back the tick alone";
    EXPECT_EQ(model.draft(), text().rawText());
    text().undoChange();
    EXPECT_EQ(text().rawText(), "- [ ] call\n- [ ] call\n") << "then the typing, as before the tick";
    text().redoChange();
    text().redoChange();
    EXPECT_EQ(text().rawText(), "- [ ] call\n- [x] call\ntyped");
}

}  // namespace
}  // namespace vantel::test
