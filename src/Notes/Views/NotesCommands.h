// The note window's items in the standard menus: "Show Note Window" and "Search…" (File),
// "Save" in place of the standard Save item, and "Show Inspector" / "Hide Inspector" (View).
// The window-opening actions belong to the application's windows and are given as functions.
// Shortcut letters follow the preferences at once; Save is enabled while the note editor model
// can save. Main thread only; the preferences and the model must outlive the commands.
#pragma once

#include <QObject>

#include <functional>

class QAction;

namespace vantel {

class NoteEditorModel;
class PreferencesStore;

class NotesCommands : public QObject {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> showNoteWindow;  // opens the note window ("main")
        std::function<void()> showSearch;
        std::function<void()> toggleInspector;  // flips the stored inspector flag
        std::function<bool()> showsInspector;
        std::function<void()> showHome;
        std::function<void()> showQuickNote;
    };

    NotesCommands(PreferencesStore* preferences, NoteEditorModel* editor, Actions actions,
                  QObject* parent = nullptr);

    QAction* showNoteWindow() const { return showNoteWindow_; }
    QAction* search() const { return search_; }
    QAction* home() const { return home_; }
    QAction* quickNote() const { return quickNote_; }
    QAction* save() const { return save_; }
    QAction* inspector() const { return inspector_; }

    // Titles, shortcuts and the Save item's state, from the current values.
    void refresh();

private:
    PreferencesStore* preferences_;
    NoteEditorModel* editor_;
    Actions actions_;
    QAction* showNoteWindow_;
    QAction* search_;
    QAction* home_;
    QAction* quickNote_;
    QAction* save_;
    QAction* inspector_;
};

}  // namespace vantel
