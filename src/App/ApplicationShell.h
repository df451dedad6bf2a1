// Everything the running application shows and follows on the desktop, over the one
// environment: the windows (WindowsSetup), the tray icon and its menu while the presence
// asks for one and the desktop has a tray, the taskbar presence, the window registry,
// snapping beside the mail client, the desktop's appearance, the application in front,
// the demo screens and the one announcer of the note window. The entry creates it in
// the environment's beforeLaunch, so the launch decision sees whether a tray icon is
// really shown, and calls launch() once the environment has launched.
//
// Main thread only; lives until the event loop has ended.
#pragma once

#include "App/Shell/MailSnapper.h"
#include "App/Shell/Views/MenuBarActions.h"
#include "App/Windows/WindowsSetup.h"

#include <QObject>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace vantel {

class AccessibleAnnouncer;
class AppEnvironment;
class AppearanceFollower;
class DesktopAppearanceReading;
class FrontmostWatcher;
class HomeViewCommands;
class MenuBarExtra;
class ModelDemoHome;
class TaskbarPresence;
class SnappingThread;

class ApplicationShell final : public QObject {
    Q_OBJECT
public:
    // The mail client's process as last seen, or none; for snapping beside its window.
    using MailProcess = std::function<std::optional<qint64>()>;

    ApplicationShell(AppEnvironment& environment, AccessibleAnnouncer& announcer, MailProcess mailProcess);
    ~ApplicationShell() override;

    // Opens the note window as an ordinary launch does.
    void launch();
    WindowsSetup& windows() { return *windows_; }
    // Whether the tray icon is on screen.
    bool trayShown() const;

private:
    // What the windows are built from, area by area.
    WindowsSetup::Inputs windowInputs(AccessibleAnnouncer& announcer);
    void addHomeViewCommands(WindowsSetup::Inputs& inputs);
    void addNoteWindow(WindowsSetup::Inputs& inputs, AccessibleAnnouncer& announcer);
    void addHelpWindows(WindowsSetup::Inputs& inputs);
    void addSetupAndSettings(WindowsSetup::Inputs& inputs, AccessibleAnnouncer& announcer);
    void addHomeWindow(WindowsSetup::Inputs& inputs, AccessibleAnnouncer& announcer);
    void addBackupsAndImport(WindowsSetup::Inputs& inputs);
    // Then, once the windows exist, in this order.
    void wireFormatMenu(WindowsSetup& setup);
    MenuBarActions trayActions(WindowsSetup& setup, AccessibleAnnouncer& announcer);
    void buildTray(WindowsSetup& setup, AccessibleAnnouncer& announcer);
    void followDesktop(WindowsSetup& setup);
    void startSnapping(MailProcess mailProcess);
    void offerWindowActions(WindowsSetup& setup);

    void updateTray();
    QWidget* noteWindow() const;

    AppEnvironment& environment_;
    std::unique_ptr<HomeViewCommands> homeCommands_;
    std::unique_ptr<WindowsSetup> windows_;
    std::unique_ptr<TaskbarPresence> taskbar_;
    std::unique_ptr<MenuBarExtra> tray_;
    QTimer trayCheck_;
    std::unique_ptr<DesktopAppearanceReading> desktop_;
    std::unique_ptr<AppearanceFollower> appearance_;
    std::unique_ptr<SnappingThread> snapping_;
    bool noteShown_ = false;
    std::optional<qint64> mailShown_;
    std::optional<QUuid> sessionShown_;  // the note window's email, by its editing session
    QTimer snappingSync_;
    std::unique_ptr<FrontmostWatcher> frontmost_;
    std::unique_ptr<ModelDemoHome> demoHome_;
};

}  // namespace vantel
