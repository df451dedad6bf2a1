// Builds the application's windows over the running environment: the scenes (the note
// window and, where their contents are given, Home, diagnostics, setup and settings), the
// shared menu bar, AppWindows and the quit routing. The entry calls create() once the
// environment exists, launch() to open the note window as an ordinary launch does, and
// requestQuit() for SIGTERM.
//
// Every quit meets the quit guard: "Quit Vantel" (Ctrl+Q), closing the last window while
// nothing else keeps the application running (closeEndsApplication), requestQuit() and
// the session manager's save request. Ending the event loop is left to the guard's answer,
// so the application does not quit when its last window closes.
//
// Main thread only; the inputs outlive the object.
#pragma once

#include "App/Windows/AppCommands.h"
#include "App/Windows/AppWindows.h"
#include "App/Windows/BackupCommands.h"
#include "App/Windows/ContentView.h"
#include "App/Windows/NotesMenuSections.h"
#include "App/Windows/QuitRouting.h"
#include "App/Windows/Scenes.h"
#include "Backup/Views/BackupWindowController.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace vantel {

class AutomaticBackupController;
class Defaults;
class PreferencesStore;
class SelectionMonitor;
class Timers;

class WindowsSetup final : public QObject {
    Q_OBJECT
public:
    struct Inputs {
        PreferencesStore* preferences = nullptr;
        // The stored view settings: the demo suite in demo mode, else the user's defaults.
        Defaults* sceneDefaults = nullptr;
        NoteEditorModel* editor = nullptr;
        SelectionMonitor* monitor = nullptr;
        std::function<void()> followMail;
        std::function<AppPresenceController*()> presence;
        // The note window's content (NoteEditorView over the environment's models).
        ContentView::ContentFactory noteContent;
        // Contributors of menu items beyond the Format and Notes commands, which are built here.
        std::vector<MenuSectionProvider*> menus;
        std::function<void(std::function<void()>)> setOpenHomeWindow;
        // File ▸ "Quick Note…", which its shortcut letter reaches in every window.
        std::function<void()> showQuickNote;
        // The window registry: register(_:) and its window. Without them the note window
        // scene's own window serves.
        std::function<void(QWidget*)> registerNoteWindow;
        std::function<QWidget*()> registeredNoteWindow;
        // True while no tray icon keeps the application running without windows.
        std::function<bool()> closeEndsApplication;
        // For the quit request.
        std::function<bool()> otherDeletesPending;
        std::function<bool()> storedDataBusy;
        std::function<QCoro::Task<void>()> commitPendingDeletes;
        std::function<void()> terminate;  // default QCoreApplication::exit(0)
        // Window contents of other areas; an empty one opens no window.
        std::function<QWidget*()> homeContent;
        std::function<QWidget*()> diagnosticsContent;
        std::function<void()> reportProblem;  // Help ▸ Report a Problem…
        std::function<QWidget*()> setupContent;
        std::function<QWidget*()> settingsContent;
        // File ▸ "Import Markdown Notes…"; empty: the item does nothing.
        std::function<void()> importMarkdown;
        // The backup window; none: no backup window and no backup menu.
        std::optional<BackupWindowController::Setup> backup;
        // Whose keyring notice and recovery key the note window shows; none: no such sheet.
        AutomaticBackupController* automaticBackupSheets = nullptr;
        QuitAlerts* alerts = nullptr;  // default: message boxes
        Timers* timers = nullptr;      // default: the system's
    };

    static std::unique_ptr<WindowsSetup> create(Inputs inputs);
    ~WindowsSetup() override;

    // Hands the scenes' opener to AppWindows (opening what was asked for until now) and
    // opens the note window, as an ordinary launch does.
    void launch();
    // The quit path of SIGTERM and of any other caller.
    void requestQuit() { quit_->requestQuit(); }
    // SIGTERM: a savable note is saved unasked.
    void requestTermination() { quit_->requestTermination(); }
    // Another application came to the front (the mail client's identifier asks for a poll).
    void applicationActivated(const QString& identifier);

    AppWindows& windows() { return *windows_; }
    Scenes& scenes() { return *scenes_; }
    AppCommands& commands() { return *commands_; }
    QuitRouting& quitRouting() { return *quit_; }
    ContentView* noteWindow() const;
    NotesMenuSections& notesMenus() { return *notesMenus_; }
    // The backup window's controller, when the inputs gave one.
    BackupWindowController* backup() const { return backup_.get(); }
    BackupCommands* backupCommands() const { return backupCommands_.get(); }

    static QSize homeSize() { return {860, 560}; }
    static QSize settingsSize() { return {760, 560}; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WindowsSetup(Inputs inputs);
    void addScenes();
    bool othersVisible(const QObject* closing) const;

    Inputs in_;
    std::unique_ptr<SystemQuitAlerts> systemAlerts_;
    std::unique_ptr<BackupWindowController> backup_;
    std::unique_ptr<BackupCommands> backupCommands_;
    std::unique_ptr<AppWindows> windows_;
    std::unique_ptr<QuitRouting> quit_;
    std::unique_ptr<NotesMenuSections> notesMenus_;
    std::unique_ptr<AppCommands> commands_;
    std::unique_ptr<Scenes> scenes_;
};

}  // namespace vantel
