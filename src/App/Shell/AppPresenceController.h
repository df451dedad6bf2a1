// Decides how the application shows itself (tray only, taskbar window, or both),
// keeps the login item in step with the settings, and follows the mail client:
// the note window comes up quietly when it starts and windows close when it quits.
// Main thread only; created once at launch and kept for the life of the process.
#pragma once

#include "App/Shell/AppWatching.h"
#include "App/Shell/LoginItemControlling.h"
#include "Appearance/PreferencesStore.h"

#include <QObject>

#include <functional>
#include <optional>

namespace vantel {

class AppPresenceController final : public QObject {
    Q_OBJECT
public:
    // regular: a taskbar window; accessory: the tray only.
    enum class ActivationPolicy { regular, accessory };

    struct Actions {
        std::function<bool()> isMailRunning;
        std::function<void(ActivationPolicy)> setPolicy;
        std::function<void()> showNote;
        std::function<void()> closeWindows;
        // Whether the desktop shows tray icons; without one the application keeps a
        // taskbar window whatever the presence setting says. Unset means it does.
        std::function<bool()> trayAvailable;
        // Whether our tray icon is on screen now. Unset: as trayAvailable.
        std::function<bool()> trayShown;
    };

    AppPresenceController(PreferencesStore& preferences, LoginItemControlling& login, AppWatching& watcher,
                          Actions actions, QObject* parent = nullptr);

    void apply();
    // Applies again whenever the setup version, the presence or start at login changes.
    void follow();
    void start(bool opensSetup);
    // The setup window is on screen: the launch's note window, kept until now so the
    // screen was never empty, closes.
    void setupOpened();
    // Shows the note window when nothing else would be left to reach the application.
    void setupClosed();
    // The launch waits for the setup window before closing its note window.
    bool waitsForSetupWindow() const { return heldForSetup_ && !setupShown_; }
    // The application became active: the login item's state may have changed outside.
    void applicationBecameActive() { updateLoginNotice(); }

    const std::optional<QString>& loginNotice() const { return loginNotice_; }
    bool closesLaunchWindow() const { return closesLaunchWindow_; }
    void clearClosesLaunchWindow() { closesLaunchWindow_ = false; }
    bool isSetupOpen() const { return setupOpen_; }
    // The presence in effect: dock when the desktop has no tray.
    AppPresence effectivePresence() const;
    // The text under the presence setting: why a tray choice behaves like the taskbar.
    std::optional<QString> presenceNotice() const;

    static inline const QString couldNotAddNotice =
        QStringLiteral("Vantel couldn't be set to start at login: its autostart entry couldn't be written.");
    static inline const QString approvalNotice = QStringLiteral(
        "Vantel's autostart entry is turned off. Turn it on in your desktop's startup applications to "
        "start Vantel when you log in.");
    static inline const QString noTrayNotice =
        QStringLiteral("This desktop has no system tray, so Vantel stays in the taskbar instead.");

Q_SIGNALS:
    void loginNoticeChanged();

private:
    bool setupDone() const { return preferences_.setupVersion().has_value(); }
    void appLaunched(const QString& identifier);
    void appQuit(const QString& identifier);
    void applyLoginItem();
    void updateLoginNotice();
    bool trayAvailable() const { return !actions_.trayAvailable || actions_.trayAvailable(); }
    bool trayShown() const { return actions_.trayShown ? actions_.trayShown() : trayAvailable(); }
    bool mailIsRunning() const { return actions_.isMailRunning && actions_.isMailRunning(); }
    void showNote() {
        if (actions_.showNote) actions_.showNote();
    }

    PreferencesStore& preferences_;
    LoginItemControlling& login_;
    AppWatching& watcher_;
    Actions actions_;
    std::optional<QString> loginNotice_;
    bool closesLaunchWindow_ = false;
    bool setupOpen_ = false;
    bool heldForSetup_ = false;
    bool setupShown_ = false;
    std::optional<bool> requested_;
    bool registerFailed_ = false;
    std::optional<ActivationPolicy> lastPolicy_;
    bool following_ = false;
};

}  // namespace vantel
