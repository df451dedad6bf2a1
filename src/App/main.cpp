// Vantel's entry. One executable either answers a command-line mode and exits, or
// becomes the single running copy of the application: it builds the one environment,
// then the windows, and runs until it is asked to quit.
//
// The order of the checks matters: Thunderbird's start of our add-on's host runs before
// anything else is built; "--teams-status" wins over the
// probes and "--probe-once" over "--probe-loop"; none of the modes builds the
// environment, opens the notes database or shows a window.
// The automation verbs ("vantel add-note …") come next: they only call the running copy.
#include "App/Automation/AutomationClient.h"
#include "App/Automation/HotKeys/SessionHotKeys.h"
#include "App/Automation/Views/LiveAutomation.h"
#include "App/Demo/DemoSeeding.h"
#include "App/Demo/DemoSelectionSource.h"
#include "App/Diagnostics/StallRecorder.h"
#include "App/Environment/AppEnvironment.h"
#include "App/Launch/ApplicationQuit.h"
#include "App/Launch/CommandLineMode.h"
#include "App/Launch/MailProbe.h"
#include "App/Launch/TeamsHost.h"
#include "App/Launch/TerminationSignal.h"
#include "App/Shell/ActivationToken.h"
#include "App/Shell/DemoData.h"
#include "App/Shell/SingleInstance.h"
#include "App/Shell/System/MailAppWatcher.h"
#include "App/Shell/SystemLoginItem.h"
#include "App/Shell/Tray/AppIcon.h"
#include "App/Windows/WindowsSetup.h"
#include "Appearance/Views/AccessibleAnnouncer.h"
#include "Appearance/Views/KeyboardFocus.h"
#include "Appearance/Views/ScrollAreaAccessibility.h"
#include "ApplicationShell.h"
#include "Mail/Bridge/Views/OutlookConnectAlertBox.h"
#include "Mail/MailProvider.h"
#include "Mail/Thunderbird/MailHost.h"
#include "Mail/Thunderbird/ThunderbirdAddOnSetup.h"
#include "Mail/Thunderbird/ThunderbirdClient.h"
#include "Platform/Notifications/SystemReminderNotifier.h"
#include "Platform/SystemDefaults.h"
#include "Support/Allocator.h"
#include "Support/CryptoLibrary.h"
#include "Support/PrivateFiles.h"
#include "Updates/Views/SystemUpdateAlerts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLocalSocket>
#include <QPromise>
#include <QStringList>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <memory>
#include <optional>

using namespace vantel;

namespace {

QStringList argumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

void printLine(const QString& line, bool flush) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    if (flush) std::fflush(stdout);
}

// Reads the mail client's selection as the application does (a 4-second deadline per
// read) and prints what came back.
int runProbe(int argc, char** argv, const QStringList& arguments, bool loop) {
    QCoreApplication app(argc, argv);
    std::unique_ptr<MailProvider> provider = MailProvider::make(MailProvider::standardDeadline);
    const bool content = arguments.contains(QStringLiteral("--content"));
    // Started from the running loop: a read that answers at once must still find a
    // loop to end.
    QTimer::singleShot(0, &app, [&provider, loop, content] {
        [](MailProvider& provider, bool loop, bool content) -> QCoro::Task<void> {
            if (loop)
                co_await MailProbe::loop(provider, [](const QString& line) { printLine(line, true); });
            else
                co_await MailProbe::once(provider, content,
                                         [](const QString& line) { printLine(line, false); });
            QCoreApplication::exit(0);
        }(*provider, loop, content);
    });
    return app.exec();
}

QString launchHelp() {
    return QStringLiteral(
               "Vantel: private notes beside every email.\n\n"
               "Usage: vantel [vantel:LINK]   start Vantel, or bring the running copy forward\n"
               "       vantel --help          show this help\n"
               "       vantel --version       show the version\n\n"
               "Commands for the running copy:\n") +
           AutomationClient::usage()
               .replace(QStringLiteral("Usage: "), QStringLiteral("  "))
               .replace(QStringLiteral("\n       "), QStringLiteral("\n  "))
               .trimmed()
               .prepend(QStringLiteral("  "));
}

// The command-line modes, the automation verbs and the launch's own options, answered
// without building the application; none when this launch runs it.
std::optional<int> answerCommandLine(int argc, char** argv, const QStringList& arguments) {
    // Thunderbird starting our add-on's host: relay to the running copy, start nothing.
    if (MailHost::isInvocation(arguments))
        return MailHost::main(arguments, SingleInstance::defaultSocketPath());
    switch (commandLineMode(arguments)) {
        case CommandLineMode::teamsStatus: {
            const SystemDefaults defaults(SystemDefaults::standardPath());
            printLine(TeamsHost::status(TeamsHost::url(defaults)), true);
            return 0;
        }
        case CommandLineMode::probeOnce:
            return runProbe(argc, argv, arguments, false);
        case CommandLineMode::probeLoop:
            return runProbe(argc, argv, arguments, true);
        case CommandLineMode::application:
            break;
    }
    if (AutomationClient::isVerb(arguments)) return AutomationClient::main(argc, argv, arguments);
    // Answered here, whether or not a copy runs: a mistyped verb never starts the application
    // nor reaches the running copy.
    const LaunchArguments launch = checkLaunchArguments(arguments);
    switch (launch.kind) {
        case LaunchArguments::Kind::help:
            printLine(launchHelp(), true);
            return 0;
        case LaunchArguments::Kind::version:
            printLine(QStringLiteral("Vantel " VANTEL_VERSION), true);
            return 0;
        case LaunchArguments::Kind::mistake:
            QTextStream(stderr) << "vantel: unknown command or option \"" << launch.mistake << "\"\n"
                                << AutomationClient::usage() << "Try \"vantel --help\" for more.\n";
            return 2;
        case LaunchArguments::Kind::run:
            break;
    }
    return std::nullopt;
}

void setUpApplication(QApplication& app) {
    HeapTrim::whenIdle();
    QCoreApplication::setApplicationName(QStringLiteral("Vantel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VANTEL_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("vantel"));
    // Every window without an icon of its own shows this one (the X11 _NET_WM_ICON too).
    QGuiApplication::setWindowIcon(AppIcon::icon());
    KeyboardFocus::install(app);
    ScrollAreaAccessibility::install();
}

// The mail client: the stand-in when it answers (as the tests run it), else Thunderbird
// through our add-on, whose host reaches us on the single-instance socket. None for the
// stand-in and in demo mode.
std::unique_ptr<ThunderbirdClient> chooseMailClient(SingleInstance* instance) {
    if (DemoData::isOn() || MailAppWatcher::standInMailPID()) return nullptr;
    auto thunderbird = std::make_unique<ThunderbirdClient>();
    ChosenMailClient::choose(thunderbird->client());
    // A registration left by another build, or one that hides the package's, would
    // start the wrong host or none.
    ThunderbirdAddOnSetup::mendRegistration(ThunderbirdAddOnSetup::system());
    if (instance) {
        instance->setMailHostHandler([link = &thunderbird->link()](QLocalSocket* socket) {
            QObject::connect(socket, &QLocalSocket::disconnected, link,
                             [link, socket] { link->detach(socket); });
            link->attach(socket);
        });
    }
    return thunderbird;
}

std::unique_ptr<ReminderNotifying> reminderNotifier(
    std::function<void(const QString&, const std::optional<QUuid>&)> respond) {
    auto notifier = std::make_unique<SystemReminderNotifier>();
    notifier->onResponse = std::move(respond);
    if (!QIcon::hasThemeIcon(AppIcon::themeName)) {
        const QImage icon = AppIcon::drawn(64).convertToFormat(QImage::Format_RGBA8888);
        notifier->setImage(
            {icon.width(), icon.height(), int(icon.bytesPerLine()),
             QByteArray(reinterpret_cast<const char*>(icon.constBits()), qsizetype(icon.sizeInBytes()))});
    }
    return notifier;
}

// The demo selection waits for the seeding, which runs once the stores are open.
void addDemoSeeding(AppEnvironment::Extensions& extensions) {
    auto seeded = std::make_shared<QPromise<void>>();
    seeded->start();
    const Clock::WallTime now = Clock::system().now();
    extensions.demoSource = std::make_shared<DemoSelectionSource>(seeded->future(), now);
    extensions.demoSeed = [seeded, now](AppEnvironment& environment) -> QCoro::Task<void> {
        struct Finish {
            std::shared_ptr<QPromise<void>> promise;
            ~Finish() { promise->finish(); }
        } finish{seeded};
        co_await DemoSeeding::seed(environment.demoDatabaseURL.value_or(DemoData::launchDatabase()),
                                   environment.noteStore(), now);
    };
}

// The services the running application plugs into its environment. `shell` is made in
// `beforeLaunch`; `mailWatcher` is set once presence starts (the environment owns it).
AppEnvironment::Extensions applicationExtensions(AccessibleAnnouncer& announcer,
                                                 std::unique_ptr<ApplicationShell>& shell,
                                                 MailAppWatcher*& mailWatcher, bool thunderbird) {
    AppEnvironment::Extensions extensions;
    extensions.announcer = &announcer;
    extensions.recorder = &AppEnvironment::standardRecorder;
    extensions.ruleRunner = &AppEnvironment::standardRuleRunner;
    extensions.updateAlerts = [](const QString& host) -> std::unique_ptr<UpdateAlerting> {
        return std::make_unique<SystemUpdateAlerts>(host);
    };
    extensions.filer = &AppEnvironment::standardFiler;
    extensions.findLocalModel = true;
    extensions.trackerMenu = &AppEnvironment::standardTrackerMenu;
    extensions.spotlight = &AppEnvironment::standardSpotlight;
    extensions.automaticBackups = &AppEnvironment::standardAutomaticBackups;
    extensions.startStallRecorder = [] {
        StallRecorder::shared() = std::make_unique<StallRecorder>(StallRecorder::defaultFile());
        StallRecorder::shared()->start();
    };
    extensions.hotKeyRegistrar = &SessionHotKeys::registrar;
    // Mail counts as running while the stand-in reports it, or while Thunderbird runs
    // when it is the client.
    const QStringList clientExecutables = thunderbird ? ThunderbirdProcess::executableNames : QStringList();
    extensions.appWatcher = [&mailWatcher, clientExecutables]() -> std::unique_ptr<AppWatching> {
        auto watcher = std::make_unique<MailAppWatcher>(
            MailAppWatcher::systemProbe(clientExecutables, ThunderbirdProcess::helperArguments));
        watcher->start();
        mailWatcher = watcher.get();
        return watcher;
    };
    extensions.reminderNotifier = &reminderNotifier;
    // The windows and the tray exist before the launch decision asks for them.
    extensions.beforeLaunch = [&shell, &announcer, &mailWatcher](AppEnvironment& environment) {
        shell = std::make_unique<ApplicationShell>(environment, announcer, [&mailWatcher] {
            return mailWatcher ? mailWatcher->mailPID() : std::nullopt;
        });
    };
    if (DemoData::isOn()) addDemoSeeding(extensions);
    return extensions;
}

// The one environment, built and launched; none when the demo's database cannot open.
AppEnvironment* buildEnvironment(AppEnvironment::Extensions extensions) {
    try {
        AppEnvironment::prepare(std::move(extensions));
        return &AppEnvironment::shared();
    } catch (const AppEnvironment::DemoUnavailable& failure) {
        QTextStream(stderr) << "Vantel can't start the demo: its database could not be opened ("
                            << failure.reason << ").\n";
        return nullptr;
    }
}

// What writes killed before their rename left in the settings folders and beside the login
// item: the hidden temporaries of our atomic writes. The autostart folder is shared, so
// there only our entry's.
void sweepSettingsLeftovers() {
    const QString settings = SystemDefaults::configurationFolder();
    sweepAtomicWriteLeftovers(settings);
    sweepAtomicWriteLeftovers(settings + QStringLiteral("/suites"));
    const QFileInfo entry(SystemLoginItem().entryPath());
    sweepAtomicWriteLeftovers(entry.absolutePath(), entry.fileName());
}

// The add-on says when the selection may have changed: read it now, not at the next poll.
void pollOnThunderbirdNews(ThunderbirdClient& thunderbird, SelectionMonitor& monitor) {
    QObject::connect(&thunderbird.link(), &ThunderbirdLink::selectionChanged, &monitor,
                     [monitor = &monitor] { monitor->pollNow(); });
    QObject::connect(&thunderbird.link(), &ThunderbirdLink::connectionChanged, &monitor,
                     [monitor = &monitor] { monitor->pollNow(); });
}

}  // namespace

int main(int argc, char** argv) {
    keepFreedMemoryForReuse();
    keepCryptoLibraryUntilExit();
    const QStringList arguments = argumentsOf(argc, argv);
    if (const std::optional<int> answered = answerCommandLine(argc, argv, arguments)) return *answered;

    ActivationToken::adoptLaunchToken();
    QApplication app(argc, argv);
    setUpApplication(app);
    // A demo copy makes no single-instance check, so it can run beside a normal copy.
    std::unique_ptr<SingleInstance> instance;
    if (!DemoData::isOn()) {
        QString refusal;
        instance = SingleInstance::enforce(arguments, SingleInstance::defaultBundleIdentifier(), QString(),
                                           std::chrono::seconds(30), &refusal);
        if (!instance) {
            if (refusal.isEmpty()) return 0;  // the running copy took our arguments and comes forward
            std::fprintf(stderr, "%s\n", qPrintable(refusal));
            return 1;
        }
    }
    sweepSettingsLeftovers();
    std::unique_ptr<ThunderbirdClient> thunderbird = chooseMailClient(instance.get());

    TerminationSignal termination;
    // One announcer: the note editor speaks through it, and its live label sits in the
    // note window once that is on screen.
    AccessibleAnnouncer announcer;
    std::unique_ptr<ApplicationShell> shell;
    MailAppWatcher* mailWatcher = nullptr;  // owned by the environment
    AppEnvironment* environment =
        buildEnvironment(applicationExtensions(announcer, shell, mailWatcher, thunderbird != nullptr));
    if (!environment) return 1;
    if (thunderbird) pollOnThunderbirdNews(*thunderbird, environment->monitor());
    shell->launch();
    // Other programs reach the running copy on the session bus; a demo copy offers nothing.
    std::unique_ptr<AutomationHost> automation;
    if (!DemoData::isOn()) automation = LiveAutomation::start(*environment);
    // SIGTERM meets the quit guard too; a note that can be saved is saved unasked.
    ApplicationQuit::setHandler([setup = &shell->windows()] { setup->requestTermination(); });
    QObject::connect(&termination, &TerminationSignal::received, &app, [] { ApplicationQuit::request(); });

    // vantel:// links arrive on the command line, or from a later launch that handed
    // its arguments over.
    OutlookConnectAlertBox presenter;
    const auto modalOpen = [] { return QApplication::activeModalWidget() != nullptr; };
    environment->handleOpenedURLs(arguments.mid(1), presenter, modalOpen);
    if (instance) {
        QObject::connect(instance.get(), &SingleInstance::activated, &app,
                         [environment, &presenter, modalOpen](const QStringList& forwarded) {
                             if (environment->windows.bringForward) environment->windows.bringForward();
                             environment->handleOpenedURLs(forwarded.mid(1), presenter, modalOpen);
                         });
    }

    const int status = app.exec();
    ChosenMailClient::choose({});
    automation.reset();
    shell.reset();
    StallRecorder::shared().reset();
    AppEnvironment::endOfProcess();
    return status;
}
