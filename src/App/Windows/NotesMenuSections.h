// The Format menu and the note window's items in File and View, as menu sections of the
// shared menu bar, acting through AppWindows: "Show Note Window" opens "main" (no longer
// the launch window to close), "Search…" shows Home's search, the inspector item flips
// the stored inspector setting. The Format items act on the focused Markdown editor.
//
// Main thread only; the preferences, model and defaults outlive it.
#pragma once

#include "App/Windows/MenuSection.h"
#include "Markdown/Views/FormatCommands.h"
#include "Notes/Views/NotesCommands.h"

#include <functional>
#include <memory>

namespace vantel {

class AppWindows;
class Defaults;

class NotesMenuSections final : public MenuSectionProvider {
public:
    NotesMenuSections(PreferencesStore* preferences, NoteEditorModel* editor, AppWindows& windows,
                      Defaults& sceneDefaults, std::function<void()> showQuickNote = {});
    ~NotesMenuSections() override;

    QList<MenuSection> menuSections() override;

    FormatCommands& format() { return *format_; }
    NotesCommands& notes() { return *notes_; }

private:
    std::unique_ptr<FormatCommands> format_;
    std::unique_ptr<NotesCommands> notes_;
};

}  // namespace vantel
