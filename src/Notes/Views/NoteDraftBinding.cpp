/*
 * Joins the note model and the Markdown editor in both directions: typed text goes to setDraft(),
 * and each change of the model or the preferences sends the editor a complete set of values.
 * refresh() rebuilds that set from current state every time, so it can be called at any moment and
 * in any order.
 */
#include "Notes/Views/NoteDraftBinding.h"

#include "Appearance/PreferencesStore.h"
#include "Markdown/Views/MarkdownEditor.h"
#include "Notes/Editor/NoteEditorModel.h"

namespace vantel {

NoteDraftBinding::NoteDraftBinding(NoteEditorModel& model, MarkdownEditor& editor,
                                   const PreferencesStore* preferences, QObject* parent)
    : QObject(parent), model_(model), editor_(editor), preferences_(preferences) {
    connect(&model_, &NoteEditorModel::changed, this, &NoteDraftBinding::refresh);
    if (preferences_ != nullptr)
        connect(preferences_, &PreferencesStore::changed, this, &NoteDraftBinding::refresh);
    editor_.setOnTextChange([this](const QString& text) { model_.setDraft(text); });
    refresh();
}

// Also while the next note loads: a key typed then goes into the note on screen, which the
// model keeps and saves before it follows the mail.
bool NoteDraftBinding::isEditable(const NoteEditorModel& model) {
    return model.displayedSession().has_value() && !model.isDeleting() && !model.isDeletePending() &&
           !model.isRestoreInProgress();
}

void NoteDraftBinding::requestFocus() {
    // A running count rather than a flag: refresh() also runs for model and preference changes and
    // then passes the same number, so only a real request raises it.
    ++focusRequests_;
    refresh();
}

void NoteDraftBinding::refresh() {
    MarkdownEditor::Values values;
    values.text = model_.draft();
    values.inPlace = model_.isEditingDraft();
    // Without a displayed session the id keeps its default, and isEditable() is false as well.
    if (const auto& shown = model_.displayedSession()) values.sessionID = shown->id;
    // Without a preferences store the editor is handed back the style it already has.
    values.style = preferences_ != nullptr ? EditorStyle::from(*preferences_) : editor_.style();
    values.placeholder = MarkdownEditor::notePlaceholder();
    values.isEditable = isEditable(model_);
    values.focusOnNewSession = true;
    values.focusRequests = focusRequests_;
    editor_.update(values);
}

}  // namespace vantel
