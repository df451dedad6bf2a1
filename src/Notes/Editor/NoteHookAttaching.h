// A service that follows the note editor through its hooks for a shown and a saved
// note (the thread recorder, the email rule runner, the tracker filer). attach() is
// called once, while the environment wires its hooks, and may replace a hook or
// extend it; an extending action calls the one that was set before it first. The
// environment hands the finished hooks to the editor.
#pragma once

#include "Notes/Editor/NoteEditorModel.h"

#include <functional>

namespace vantel {

struct EditorHooks {
    NoteEditorModel::MessageHook messageShown;
    NoteEditorModel::MessageHook noteSaved;
    std::function<void()> noteDeleted;
};

class NoteHookAttaching {
public:
    virtual ~NoteHookAttaching() = default;
    virtual void attach(EditorHooks& hooks, NoteEditorModel& editor) = 0;
};

}  // namespace vantel
