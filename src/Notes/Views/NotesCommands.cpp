/*
 * Builds the note window's menu actions and keeps their shortcuts, titles and enabled state
 * current. Triggering an action runs the matching function from Actions, or the editor model's
 * save. Changes in the preferences or the editor model lead to refresh, which recomputes
 * everything from current values and stores no state of its own.
 */
#include "Notes/Views/NotesCommands.h"

#include <QAction>

#include "Appearance/Commands/VantelShortcut.h"
#include "Appearance/PreferencesStore.h"
#include "Markdown/Views/FormatCommands.h"
#include "Notes/Editor/NoteEditorModel.h"

namespace vantel {

// Both pointers may be null and any function in the moved-in Actions may be empty; the actions
// then still exist, and triggering one whose function is empty does nothing.
NotesCommands::NotesCommands(PreferencesStore* preferences, NoteEditorModel* editor, Actions actions,
                             QObject* parent)
    : QObject(parent),
      preferences_(preferences),
      editor_(editor),
      actions_(std::move(actions)),
      showNoteWindow_(new QAction(tr("Show Note Window"), this)),
      search_(new QAction(tr("Search…"), this)),
      home_(new QAction(tr("Open Home"), this)),
      quickNote_(new QAction(tr("Quick Note…"), this)),
      save_(new QAction(tr("Save"), this)),
      inspector_(new QAction(this)) {
    // These two shortcuts are fixed, so they are set once here; the ones that depend on the
    // preferences are set in refresh.
    save_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    inspector_->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I));
    connect(showNoteWindow_, &QAction::triggered, this, [this] {
        if (actions_.showNoteWindow) actions_.showNoteWindow();
    });
    connect(search_, &QAction::triggered, this, [this] {
        if (actions_.showSearch) actions_.showSearch();
    });
    connect(home_, &QAction::triggered, this, [this] {
        if (actions_.showHome) actions_.showHome();
    });
    connect(quickNote_, &QAction::triggered, this, [this] {
        if (actions_.showQuickNote) actions_.showQuickNote();
    });
    connect(save_, &QAction::triggered, this, [this] {
        // Checked again at the trigger, since the enabled state is only as recent as the last
        // refresh.
        if (editor_ == nullptr || !editor_->canSave()) return;
        // Nothing waits for the save: a failure shows in the note window through the model.
        [[maybe_unused]] auto saving = editor_->save();
    });
    connect(inspector_, &QAction::triggered, this, [this] {
        if (actions_.toggleInspector) actions_.toggleInspector();
        // No signal connected here reports the inspector flag, so the title is updated by hand:
        // after hiding, showsInspector gives false and the title becomes "Show Inspector". Code
        // that flips the flag elsewhere has to call refresh too.
        refresh();
    });
    if (preferences_ != nullptr)
        connect(preferences_, &PreferencesStore::changed, this, &NotesCommands::refresh);
    if (editor_ != nullptr) connect(editor_, &NoteEditorModel::changed, this, &NotesCommands::refresh);
    refresh();
}

void NotesCommands::refresh() {
    const ShortcutLetters letters = preferences_ != nullptr ? preferences_->shortcuts() : ShortcutLetters();
    showNoteWindow_->setShortcut(vantelShortcut(VantelCommand::note, letters));
    search_->setShortcut(vantelShortcut(VantelCommand::search, letters));
    home_->setShortcut(vantelShortcut(VantelCommand::home, letters));
    quickNote_->setShortcut(vantelShortcut(VantelCommand::capture, letters));
    save_->setEnabled(editor_ != nullptr && editor_->canSave());
    const bool shown = actions_.showsInspector && actions_.showsInspector();
    inspector_->setText(shown ? tr("Hide Inspector") : tr("Show Inspector"));
}

}  // namespace vantel
