/*
 * Builds and connects the application's window layer: the AppWindows hooks, the backup window,
 * quit routing, menu commands and the scenes. The constructor joins them with callbacks that look
 * their targets up when called, so an object made early can refer to one made later. launch() then
 * gives AppWindows the scenes' opener and opens the note window. This object filters the events of
 * the scene windows and the backup window, which lets the close of the last visible one become a
 * quit request.
 */
#include "App/Windows/WindowsSetup.h"

#include "App/Windows/SceneWindow.h"
#include "Appearance/PreferencesStore.h"
#include "Appearance/Views/KeyboardFocus.h"
#include "Appearance/WindowSizePreset.h"
#include "Backup/Views/AutomaticBackupSheets.h"
#include "Support/Timers.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLayout>

namespace vantel {

std::unique_ptr<WindowsSetup> WindowsSetup::create(Inputs inputs) {
    return std::unique_ptr<WindowsSetup>(new WindowsSetup(std::move(inputs)));
}

WindowsSetup::WindowsSetup(Inputs inputs) : in_(std::move(inputs)) {
    Q_ASSERT(in_.sceneDefaults);
    AppWindows::Hooks hooks;
    hooks.editor = [editor = in_.editor] { return editor; };
    hooks.presence = in_.presence;
    hooks.followMail = in_.followMail;
    // A registered lookup replaces the scene's note window entirely: when it returns null, there
    // is no fallback to noteWindow().
    hooks.noteWindow = [this]() -> QWidget* {
        if (in_.registeredNoteWindow) return in_.registeredNoteWindow();
        return noteWindow();
    };
    if (in_.backup) {
        // A copy, so the callback set below leaves the inputs as they were; it replaces any
        // windowCreated they carried.
        BackupWindowController::Setup backup = *in_.backup;
        // commands_ is still null here and is filled further down, so this callback must not run
        // before then. The filter makes the backup window count in the last-window check, although
        // it is no scene.
        backup.windowCreated = [this](QWidget* window) {
            commands_->install(window);
            window->installEventFilter(this);
        };
        backup_ = std::make_unique<BackupWindowController>(std::move(backup));
    }
    // The mail client's quit leaves the backup window open while it has work in progress.
    hooks.backupWindow = [this]() -> QWidget* { return backup_ ? backup_->window() : nullptr; };
    hooks.backupHasWorkInProgress = [this] { return backup_ && backup_->hasWorkInProgress(); };
    windows_ = std::make_unique<AppWindows>(*in_.sceneDefaults, std::move(hooks));

    // QuitRouting keeps only a reference to the alerts, so the fallback needs an owner:
    // systemAlerts_.
    QuitAlerts* alerts = in_.alerts;
    if (!alerts) {
        systemAlerts_ = std::make_unique<SystemQuitAlerts>();
        alerts = systemAlerts_.get();
    }
    QuitRouting::Hooks quit;
    quit.editor = [editor = in_.editor] { return editor; };
    quit.otherDeletesPending = in_.otherDeletesPending;
    quit.storedDataBusy = in_.storedDataBusy;
    quit.commitPendingDeletes = in_.commitPendingDeletes;
    quit.terminate = in_.terminate;
    quit_ =
        std::make_unique<QuitRouting>(std::move(quit), *alerts, in_.timers ? *in_.timers : Timers::system());

    AppCommands::Actions actions;
    actions.quit = [this] { quit_->requestQuit(); };
    // Without content for a window its action stays empty, matching addScenes(), which registers
    // no scene for it either.
    if (in_.settingsContent) actions.openSettings = [this] { scenes_->open(Scenes::settingsID); };
    if (in_.diagnosticsContent)
        actions.openDiagnostics = [this] { windows_->show(AppWindows::diagnosticsID); };
    actions.reportProblem = in_.reportProblem;
    commands_ = std::make_unique<AppCommands>(std::move(actions));
    notesMenus_ = std::make_unique<NotesMenuSections>(in_.preferences, in_.editor, *windows_,
                                                      *in_.sceneDefaults, in_.showQuickNote);
    commands_->addProvider(*notesMenus_);
    for (MenuSectionProvider* provider : in_.menus)
        if (provider) commands_->addProvider(*provider);
    if (backup_) {
        backupCommands_ = std::make_unique<BackupCommands>(
            in_.preferences, [this] { backup_->show(); }, in_.importMarkdown);
        commands_->addProvider(*backupCommands_);
    }

    // Runs inside Scenes::open() before the window is sized. The name is already the scene's id at
    // that point, which the setup check needs.
    scenes_ = std::make_unique<Scenes>([this](QWidget* window) {
        // Setup is a window of its own before the application is set up: no app menu.
        if (window->objectName() != AppWindows::setupID) commands_->install(window);
        window->installEventFilter(this);
    });
    scenes_->setSizeDefaults(in_.sceneDefaults);
    addScenes();
    // windowCreated comes before the window is shown, so AppWindows knows the Home window by the
    // time it appears.
    connect(scenes_.get(), &Scenes::windowCreated, this, [this](const QString& id, QWidget* window) {
        // The Home window's capture: AppWindows keeps it while it lives.
        if (id == AppWindows::homeID) windows_->setHomeWindow(window);
    });
    if (in_.settingsContent) windows_->setOpenSettings([this] { scenes_->open(Scenes::settingsID); });
    quit_->followSessionManager();
}

// window() gives null for an id that is not open or whose window is already closing; deleting null
// does nothing, and a closing window is freed by Qt.
WindowsSetup::~WindowsSetup() {
    // Windows first: they reach the scenes and AppWindows while closing.
    for (const QString& id : {AppWindows::mainID, AppWindows::homeID, AppWindows::diagnosticsID,
                              AppWindows::setupID, Scenes::settingsID})
        delete scenes_->window(id);
}

// Registers descriptions only; the content is built when an id is opened. The note window always
// has a scene, the others only when their content factory was given, and opening an id without one
// ends in Scenes::unavailable. The flags at the end of each entry are centred, then remembersSize:
// "false, true" for Home means not centred but reopened at its last size.
void WindowsSetup::addScenes() {
    Defaults* defaults = in_.sceneDefaults;
    // The default size is read from the stored preference at each build, so a changed preset
    // applies to the next note window. Its size is not remembered separately.
    scenes_->add(
        {AppWindows::mainID, QStringLiteral("Vantel"),
         [defaults] { return std::optional<QSize>(size(PreferencesStore::storedWindowSize(*defaults))); },
         [this] {
             ContentView::Environment env;
             env.editor = in_.editor;
             env.preferences = in_.preferences;
             env.monitor = in_.monitor;
             env.followMail = in_.followMail;
             env.presence = in_.presence;
             env.setOpenHomeWindow = in_.setOpenHomeWindow;
             env.registerWindow = in_.registerNoteWindow;
             auto* note = new ContentView(std::move(env), *windows_, *in_.sceneDefaults, in_.noteContent);
             // The note window's one sheet about automatic backups (keyring notice or recovery key).
             if (in_.automaticBackupSheets)
                 new AutomaticBackupSheets(*in_.automaticBackupSheets, *note, [this](const QString& path) {
                     // Looked up when a restore is asked for; without a backup controller the
                     // request does nothing.
                     if (BackupWindowController* backup = this->backup()) backup->restoreFile(path);
                 });
             return static_cast<QWidget*>(note);
         },
         false});
    // The factory runs at each build and must return a new widget each time, since the SceneWindow
    // takes ownership and frees it when closed.
    const auto wrapped = [](std::function<QWidget*()> content) {
        return [content] { return static_cast<QWidget*>(new SceneWindow(content())); };
    };
    if (in_.homeContent)
        scenes_->add({AppWindows::homeID, QStringLiteral("Home"),
                      [] { return std::optional<QSize>(homeSize()); }, wrapped(in_.homeContent), false,
                      true});
    if (in_.diagnosticsContent)
        scenes_->add({AppWindows::diagnosticsID,
                      QStringLiteral("Mail Connection Diagnostics"),
                      {},
                      [content = in_.diagnosticsContent] {
                          auto* window = new SceneWindow(content());
                          KeyboardFocus::closesWithKeys(window);
                          return static_cast<QWidget*>(window);
                      },
                      false});
    if (in_.setupContent)
        scenes_->add({AppWindows::setupID,
                      QStringLiteral("Set Up Vantel"),
                      {},
                      [content = in_.setupContent] {
                          // The window takes each page's size, smaller as well as larger.
                          auto* window = new SceneWindow(content());
                          // This also keeps the user from resizing the window.
                          window->layout()->setSizeConstraint(QLayout::SetFixedSize);
                          // Escape closes it as Ctrl+W does (its sheets take Escape first).
                          KeyboardFocus::closesWithKeys(window);
                          return static_cast<QWidget*>(window);
                      },
                      true});
    if (in_.settingsContent)
        scenes_->add({Scenes::settingsID, QStringLiteral("Settings"),
                      [] { return std::optional<QSize>(settingsSize()); },
                      [content = in_.settingsContent] {
                          auto* window = new SceneWindow(content());
                          KeyboardFocus::closesWithKeys(window);
                          return static_cast<QWidget*>(window);
                      },
                      false, true});
}

// Call once construction is done. The opener is set before the first window opens, so code that
// runs while the note window is being built can already open others through AppWindows.
void WindowsSetup::launch() {
    // The guard decides when the application ends, never the last window closing.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        app->setQuitOnLastWindowClosed(false);
    windows_->setOpener(scenes_->opener());
    scenes_->open(AppWindows::mainID);
}

// Does nothing while the note window is closed.
void WindowsSetup::applicationActivated(const QString& identifier) {
    if (ContentView* note = noteWindow()) note->applicationActivated(identifier);
}

// Null when the note window is not open or is already closing, since Scenes::window() hides a
// closing one.
ContentView* WindowsSetup::noteWindow() const {
    return qobject_cast<ContentView*>(scenes_->window(AppWindows::mainID));
}

// `closing` must be left out because a window is still visible when its Close event arrives.
// Minimized windows count as visible in Qt, so one of them is enough to keep a close from becoming
// a quit.
bool WindowsSetup::othersVisible(const QObject* closing) const {
    for (const QString& id : {AppWindows::mainID, AppWindows::homeID, AppWindows::diagnosticsID,
                              AppWindows::setupID, Scenes::settingsID}) {
        const QWidget* window = scenes_->window(id);
        if (window && window != closing && window->isVisible()) return true;
    }
    // The backup window belongs to its controller and not to the scenes, so the loop above cannot
    // find it.
    const QWidget* backup = backup_ ? backup_->window() : nullptr;
    return backup && backup != closing && backup->isVisible();
}

// Returning false lets a close go ahead; only the last case holds it back. With Home and the note
// window open, closing Home finds the note window visible and passes. Closing the note window next
// finds nothing else, and if closeEndsApplication() says so, it becomes a quit request.
bool WindowsSetup::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Close) return false;
    // A window marked as being closed by the application itself must not raise a quit request.
    if (watched->property(AppWindows::closingByApplication).toBool()) return false;
    // Closing setup is never closing the last window: it hands over to the presence
    // controller, which shows the note window when nothing else is left.
    if (watched == scenes_->window(AppWindows::setupID)) return false;
    // Without a closeEndsApplication hook no close counts as a quit. The hook is asked before the
    // windows are checked.
    if (!in_.closeEndsApplication || !in_.closeEndsApplication() || othersVisible(watched)) return false;
    // Closing the last window would leave nothing running: that is a quit, and the guard decides.
    event->ignore();
    quit_->requestQuit();
    return true;
}

}  // namespace vantel
