#include "App/Shell/AppPresenceController.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <stdexcept>

using namespace vantel;
using Policy = AppPresenceController::ActivationPolicy;
using Status = LoginItemControlling::Status;

namespace {

// Models the system's login item. onRegister is the state that a successful registration ends in,
// so a test can choose one that still needs approval.
class FakeLoginItem : public LoginItemControlling {
public:
    Status status() const override { return state; }
    void setEnabled(bool enabled) override {
        // Recorded before the throw, so refused calls count too, while the state stays as it was.
        calls.push_back(enabled);
        if (fails) throw std::runtime_error("refused");
        state = enabled ? onRegister : Status::notRegistered;
    }
    Status state = Status::notRegistered;
    Status onRegister = Status::enabled;
    bool fails = false;
    std::vector<bool> calls;
};

struct Harness {
    std::unique_ptr<PreferencesStore> preferences = PreferencesStore::ephemeral();
    FakeLoginItem login;
    AppWatching watcher;
    bool mailRunning = false;
    bool tray = true;
    bool iconShown = true;
    std::vector<Policy> policies;
    int shown = 0, closed = 0;
    // Declared last and so destroyed first, while the preferences, login item and watcher it
    // refers to still exist. Its actions capture this, so a Harness must not be copied or moved.
    std::unique_ptr<AppPresenceController> controller;

    explicit Harness(bool setupDone = true, AppPresence presence = AppPresence::menuBar) {
        // The preferences are filled in before the controller is built, so it meets them as it
        // would at a launch.
        if (setupDone) preferences->setSetupVersion(1);
        preferences->setPresence(presence);
        // The actions are matched by position: is Mail running, set the policy, show, close, is
        // there a tray, is the icon up. The three questions have the same form, so a swap among
        // them would still compile.
        controller = std::make_unique<AppPresenceController>(
            *preferences, login, watcher,
            AppPresenceController::Actions{[this] { return mailRunning; },
                                           [this](Policy p) { policies.push_back(p); }, [this] { ++shown; },
                                           [this] { ++closed; }, [this] { return tray; },
                                           [this] { return iconShown; }});
    }
};

}  // namespace

TEST(AppPresenceController, PolicyIsTrayOnlyJustForMenuBarAfterSetup) {
    struct Case {
        bool setupDone;
        AppPresence presence;
        Policy policy;
    };
    // Only the menu bar choice with setup done hides the application from the taskbar. Before
    // setup is done the same choice stays regular.
    for (const Case& c :
         {Case{true, AppPresence::menuBar, Policy::accessory}, Case{true, AppPresence::both, Policy::regular},
          Case{true, AppPresence::dock, Policy::regular},
          Case{false, AppPresence::menuBar, Policy::regular}}) {
        Harness h(c.setupDone, c.presence);
        h.controller->apply();
        h.controller->apply();  // an unchanged policy is not applied again
        EXPECT_EQ(h.policies, std::vector<Policy>{c.policy}) << static_cast<int>(c.presence);
    }
}

TEST(AppPresenceController, FollowingSettingsSwitchesThePolicyOnce) {
    Harness h(true, AppPresence::dock);
    h.controller->apply();
    h.controller->follow();
    h.preferences->setPresence(AppPresence::menuBar);
    QCoreApplication::processEvents();
    h.preferences->setPresence(AppPresence::menuBar);
    QCoreApplication::processEvents();
    // One entry comes from apply() and one from the change to the menu bar. Storing the same
    // presence a second time adds none.
    EXPECT_EQ(h.policies, (std::vector<Policy>{Policy::regular, Policy::accessory}));
}

TEST(AppPresenceController, LaunchDecision) {
    struct Case {
        const char* name;
        bool opensSetup, setupDone;
        AppPresence presence;
        bool followMail, mailRunning;
        int shown;
        bool closesLaunchWindow;
    };
    // A launch that opens setup shows nothing, even with Mail running, and gives up its window.
    // Without that, the window stays if setup is not done or the dock is chosen. For the menu bar
    // it stays only if Mail is running and is followed; otherwise the tray icon is enough.
    const Case cases[] = {
        {"setup opens: held", true, false, AppPresence::menuBar, true, true, 0, true},
        {"setup not done", false, false, AppPresence::menuBar, true, false, 0, false},
        {"dock keeps the window", false, true, AppPresence::dock, true, false, 0, false},
        {"beside a running Mail", false, true, AppPresence::menuBar, true, true, 1, false},
        {"both, Mail running", false, true, AppPresence::both, true, true, 1, false},
        {"menu bar, Mail not running", false, true, AppPresence::menuBar, true, false, 0, true},
        {"menu bar, not following", false, true, AppPresence::menuBar, false, true, 0, true},
    };
    for (const Case& c : cases) {
        Harness h(c.setupDone, c.presence);
        // Set before start(), which takes the decision from these values.
        h.preferences->setFollowMail(c.followMail);
        h.mailRunning = c.mailRunning;
        h.controller->start(c.opensSetup);
        EXPECT_EQ(h.shown, c.shown) << c.name;
        EXPECT_EQ(h.controller->closesLaunchWindow(), c.closesLaunchWindow) << c.name;
    }
}

TEST(AppPresenceController, WithoutATrayTheTaskbarWindowStays) {
    Harness h(true, AppPresence::menuBar);
    EXPECT_EQ(h.controller->presenceNotice(), std::nullopt);
    // Changed after the controller was built, so the controller has to ask for the tray when it
    // needs the answer and not keep an early one.
    h.tray = false;
    h.controller->apply();
    h.controller->start(false);
    EXPECT_EQ(h.policies, std::vector<Policy>{Policy::regular});
    EXPECT_FALSE(h.controller->closesLaunchWindow()) << "the window is all the user would have";
    EXPECT_EQ(h.controller->presenceNotice(), AppPresenceController::noTrayNotice);
    h.preferences->setPresence(AppPresence::dock);
    // The notice depends on the chosen presence as well: the dock needs no tray, so there is
    // nothing to explain.
    EXPECT_EQ(h.controller->presenceNotice(), std::nullopt);
}

TEST(AppPresenceController, AbandonedSetupShowsTheNoteWindow) {
    Harness h(false, AppPresence::menuBar);
    h.controller->start(true);
    // The setup version was never stored, so setup counts as unfinished and the note window comes
    // back, although the tray icon is up and Mail is not running.
    h.controller->setupClosed();
    EXPECT_EQ(h.shown, 1);
    EXPECT_FALSE(h.controller->closesLaunchWindow());
}

TEST(AppPresenceController, SetupOnScreenClosesTheLaunchWindowAndItsEndLeavesSomethingToReach) {
    struct Case {
        const char* name;
        AppPresence presence;
        bool iconShown;
        bool mailRunning;
        int shown;
    };
    // Setup may end without a window in one case only: the menu bar is chosen, its icon is really
    // up and Mail is not running. Changing any one of the three brings the note window.
    const std::vector<Case> cases{
        {"tray icon up, mail not running", AppPresence::menuBar, true, false, 0},
        {"tray chosen, icon not up", AppPresence::menuBar, false, false, 1},
        {"tray icon up, mail running", AppPresence::menuBar, true, true, 1},
        {"taskbar", AppPresence::dock, true, false, 1},
    };
    for (const Case& c : cases) {
        Harness h(false, c.presence);
        h.iconShown = c.iconShown;
        h.mailRunning = c.mailRunning;
        h.controller->start(true);
        EXPECT_TRUE(h.controller->waitsForSetupWindow()) << c.name;
        h.controller->setupOpened();
        EXPECT_EQ(h.closed, 1) << c.name;  // the launch's note window goes once setup shows
        EXPECT_FALSE(h.controller->waitsForSetupWindow()) << c.name;
        // Has to come before setupClosed(). Without it the first row would count as an abandoned
        // setup and show the window once instead of not at all.
        h.preferences->setSetupVersion(1);  // finished
        h.controller->setupClosed();
        EXPECT_EQ(h.shown, c.shown) << c.name;
    }
}

TEST(AppPresenceController, FollowsTheMailClientsLaunchAndQuit) {
    Harness h;
    // The watcher reports other applications too, and their identifiers must be ignored.
    h.watcher.onLaunch("other-app");
    EXPECT_EQ(h.shown, 0);
    h.controller->setupOpened();
    h.watcher.onLaunch(MailClientIdentity::identifier);
    EXPECT_EQ(h.shown, 0);  // not while setup is on screen
    h.controller->setupClosed();
    h.watcher.onLaunch(MailClientIdentity::identifier);
    EXPECT_EQ(h.shown, 1);
    h.watcher.onQuit(MailClientIdentity::identifier);
    // A single close in all, meant for the quit: setupOpened() above must not add one, since no
    // start(true) came before it and there is no launch window to put away.
    EXPECT_EQ(h.closed, 1);
    // Takes effect on the next event, without building or starting the controller again; both
    // counts stay at one.
    h.preferences->setFollowMail(false);
    h.watcher.onLaunch(MailClientIdentity::identifier);
    h.watcher.onQuit(MailClientIdentity::identifier);
    EXPECT_EQ(h.shown, 1);
    EXPECT_EQ(h.closed, 1);
}

TEST(AppPresenceController, LoginItemFollowsTheSettingAndExplainsFailures) {
    Harness h;
    h.controller->apply();
    // Starting at login is on unless it is turned off, so the first apply() registers.
    EXPECT_EQ(h.login.calls, std::vector<bool>{true});
    EXPECT_EQ(h.controller->loginNotice(), std::nullopt);

    h.preferences->setStartAtLogin(false);
    h.controller->apply();
    // Turning the setting off undoes a registration that exists.
    EXPECT_EQ(h.login.calls, (std::vector<bool>{true, false}));

    Harness never;
    never.preferences->setStartAtLogin(false);
    never.controller->apply();
    EXPECT_TRUE(never.login.calls.empty());  // nothing registered, nothing to undo

    Harness failing;
    failing.login.fails = true;
    failing.controller->apply();
    // apply() must keep the exception to itself and turn it into a notice.
    EXPECT_EQ(failing.controller->loginNotice(), AppPresenceController::couldNotAddNotice);
    failing.preferences->setStartAtLogin(false);
    failing.controller->apply();
    // The refused registration left the state at notRegistered, so once the setting is off nothing
    // remains to be undone and the notice goes.
    EXPECT_EQ(failing.controller->loginNotice(), std::nullopt);

    Harness approval;
    approval.login.onRegister = Status::requiresApproval;
    approval.controller->apply();
    // Nothing is thrown here, so the notice has to come from the status that the registration left
    // behind.
    EXPECT_EQ(approval.controller->loginNotice(), AppPresenceController::approvalNotice);
}
