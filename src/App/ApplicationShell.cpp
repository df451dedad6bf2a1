#include "ApplicationShell.h"

#include "App/Demo/DemoScreens.h"
#include "App/Diagnostics/ProblemReport.h"
#include "App/Diagnostics/Views/DiagnosticsView.h"
#include "App/Environment/AppEnvironment.h"
#include "App/Home/HomeViewCommands.h"
#include "App/Home/HomeWindowContent.h"
#include "App/Settings/SettingsWindowContent.h"
#include "App/Setup/SetupWindowContent.h"
#include "App/Shell/AppWatching.h"
#include "App/Shell/DemoData.h"
#include "App/Shell/System/FrontmostWatcher.h"
#include "App/Shell/System/SnappingThread.h"
#include "App/Shell/System/TaskbarPresence.h"
#include "App/Shell/System/ThunderbirdAddOnOffer.h"
#include "App/Shell/Tray/MenuBarIcon.h"
#include "App/Shell/Tray/MenuBarMenu.h"
#include "App/Shell/Views/MenuBarExtra.h"
#include "App/Shell/WindowRegistry.h"
#include "App/Windows/AppearanceFollower.h"
#include "App/Windows/WindowsSetup.h"
#include "Appearance/Settings/FileManagerReveal.h"
#include "Appearance/Views/AccessibleAnnouncer.h"
#include "Appearance/Views/FileChoosing.h"
#include "Appearance/Views/SystemAlerting.h"
#include "Backup/AutomaticBackupService.h"
#include "Backup/MarkdownImportFlow.h"
#include "Backup/Views/AutomaticBackupStatusRow.h"
#include "Backup/Views/BackupWindowController.h"
#include "Backup/Views/FileRevealing.h"
#include "Home/Views/HomeView.h"
#include "Mail/Bridge/ClientSwitchingSource.h"
#include "Mail/Bridge/DesktopApplications.h"
#include "Mail/Bridge/OutlookConnection.h"
#include "Mail/ChosenMailClient.h"
#include "Notes/Calendar/CalendarHandOff.h"
#include "Notes/Database/SafetyCopies.h"
#include "Notes/Editor/NoteEditorModel.h"
#include "Notes/QuickCapture/Views/QuickCapturePanel.h"
#include "Notes/StoredData/Views/SafetyCopiesView.h"
#include "Notes/Stores/NoteStore.h"
#include "Notes/Views/EmailLinkPanel.h"
#include "Notes/Views/NoteEditorView.h"
#include "Platform/SystemDesktopAppearance.h"
#include "Tracker/Scan/InboxScanner.h"
#include "Tracker/Views/TrackerAddPanel.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace vantel {

namespace {

// The tray's line for the scanner's state; none when it is finished or idle.
std::optional<ScanLine> scanLine(const ScanState& state) {
    switch (state.which) {
        case ScanState::Case::scanning:
            return ScanLine::scanning(state.done, state.total);
        case ScanState::Case::counting:
            return ScanLine::counting();
        case ScanState::Case::paused:
            return ScanLine::pausedBecause(state.reason);
        case ScanState::Case::finished:
        case ScanState::Case::idle:
            break;
    }
    return std::nullopt;
}

}  // namespace

namespace {

// The note window as the window registry handles it.
class RegisteredWindow final : public WindowRegistry::Window {
public:
    explicit RegisteredWindow(QWidget& widget) : widget_(&widget) {}
    QRectF frame() const override { return widget_ ? QRectF(widget_->frameGeometry()) : QRectF(); }
    void setFrame(const QRectF& frame) override {
        if (!widget_) return;
        // The frame includes the manager's decoration; the geometry does not.
        const QMargins decoration(widget_->geometry().left() - widget_->frameGeometry().left(),
                                  widget_->geometry().top() - widget_->frameGeometry().top(),
                                  widget_->frameGeometry().right() - widget_->geometry().right(),
                                  widget_->frameGeometry().bottom() - widget_->geometry().bottom());
        widget_->setGeometry(frame.toRect().marginsRemoved(decoration));
    }
    void applyLook() override {
        if (widget_) widget_->update();
    }

private:
    QPointer<QWidget> widget_;
};

// The automatic backups' folder, or none when it cannot be located.
std::function<std::optional<QString>()> automaticBackupFolder(std::optional<QString> demoDatabase) {
    return [demoDatabase]() -> std::optional<QString> {
        try {
            return AutomaticBackupService::defaultDirectory(demoDatabase);
        } catch (...) {
            return std::nullopt;
        }
    };
}

// The backup window over the environment: the live database (the demo's in demo mode),
// this run's defaults, and the editor and Home held weakly.
BackupWindowController::Setup backupSetup(AppEnvironment& env) {
    BackupWindowController::Setup backup;
    const std::optional<QString> demoDatabase = env.demoDatabaseURL;
    backup.databasePath = [demoDatabase] { return demoDatabase ? *demoDatabase : NoteStore::defaultURL(); };
    backup.defaults = &env.defaults();
    backup.automaticBackups = env.automaticBackups();
    backup.automaticFolder = automaticBackupFolder(demoDatabase);
    QPointer<NoteEditorModel> editor(&env.editor());
    QPointer<HomeModel> home(&env.home());
    backup.blocksRestore = [editor] { return editor && editor->blocksRestore(); };
    backup.onRestoreStarted = [editor] {
        if (editor) editor->beginRestore();
    };
    AppEnvironment* environment = &env;
    backup.onRestoreFinished = [editor, environment](bool succeeded) {
        if (editor) editor->finishRestore(succeeded);
        static SystemAlerting alerts;
        if (succeeded) environment->offerRestoredAccounts(alerts);
    };
    backup.refreshHome = [home] {
        if (home) home->refreshLater();
    };
    return backup;
}

// File ▸ Quick Note…, the tray's item and the hot key: the one Quick Note panel.
std::function<void()> quickNote(AppEnvironment& env) {
    return [&env] { QuickCapturePanel::shared().show(env.monitor(), env.editor(), env.noteStore()); };
}

}  // namespace

ApplicationShell::ApplicationShell(AppEnvironment& environment, AccessibleAnnouncer& announcer,
                                   MailProcess mailProcess)
    : environment_(environment) {
    windows_ = WindowsSetup::create(windowInputs(announcer));
    WindowsSetup& setup = *windows_;
    HomeWindowContent::openSettings() = [setup = &setup] {
        if (setup->windows().openSettings()) setup->windows().openSettings()();
    };
    taskbar_ = std::make_unique<TaskbarPresence>();
    wireFormatMenu(setup);
    buildTray(setup, announcer);
    followDesktop(setup);
    startSnapping(std::move(mailProcess));
    offerWindowActions(setup);
}

WindowsSetup::Inputs ApplicationShell::windowInputs(AccessibleAnnouncer& announcer) {
    AppEnvironment& env = environment_;
    WindowsSetup::Inputs inputs;
    inputs.preferences = &env.preferences();
    inputs.sceneDefaults = &env.defaults();
    inputs.editor = &env.editor();
    inputs.monitor = &env.monitor();
    inputs.followMail = [&env] { env.followMail(); };
    inputs.presence = [&env] { return env.presence(); };
    inputs.showQuickNote = quickNote(env);
    addHomeViewCommands(inputs);
    addNoteWindow(inputs, announcer);
    addHelpWindows(inputs);
    addSetupAndSettings(inputs, announcer);
    addHomeWindow(inputs, announcer);
    addBackupsAndImport(inputs);
    return inputs;
}

// Home's View menu items, in every window's menu bar.
void ApplicationShell::addHomeViewCommands(WindowsSetup::Inputs& inputs) {
    AppEnvironment& env = environment_;
    HomeViewCommands::Hooks viewHooks;
    viewHooks.show = [this](const QString& id) {
        if (windows_) windows_->windows().show(id);
    };
    viewHooks.placeChosen = [this] {
        QWidget* home = windows_ ? windows_->windows().homeWindow() : nullptr;
        if (auto* view = home ? home->findChild<HomeView*>() : nullptr) view->placeChosen();
    };
    viewHooks.resumeSnapping = [this, &env] {
        if (MailSnapper* snapper = env.mailSnapper()) snapper->resume();
        if (snapping_) snapping_->resume();
    };
    homeCommands_ = std::make_unique<HomeViewCommands>(env.home(), env.internships(), env.preferences(),
                                                       env.defaults(), std::move(viewHooks));
    inputs.menus.push_back(homeCommands_.get());
}

void ApplicationShell::addNoteWindow(WindowsSetup::Inputs& inputs, AccessibleAnnouncer& announcer) {
    AppEnvironment& env = environment_;
    inputs.noteContent = [&env, &announcer](QWidget* parent) -> QWidget* {
        NoteEditorView::Options options;
        options.outlookGuide = OutlookConnection::guideURL();
        if (ChosenMailClient::isThunderbird())
            options.addToThunderbird = [] {
                static SystemAlerting alerts;
                offerThunderbirdAddOn(alerts);
            };
        options.announcer = &announcer;
        options.threadLink = env.threadLink();
        options.organizer = env.organizerModels().editor;
        options.filer = env.trackerFiler();  // the reading question shows while it asks
        options.extras = &env.noteExtras();
        options.reminder = &env.noteReminder();
        options.trackerMenu = env.trackerMenu();
        options.calendarLine = [](const QString& line) {
            static SystemAlerting alerts;
            static DesktopCalendarOpener opener;
            CalendarHandOff::offer(
                line, {alerts, opener, Clock::system(), QTimeZone::systemTimeZone(), QLocale(), {}});
        };
        options.suggester = env.todoSuggester();
        auto* view = new NoteEditorView(env.editor(), env.preferences(), {}, options, parent);
        // The local model is looked for at launch; the button comes once it is found.
        if (!options.suggester)
            QObject::connect(&env.localModel(), &LocalModelAvailability::settled, view,
                             [view, &env] { view->setSuggester(env.todoSuggester()); });
        return view;
    };
    inputs.setOpenHomeWindow = [&env](std::function<void()> open) { env.openHomeWindow = std::move(open); };
    // The tracker model speaks through the same live label as the note editor.
    env.announce = [&announcer](const QString& text) { announcer.post(text); };
    // The note window registers once it is on screen: the registry repairs a frame left
    // off screen, and the announcer's live label lives in it.
    auto registered = std::make_shared<std::unique_ptr<RegisteredWindow>>();
    inputs.registerNoteWindow = [registered, &announcer](QWidget* window) {
        *registered = std::make_unique<RegisteredWindow>(*window);
        WindowRegistry::shared().registerWindow(**registered, *window);
        announcer.setHost(window);
    };
    // While the tray icon is shown it keeps the application running without windows.
    inputs.closeEndsApplication = [this] { return !trayShown(); };
    inputs.commitPendingDeletes = [&env] { return env.commitPendingDeletes(); };
    inputs.storedDataBusy = [&env] { return env.storedData().isBusy(); };
}

// Help ▸ Report a Problem… (the Home palette calls the same), the diagnostics window and
// the Safety Copies window it opens.
void ApplicationShell::addHelpWindows(WindowsSetup::Inputs& inputs) {
    AppEnvironment& env = environment_;
    // Gathered and composed on the spot.
    env.reportProblem = [&env] {
        static SystemAlerting alerts;
        ProblemReport::Desktop desktop;
        desktop.mail = &ProblemReport::xdgEmail;
        desktop.reveal = &FileManagerReveal::show;
        desktop.copy = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
        desktop.alerts = &alerts;
        ProblemReport::current(env).compose(desktop, Clock::system().now());
    };
    inputs.reportProblem = [&env] {
        if (env.reportProblem) env.reportProblem();
    };
    // The Safety Copies are the Backups folder beside the notes database in use.
    SafetyCopiesWindowController::shared().setDirectory([&env]() -> QString {
        if (!env.databasePath()) throw std::runtime_error("no notes database");
        return SafetyCopies::folderFor(*env.databasePath());
    });
    inputs.diagnosticsContent = [&env]() -> QWidget* {
        DiagnosticsView::Inputs in;
        in.monitor = &env.monitor();
        in.editor = &env.editor();
        in.showSafetyCopies = [] { SafetyCopiesWindowController::shared().show(); };
        in.localModel = [&env] { return env.localModel().description(); };
        return new DiagnosticsView(std::move(in));
    };
}

void ApplicationShell::addSetupAndSettings(WindowsSetup::Inputs& inputs, AccessibleAnnouncer& announcer) {
    AppEnvironment& env = environment_;
    SetupWindowContent::Hooks setupHooks;
    setupHooks.show = [this](const QString& id) {
        if (windows_) windows_->windows().show(id);
    };
    inputs.setupContent = SetupWindowContent::factory(env, setupHooks);
    SettingsWindowContent::Hooks settings;
    settings.runSetup = [this] {
        if (windows_) windows_->windows().show(AppWindows::setupID);
    };
    settings.noteWindow = [this]() -> QWidget* { return windows_ ? windows_->noteWindow() : nullptr; };
    settings.showBackupWindow = [this] {
        if (windows_ && windows_->backup()) windows_->backup()->show();
    };
    if (AutomaticBackupController* automatic = env.automaticBackups()) {
        const std::optional<QString> demoDatabase = env.demoDatabaseURL;
        settings.automaticBackupStatus = [automatic, demoDatabase]() -> QWidget* {
            return new AutomaticBackupStatusRow(*automatic, automaticBackupFolder(demoDatabase),
                                                FileRevealing::system());
        };
    }
    settings.announcer = &announcer;
    inputs.settingsContent = SettingsWindowContent::factory(env, settings);
}

void ApplicationShell::addHomeWindow(WindowsSetup::Inputs& inputs, AccessibleAnnouncer& announcer) {
    AppEnvironment& env = environment_;
    HomeAppActions homeActions;
    homeActions.openSettings = [this, &env](const QString& tab) {
        const auto page = fromRawValue<SettingsTab>(tab);
        if (windows_ && page) SettingsWindowContent::openAt(*page, env.defaults(), windows_->windows());
    };
    homeActions.openDiagnostics = [this] {
        if (windows_ && windows_->windows().open())
            windows_->windows().open()(AppWindows::diagnosticsID, true);
    };
    homeActions.reportProblem = [&env] {
        if (env.reportProblem) env.reportProblem();
    };
    inputs.homeContent = HomeWindowContent::factory(
        env,
        [this] {
            if (windows_) windows_->windows().show(AppWindows::mainID);
        },
        &announcer, homeActions);
}

void ApplicationShell::addBackupsAndImport(WindowsSetup::Inputs& inputs) {
    AppEnvironment& env = environment_;
    inputs.backup = backupSetup(env);
    inputs.importMarkdown = [&env] {
        static SystemAlerting alerts;
        [](AppEnvironment& env) -> QCoro::Task<void> {
            auto context = env.markdownImport(
                [](const MarkdownImportFlow::Panel& panel) {
                    return FileChoosing::system().chooseFilesAndFolders(
                        QApplication::activeWindow(), panel.prompt, panel.message, panel.extensions);
                },
                alerts);
            auto importing = MarkdownImportFlow::run(std::move(context));
            co_await std::move(importing);
        }(env);
    };
    // An import that a kill or a crash cut short is told once, when the event loop runs.
    QTimer::singleShot(0, qApp, [journal = env.markdownImportJournal()] {
        static SystemAlerting alerts;
        MarkdownImportFlow::tellUnfinished(journal, alerts);
    });
    // A demo's key lives in memory for one run: there is nothing to keep a copy of.
    if (!DemoData::isOn()) inputs.automaticBackupSheets = env.automaticBackups();
}

// Format ▸ Link to Email… searches the organizer store on its own thread; Format ▸
// Insert Template lists the templates, and its last item edits them in Settings.
void ApplicationShell::wireFormatMenu(WindowsSetup& setup) {
    AppEnvironment& env = environment_;
    ServiceCalls<EmailTagServing> emails;
    if (AppEnvironment::OrganizerActor* actor = env.searches())
        emails = [actor](std::function<void(EmailTagServing&)> body) {
            return actor->call([body = std::move(body)](OrganizerStore& store) { body(store); });
        };
    EmailLinkPanel::shared().setSources(&env.editor(), std::move(emails));
    setup.notesMenus().format().setEmailLinkPanel([] { EmailLinkPanel::shared().show(); });
    FormatCommands& format = setup.notesMenus().format();
    format.setEditTemplates([setup = &setup, &env] {
        SettingsWindowContent::openAt(SettingsTab::writing, env.defaults(), setup->windows());
    });
    const auto listTemplates = [&format, &env] {
        QList<FormatCommands::Template> shown;
        for (const NoteTemplateRecord& record : env.templates().records())
            shown.push_back({record.name, record.body});
        format.setTemplates(shown);
    };
    connect(&env.templates(), &TemplatesModel::recordsChanged, this, listTemplates);
    listTemplates();
}

MenuBarActions ApplicationShell::trayActions(WindowsSetup& windows, AccessibleAnnouncer& announcer) {
    AppEnvironment& env = environment_;
    WindowsSetup* setup = &windows;
    MenuBarActions tray;
    tray.openWindow = [setup](const QString& id) { setup->windows().show(id); };
    tray.quit = [setup] { setup->requestQuit(); };
    tray.quickNote = quickNote(env);
    // The panel's own model over the same store, with the note window's hook.
    tray.addToTracker = [&env, &announcer] {
        TrackerAddPanel::Inputs panel;
        panel.monitor = &env.monitor();
        if (AppEnvironment::OrganizerActor* actor = env.threads())
            panel.store = [actor] { return StoreCaller::over(*actor); };
        if (TrackerMenuModel* menu = env.trackerMenu()) panel.didChange = menu->didChange;
        panel.announcer = &announcer;
        TrackerAddPanel::shared().show(panel);
    };
    tray.settings = [setup] {
        if (setup->windows().openSettings()) setup->windows().openSettings()();
    };
    // About Vantel is the Settings window's Account page.
    tray.about = [setup, &env] {
        SettingsWindowContent::openAt(SettingsTab::account, env.defaults(), setup->windows());
    };
    if (InboxScanner* scanner = env.scanner()) {
        tray.pauseScan = [scanner] { scanner->pause(); };
        tray.resumeScan = [scanner] { [[maybe_unused]] auto resuming = scanner->resume(); };
    }
    // Copy Snippet: the loaded snippet's text on the clipboard; its last item edits them.
    tray.copySnippet = [&env](const QUuid& id) { env.snippets().copy(id, QGuiApplication::clipboard()); };
    tray.editSnippets = [setup, &env] {
        SettingsWindowContent::openAt(SettingsTab::writing, env.defaults(), setup->windows(), true);
    };
    return tray;
}

// The tray icon and its menu, made anew from what Home, the scanner, the preferences and
// the snippets last said.
void ApplicationShell::buildTray(WindowsSetup& setup, AccessibleAnnouncer& announcer) {
    AppEnvironment& env = environment_;
    tray_ = std::make_unique<MenuBarExtra>(
        [&env] {
            MenuBarMenu::Inputs menu;
            menu.snippets = env.snippets().records();
            menu.shortcuts = env.preferences().shortcuts();
            menu.hasQuickNote = true;
            menu.hasTrackerAdd = true;
            // Today's rows as Home last loaded them, judged at this moment.
            const QTimeZone zone = QTimeZone::systemTimeZone();
            const TodaySummary today = env.home().today(Clock::system().now(), zone);
            menu.reminders = today.reminders;
            menu.pinned = today.pinned;
            menu.deadlines =
                MenuBarDeadlines::lines(today, env.home().trackers(), zone, MenuBarMenu::deadlineLimit);
            if (const InboxScanner* scanner = env.scanner()) menu.scan = scanLine(scanner->state());
            return menu;
        },
        trayActions(setup, announcer));
    for (const auto changed :
         {&HomeModel::pinnedChanged, &HomeModel::followedChanged, &HomeModel::applicationsChanged,
          &HomeModel::fieldDatesChanged, &HomeModel::trackersChanged})
        connect(&env.home(), changed, this, [this] { tray_->invalidate(); });
    if (InboxScanner* scanner = env.scanner())
        connect(scanner, &InboxScanner::stateChanged, this, [this] { tray_->invalidate(); });
    connect(&env.preferences(), &PreferencesStore::changed, this, [this](PreferenceKey key) {
        if (key == PreferenceKey::setupVersion || key == PreferenceKey::presence) updateTray();
        if (key == PreferenceKey::shortcutLetters) tray_->invalidate();
    });
    connect(&env.snippets(), &TemplatesModel::recordsChanged, this, [this] { tray_->invalidate(); });
    updateTray();
    // A panel started after us (both started at login) brings its tray later.
    trayCheck_.setInterval(3000);
    connect(&trayCheck_, &QTimer::timeout, this, &ApplicationShell::updateTray);
    trayCheck_.start();
}

// The desktop's appearance, followed while running: every window repaints on a change.
// The application in front, read off the main thread: the poll pace, the snapper and the
// note window's poll on the mail client's activation read the stored answer.
void ApplicationShell::followDesktop(WindowsSetup& windows) {
    AppEnvironment& env = environment_;
    WindowsSetup* setup = &windows;
    desktop_ = std::make_unique<SystemDesktopAppearance>();
    appearance_ = std::make_unique<AppearanceFollower>(*desktop_, env.preferences(), [this, setup] {
        setup->windows().redrawColours();
        if (tray_) {
            tray_->invalidate();
            tray_->announceIcon();
        }
    });
    frontmost_ = std::make_unique<FrontmostWatcher>([] { return DesktopApplications::system().frontmost(); });
    FrontmostWatcher* front = frontmost_.get();
    env.mailFrontmost = [front] { return front->frontmost() == ClientSwitchingSource::mailID(); };
    connect(front, &FrontmostWatcher::activated, this, [setup](const QString& identifier) {
        if (identifier == ClientSwitchingSource::mailID())
            setup->applicationActivated(MailClientIdentity::identifier);
    });
    frontmost_->start();
}

// Snapping beside the mail client runs on its own thread; the main thread hands it the
// side, the note window, the mail client's process and the application in front.
void ApplicationShell::startSnapping(MailProcess mailProcess) {
    AppEnvironment& env = environment_;
    snapping_ = std::make_unique<SnappingThread>();
    const auto syncSnapping = [this, &env, mailProcess = std::move(mailProcess)] {
        snapping_->setSide(env.preferences().mailSnap());
        QWidget* note = noteWindow();
        // Only an X11 window can be moved beside the mail client's: on Wayland the id is
        // no X window's, even where Xwayland shows the mail client.
        const bool shown = note && note->isVisible() && note->windowHandle() && MailSnapping::available();
        snapping_->setNoteWindow(
            shown ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(note->winId())) : std::nullopt);
        const std::optional<qint64> mail = mailProcess ? mailProcess() : std::nullopt;
        snapping_->setMailProcess(mail);
        QWidget* setup = windows_ ? windows_->scenes().window(AppWindows::setupID) : nullptr;
        const bool setupShown =
            setup && setup->isVisible() && setup->windowHandle() && MailSnapping::available();
        snapping_->setSetupWindow(
            setupShown ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(setup->winId()))
                       : std::nullopt);
        // A note window that has just opened may open under the mail client's window, and
        // a mail client that has just started may open its window over the note window,
        // where nobody sees it: the note window goes beside it once.
        if (shown && (!noteShown_ || (mail && mail != mailShown_))) snapping_->placeUncovered();
        noteShown_ = shown;
        mailShown_ = mail;
        // Thunderbird runs without our add-on connected: the note window tells the user to
        // open its ☰ menu, so it keeps clear of the corner that holds it.
        const ChosenMailClient::Client client = ChosenMailClient::current();
        snapping_->setKeepsMenuClear(shown && client.kind == ChosenMailClient::Kind::thunderbird &&
                                     client.status && client.status(false) == MailAutomationAccess::denied);
        const bool front = frontmost_->frontmost() == ClientSwitchingSource::mailID();
        snapping_->setFront(front ? MailSnapper::Front::mail
                            : QGuiApplication::applicationState() == Qt::ApplicationActive
                                ? MailSnapper::Front::thisApplication
                                : MailSnapper::Front::other);
    };
    snappingSync_.setInterval(250);
    connect(&snappingSync_, &QTimer::timeout, this, syncSnapping);
    snappingSync_.start();
    // Another email chosen in the mail client: a note window the mail client's window has
    // come over is brought up beside it, the keyboard left where the user chose the email.
    connect(&env.editor(), &NoteEditorModel::changed, this, [this, &env] {
        const auto& session = env.editor().session();
        const std::optional<QUuid> shown = session ? std::optional<QUuid>(session->id) : std::nullopt;
        if (shown == sessionShown_) return;
        sessionShown_ = shown;
        if (shown && noteShown_) snapping_->raiseOverMail();
    });
}

// What the environment may ask of the windows, now that they exist.
void ApplicationShell::offerWindowActions(WindowsSetup& windows) {
    AppEnvironment& env = environment_;
    WindowsSetup* setup = &windows;
    AppEnvironment::WindowActions& actions = env.windows;
    actions.show = [setup](const QString& id) { setup->windows().show(id); };
    actions.showNoteQuietly = [setup] { setup->windows().showNoteQuietly(); };
    actions.closeWindows = [setup] { setup->windows().closeWindows(); };
    actions.redrawColours = [setup] { setup->windows().redrawColours(); };
    actions.bringForward = [setup] { setup->windows().show(AppWindows::mainID); };
    actions.showSearch = [setup] { setup->windows().showSearch(); };
    actions.showBackup = [setup] {
        if (BackupWindowController* backup = setup->backup()) backup->show();
    };
    actions.showQuickNote = quickNote(env);
    actions.setActivationPolicy = [this](AppPresenceController::ActivationPolicy policy) {
        taskbar_->setPolicy(policy);
        updateTray();
    };
    // The desktop's tray host, whether or not our icon is on it yet (the General page's
    // notice and the presence in effect); setup's end asks whether the icon is up.
    actions.trayAvailable = [] { return MenuBarExtra::isAvailable(); };
    actions.trayShown = [this] { return trayShown(); };
    actions.hasSetupWindow = [] { return true; };
    demoHome_ = std::make_unique<ModelDemoHome>(env.home(), env.internships());
    actions.openDemoScreen = [this, setup, &env](const QString& name) {
        DemoScreens::Targets targets;
        targets.windows = &setup->windows();
        targets.demoDefaults = &env.defaults();
        targets.home = demoHome_.get();
        targets.showBackup = [setup] {
            if (BackupWindowController* backup = setup->backup()) backup->show();
        };
        DemoScreens::open(name, targets);
    };
}

ApplicationShell::~ApplicationShell() {
    AppEnvironment::WindowActions& actions = environment_.windows;
    actions = {};
    environment_.mailFrontmost = {};
    EmailLinkPanel::forgetSources();
    tray_.reset();
    windows_.reset();
}

void ApplicationShell::launch() {
    windows_->launch();
}

bool ApplicationShell::trayShown() const {
    return tray_ && MenuBarExtra::isAvailable() && tray_->isPresent();
}

void ApplicationShell::updateTray() {
    const bool present = MenuBarMenu::isPresent(environment_.preferences()) && MenuBarExtra::isAvailable();
    if (present != tray_->isPresent()) tray_->setPresent(present);
}

QWidget* ApplicationShell::noteWindow() const {
    return windows_ ? windows_->noteWindow() : nullptr;
}

}  // namespace vantel
