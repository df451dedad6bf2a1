/*
 * Connects the setup wizard to the running application. The factory makes a view over a new
 * wizard, the wizard gets a set of callbacks as its services, and those callbacks reach the mail
 * client, the Gmail bridge, the tracker and the windows through the environment. They hold the
 * environment by reference, so it must outlive them; only the tracker coroutine, which waits
 * between steps, holds it weakly. In demo mode inert services take the place of the live ones.
 */
#include "App/Setup/SetupWindowContent.h"

#include "App/Environment/AppEnvironment.h"
#include "App/Settings/SettingsWindowContent.h"
#include "App/Shell/AppPresenceController.h"
#include "App/Shell/DemoData.h"
#include "App/Shell/System/ThunderbirdAddOnOffer.h"
#include "Appearance/Views/SystemAlerting.h"
#include "Home/Model/HomeModel.h"
#include "Mail/Bridge/GmailBridge.h"
#include "Mail/ChosenMailClient.h"
#include "Mail/LinuxMailLayer.h"
#include "Mail/MailProvider.h"
#include "Mail/Thunderbird/ThunderbirdProcess.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Setup/Views/SetupWindowView.h"
#include "Tracker/InternshipsModel.h"
#include "Tracker/Scan/InboxScanner.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QDesktopServices>
#include <QPointer>
#include <QUrl>

namespace vantel {

namespace {

// The inbox address the done page opens for Gmail: the setting when it is an https
// address, else the standard one.
QUrl gmailInbox(const Defaults& defaults) {
    // A missing setting gives an empty QUrl, which is not valid, so it ends at the standard
    // address just as an http address or one without a host does.
    const QUrl stored(defaults.string(SetupWindowContent::gmailInboxKey).value_or(QString()));
    if (stored.isValid() && stored.scheme() == QLatin1String("https") && !stored.host().isEmpty())
        return stored;
    return QUrl(SetupWindowContent::gmailInboxStandard);
}

// Both arguments are taken by value so they live in the coroutine's frame across the waits. The
// environment can go away during any of them, so the weak pointer is tested again after each one
// before it is used.
QCoro::Task<void> makeStarter(QPointer<AppEnvironment> env, StarterTracker starter) {
    if (!env || !env->threads()) co_return;
    try {
        // The store is touched only inside the call handed to threads(); the starter is copied
        // into it, so it doesn't depend on this frame.
        QFuture<void> making =
            env->threads()->call([starter](OrganizerStore& store) { starter.make(store); });
        co_await making;
    } catch (...) {
        // A name already taken or a failing store: the tracker pages show what exists.
    }
    // Reached after a failure too: the refreshes below run either way, trackers first and then
    // home.
    if (!env) co_return;
    auto trackers = env->internships().refresh();
    co_await trackers;
    if (!env) co_return;
    auto home = env->home().refresh();
    co_await home;
}

}  // namespace

// Most callbacks look up the environment's parts when they run, so a part that appears or goes
// later is noticed. What is read here, such as the chosen client for the Thunderbird offer, the
// update host and the scanner, stays as it was when the services were made.
SetupServices SetupWindowContent::liveServices(AppEnvironment& env, Hooks hooks) {
    SetupServices services;
    services.mail = std::make_shared<MailPermission>();
    services.launchMail = []() -> QCoro::Task<bool> {
        if (!ChosenMailClient::isThunderbird()) co_return MailProvider::systemIsMailRunning();
        // Thunderbird can be started; it counts as open once its process runs.
        if (!MailProvider::systemIsMailRunning() && !ThunderbirdProcess::start()) co_return false;
        // At most 60 waits of 250 ms, so about 15 seconds; a client that is already running skips
        // the loop. The wait suspends the coroutine, which keeps the main thread free.
        for (int tries = 0; tries < 60 && !MailProvider::systemIsMailRunning(); ++tries)
            co_await QCoro::sleepFor(std::chrono::milliseconds(250));
        co_return MailProvider::systemIsMailRunning();
    };
    if (ChosenMailClient::isThunderbird())
        services.addToThunderbird = [] {
            // Static, so the object is still there after this callback returns and is shared by
            // later offers.
            static SystemAlerting alerts;
            offerThunderbirdAddOn(alerts);
        };
    services.loginNotice = [&env]() -> std::optional<QString> {
        return env.presence() ? env.presence()->loginNotice() : std::nullopt;
    };
    services.openLoginItems = &SettingsWindowContent::openAutostartFolder;
    services.trayAvailable = [&env] { return env.windows.trayAvailable && env.windows.trayAvailable(); };
    services.checksUpdates = env.updates().host().has_value();
    // The callback stays unset when there are no hot keys now. It tests again when called, because
    // they may be gone by then.
    if (env.hotKeys())
        services.hotKeyReach = [&env] {
            return env.hotKeys() ? env.hotKeys()->registrar().reach() : HotKeyReach::none;
        };
    services.suppressKeySheet = [&env](bool suppress) {
        if (AutomaticBackupController* backups = env.automaticBackups())
            backups->setSuppressDisclosure(suppress);
    };
    services.startScan = [&env](const ScanRange& range) {
        const MailClient client = env.preferences().mailClient();
        // The two tests are separate on purpose of their conditions: Gmail never starts the
        // scanner, and a client that is neither Gmail nor the desktop mail client gets both the
        // scanner and a scan left for the bridge.
        if (client != MailClient::gmail) {
            if (InboxScanner* scanner = env.scanner()) [[maybe_unused]]
                auto scanning = scanner->start(range);
        }
        if (client != LinuxMailLayer::desktopMailClient) {
            const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 Clock::system().now().time_since_epoch())
                                 .count();
            // The present moment is given in UTC and the user's time zone separately, so the day
            // count can follow the user's own calendar.
            const qint64 days = SetupServices::gmailScanDays(
                range, QDateTime::fromMSecsSinceEpoch(now, QTimeZone::utc()), QTimeZone::systemTimeZone());
            GmailBridge::leaveScan(env.defaults(), days);
        }
    };
    services.makeTracker = [&env](const StarterTracker& starter) {
        // The returned task is dropped: a QCoro task starts at once and runs on without its
        // handle, so the wizard doesn't wait for the tracker. The thread test here is repeated in
        // the coroutine.
        if (env.threads()) makeStarter(QPointer<AppEnvironment>(&env), starter);
    };
    services.openMail = [&env, show = hooks.show] {
        if (env.preferences().mailClient() == MailClient::gmail) {
            QDesktopServices::openUrl(gmailInbox(env.defaults()));
        } else {
            // Started without waiting, unlike launchMail, since the main window is shown next
            // whether or not the process is up.
            if (ChosenMailClient::isThunderbird() && !MailProvider::systemIsMailRunning())
                ThunderbirdProcess::start();
            if (show) show(QStringLiteral("main"));  // the stand-in has no window of its own to bring up
        }
    };
    services.addToChrome = [] { QDesktopServices::openUrl(QUrl(GmailBridge::installURL())); };
    services.openHome = [show = hooks.show] {
        if (show) show(QStringLiteral("home"));
    };
    services.startMailBridge = [&env] {
        if (env.bridge()) env.bridge()->startIfNeeded();
    };
    services.announce = [&env](const QString& text) {
        if (env.announce) env.announce(text);
    };
    services.scanner = env.scanner();
    services.internships = &env.internships();
    return services;
}

std::unique_ptr<SetupWizard> SetupWindowContent::makeWizard(AppEnvironment& env, Hooks hooks) {
    PreferencesStore& preferences = env.preferences();
    // All three traces must be absent. An environment that already had a notes database, for
    // example, is no first run even when no setup version is stored.
    const bool firstRun =
        !preferences.setupVersion() && !preferences.hasStoredEarlierSettings() && !env.hadNotesDatabase;
    SetupServices services = DemoData::isOn() ? SetupServices::inert() : liveServices(env, std::move(hooks));
    auto wizard = std::make_unique<SetupWizard>(std::make_unique<SetupFlow>(preferences, firstRun),
                                                std::move(services));
    // Gmail is offered when the bridge has at least one store origin or when the GmailOffered
    // setting is on.
    wizard->setGmailOffered(!GmailBridge::storeOrigins().isEmpty() ||
                            env.defaults().boolean(QStringLiteral("GmailOffered")));
    return wizard;
}

// The returned function keeps its own hooks and passes a copy to each wizard, so it can be called
// again for every opening. The caller takes the new view, which has no parent yet.
std::function<QWidget*()> SetupWindowContent::factory(AppEnvironment& env, Hooks hooks) {
    return [&env, hooks]() -> QWidget* {
        auto* view = new SetupWindowView(makeWizard(env, hooks));
        // Copied out of the wizard so the handlers below need not reach back into the view. It may
        // be unset, hence the test before each call.
        const std::function<void(bool)> suppress = view->wizard().services().suppressKeySheet;
        // With the environment as context, the connection ends when either the view or the
        // environment is destroyed. Opening suppresses the key sheet and closing lifts that again,
        // so the two handlers must stay a pair.
        QObject::connect(view, &SetupWindowView::appeared, &env, [&env, suppress] {
            if (suppress) suppress(true);
            if (AppPresenceController* presence = env.presence()) presence->setupOpened();
        });
        QObject::connect(view, &SetupWindowView::closed, &env, [&env, suppress] {
            if (suppress) suppress(false);
            if (AppPresenceController* presence = env.presence()) presence->setupClosed();
        });
        return view;
    };
}

}  // namespace vantel
