/*
 * Builds the Format and note commands and lays their actions out by menu place. The note commands
 * reach the windows through callbacks into AppWindows and read the inspector state from the scene
 * defaults. A change of that setting, wherever it comes from, refreshes the note commands so the
 * menu item keeps up.
 */
#include "App/Windows/NotesMenuSections.h"

#include "App/Windows/AppWindows.h"
#include "Appearance/PreferencesStore.h"
#include "Platform/Defaults.h"

#include <QMenu>

namespace vantel {

NotesMenuSections::NotesMenuSections(PreferencesStore* preferences, NoteEditorModel* editor,
                                     AppWindows& windows, Defaults& sceneDefaults,
                                     std::function<void()> showQuickNote)
    : format_(std::make_unique<FormatCommands>()) {
    if (preferences) format_->followPreferences(*preferences);
    NotesCommands::Actions actions;
    // The callbacks hold references to windows and sceneDefaults, so both must outlive notes_.
    actions.showNoteWindow = [&windows] { windows.show(AppWindows::mainID); };
    actions.showSearch = [&windows] { windows.showSearch(); };
    actions.showHome = [&windows] { windows.show(AppWindows::homeID); };
    actions.showQuickNote = std::move(showQuickNote);
    actions.toggleInspector = [&windows] { windows.toggleNoteInspector(); };
    actions.showsInspector = [&sceneDefaults] { return sceneDefaults.boolean(AppWindows::inspectorKey); };
    notes_ = std::make_unique<NotesCommands>(preferences, editor, std::move(actions));
    // The toolbar's inspector button flips the same setting.
    QObject::connect(&sceneDefaults, &Defaults::valueChanged, notes_.get(),
                     [notes = notes_.get()](const QString& key) {
                         if (key == AppWindows::inspectorKey) notes->refresh();
                     });
}

NotesMenuSections::~NotesMenuSections() = default;

QList<MenuSection> NotesMenuSections::menuSections() {
    // The sections only point at the actions, so they must not be used after this object is gone.
    // The Format list is what the menu holds at the time of the call.
    return {{MenuPlace::fileAfterNew,
             {notes_->showNoteWindow(), notes_->home(), notes_->search(), notes_->quickNote()}},
            {MenuPlace::fileSave, {notes_->save()}},
            {MenuPlace::view, {notes_->inspector()}},
            {MenuPlace::format, format_->menu()->actions()}};
}

}  // namespace vantel
