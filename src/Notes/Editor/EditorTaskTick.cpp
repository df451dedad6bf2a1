#include "Notes/Editor/EditorTaskTick.h"

#include "Markdown/Checklist.h"

namespace vantel::EditorTaskTick {

namespace {

// Ticks the line in the draft on screen once the ticked draft is stored; a failed save
// leaves the draft and its undo unticked.
QCoro::Task<bool> tickDraft(QPointer<NoteEditorModel> editor, Line line) {
    auto saving = editor->saveChange(
        [line](const QString& draft) { return Checklist::tick(line.text, line.occurrence, draft); });
    co_return co_await saving == NoteEditorModel::ChangeOutcome::saved;
}

}  // namespace

QCoro::Task<bool> tick(QPointer<NoteEditorModel> editor, StoreTick store, Identify identify, Line line) {
    const std::optional<MessageIdentity> identity = identify ? identify(line.email) : std::nullopt;
    if (editor && identity && editor->isOpen(*identity)) {
        auto ticking = tickDraft(editor, line);
        co_return co_await ticking;
    }

    std::optional<Note> note;
    try {
        auto ticking = store(line.email, line.text, line.occurrence);
        note = co_await ticking;
    } catch (...) {
        co_return false;
    }
    if (!note) co_return false;
    if (!editor) co_return true;
    if (editor->isOpen(note->identity) && (editor->isDirty() || editor->isSaving())) {
        // The note came on screen and was typed in while the store ticked: the draft still
        // holds the line open, and its next save would undo the tick.
        if (const auto ticked = Checklist::tick(line.text, line.occurrence, editor->draft()))
            editor->editDraft(*ticked);
    } else {
        editor->noteChangedElsewhere(*note);
    }
    co_return true;
}

}  // namespace vantel::EditorTaskTick
