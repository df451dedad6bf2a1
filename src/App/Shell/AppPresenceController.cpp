/*
 * Turns the stored preferences, the tray's state and the mail client's launches and quits into
 * window actions and a login item. apply() sets the policy and the login item and runs again on
 * preference changes once follow() was called. start() decides what becomes of the launch's note
 * window; if setup opens, that decision is carried in flags through setupOpened() to
 * setupClosed(). Until a setup version is stored, the mail client and the login setting have no
 * effect.
 */
#include "App/Shell/AppPresenceController.h"

#include <QPointer>
#include <QTimer>

namespace vantel {

AppPresenceController::AppPresenceController(PreferencesStore& preferences, LoginItemControlling& login,
                                             AppWatching& watcher, Actions actions, QObject* parent)
    : QObject(parent),
      preferences_(preferences),
      login_(login),
      watcher_(watcher),
      actions_(std::move(actions)) {
    // The watcher is owned elsewhere and may call after this object is gone, so the callbacks hold
    // it weakly. Each notice has a single slot: assigning here replaces an earlier listener.
    QPointer<AppPresenceController> self(this);
    watcher_.onLaunch = [self](const QString& identifier) {
        if (self) self->appLaunched(identifier);
    };
    watcher_.onQuit = [self](const QString& identifier) {
        if (self) self->appQuit(identifier);
    };
}

AppPresence AppPresenceController::effectivePresence() const {
    return trayAvailable() ? preferences_.presence() : AppPresence::dock;
}

std::optional<QString> AppPresenceController::presenceNotice() const {
    if (trayAvailable() || preferences_.presence() == AppPresence::dock) return std::nullopt;
    return noTrayNotice;
}

void AppPresenceController::apply() {
    // Before setup is done the policy is regular whatever the presence says, so a taskbar window
    // remains to reach the application.
    const auto policy = setupDone() && effectivePresence() == AppPresence::menuBar
                            ? ActivationPolicy::accessory
                            : ActivationPolicy::regular;
    // lastPolicy_ starts empty, so the first apply() hands over a policy in every case; later ones
    // do so only on a change.
    if (lastPolicy_ != policy) {
        lastPolicy_ = policy;
        if (actions_.setPolicy) actions_.setPolicy(policy);
    }
    if (setupDone()) applyLoginItem();
}

void AppPresenceController::follow() {
    // A second call would connect again and apply each change twice.
    if (following_) return;
    following_ = true;
    connect(&preferences_, &PreferencesStore::changed, this, [this](PreferenceKey key) {
        if (key != PreferenceKey::setupVersion && key != PreferenceKey::presence &&
            key != PreferenceKey::startAtLogin)
            return;
        // Applied on the next turn, once the setter that changed it has finished.
        QTimer::singleShot(0, this, [this] { apply(); });
    });
}

void AppPresenceController::applyLoginItem() {
    const bool wanted = preferences_.startAtLogin();
    // requested_ is the value last asked for, empty before the first request, so repeated calls
    // with the same setting don't register again.
    if (requested_ != wanted) {
        // Nothing is registered, so there is nothing to remove: a first launch with the setting
        // off records false without calling setEnabled().
        if (!wanted && login_.status() == LoginItemControlling::Status::notRegistered) {
            if (!requested_) requested_ = false;
        } else {
            requested_ = wanted;
            registerFailed_ = false;
            try {
                login_.setEnabled(wanted);
            } catch (...) {
                registerFailed_ = wanted;  // a failed unregistration leaves no notice
            }
        }
    }
    updateLoginNotice();
}

void AppPresenceController::updateLoginNotice() {
    std::optional<QString> notice;
    // A notice needs both a finished setup and the setting on; turning the setting off clears it.
    // A status of notRegistered counts as a problem only after setEnabled() threw.
    if (setupDone() && preferences_.startAtLogin()) {
        switch (login_.status()) {
            case LoginItemControlling::Status::notRegistered:
                if (registerFailed_) notice = couldNotAddNotice;
                break;
            case LoginItemControlling::Status::enabled:
                break;
            case LoginItemControlling::Status::requiresApproval:
                notice = approvalNotice;
                break;
            case LoginItemControlling::Status::notFound:
                notice = couldNotAddNotice;
                break;
        }
    }
    // The signal goes out only when the text differs, so this can run at each activation without
    // stirring listeners.
    if (notice == loginNotice_) return;
    loginNotice_ = notice;
    Q_EMIT loginNoticeChanged();
}

void AppPresenceController::start(bool opensSetup) {
    if (opensSetup) {
        // The note window is kept for now and marked for closing; setupOpened() closes it once the
        // setup window is really there.
        heldForSetup_ = closesLaunchWindow_ = setupOpen_ = true;
        return;
    }
    if (!setupDone() || effectivePresence() == AppPresence::dock) return;
    if (preferences_.followMail() && mailIsRunning()) {
        showNote();
        return;
    }
    // Tray only and no mail to follow: the launch's window is marked for closing, for the caller
    // to read through closesLaunchWindow().
    closesLaunchWindow_ = true;
}

void AppPresenceController::setupOpened() {
    setupOpen_ = setupShown_ = true;
    // Only the launch's own setup closes windows, and only once, because the mark is cleared
    // first. A setup opened later just sets the two flags.
    if (heldForSetup_ && closesLaunchWindow_) {
        closesLaunchWindow_ = false;
        if (actions_.closeWindows) actions_.closeWindows();
    }
}

void AppPresenceController::setupClosed() {
    setupOpen_ = false;
    // A setup opened later leaves the windows as they are; the note window is restored only after
    // a setup that held back the launch.
    if (!heldForSetup_) return;
    heldForSetup_ = closesLaunchWindow_ = false;
    // With the tray chosen, the tray icon alone is left to reach the application: when
    // it is not on screen (no tray host, or not up yet) the note window shows instead.
    if (!setupDone() || effectivePresence() == AppPresence::dock || !trayShown()) {
        showNote();
    } else if (preferences_.followMail() && mailIsRunning()) {
        showNote();
    }
}

void AppPresenceController::appLaunched(const QString& identifier) {
    if (identifier != MailClientIdentity::identifier || !setupDone()) return;
    // While setup is open the note window stays away. Otherwise the closing mark is dropped first,
    // so the window shown now isn't closed as the launch's.
    if (preferences_.followMail() && !setupOpen_) {
        closesLaunchWindow_ = false;
        showNote();
    }
}

void AppPresenceController::appQuit(const QString& identifier) {
    if (identifier != MailClientIdentity::identifier || !setupDone()) return;
    if (preferences_.followMail() && actions_.closeWindows) actions_.closeWindows();
}

}  // namespace vantel
