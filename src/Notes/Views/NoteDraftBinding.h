// Binds a MarkdownEditor to the note editor model's draft: every change of the model (another
// note shown, a revert, a restore) updates the editor, and every change the user makes in the
// editor becomes the model's draft, which autosaves. With preferences the style follows them.
//
// The editor is editable while a note is shown and no delete, pending delete, restore or load
// of another note is under way. Main thread only; the binding must not outlive the model, the
// editor or the preferences.
#pragma once

#include <QObject>

#include "Markdown/Style/EditorStyle.h"

namespace vantel {

class MarkdownEditor;
class NoteEditorModel;
class PreferencesStore;

class NoteDraftBinding : public QObject {
    Q_OBJECT

public:
    NoteDraftBinding(NoteEditorModel& model, MarkdownEditor& editor,
                     const PreferencesStore* preferences = nullptr, QObject* parent = nullptr);

    // Asks the editor for the keyboard focus (the note window's refocus requests).
    void requestFocus();
    // Brings the editor in line with the model now.
    void refresh();

    static bool isEditable(const NoteEditorModel& model);

private:
    NoteEditorModel& model_;
    MarkdownEditor& editor_;
    const PreferencesStore* preferences_;
    int focusRequests_ = 0;
};

}  // namespace vantel
