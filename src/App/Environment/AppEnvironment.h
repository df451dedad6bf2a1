// The one container of the running application's long-lived models and services.
// A builder (live or demo) opens what needs files, stores or the mail client and hands
// it over; the constructor creates every other model over those and wires the hooks,
// in a fixed order, so that a new selection reaches the note editor and a shown,
// saved or deleted note reaches the services that follow it. A service the builder
// does not give (a test's environment) is simply absent.
//
// Main thread only. One instance per process (shared()); it is never torn down before
// the process ends, so hooks may hold the environment's models by pointer. Fields are
// declared so that the stores outlive the editor and the editor outlives the monitor.
#pragma once

#include "App/Automation/HotKeys/GlobalHotKeys.h"
#include "App/Environment/NoteHookAttaching.h"
#include "App/Environment/SpotlightRefreshing.h"
#include "App/Shell/AppPresenceController.h"
#include "App/Shell/AppWatching.h"
#include "App/Shell/MailSnapper.h"
#include "App/Shell/SystemLoginItem.h"
#include "Appearance/Announcements/Announcer.h"
#include "Appearance/PreferencesStore.h"
#include "Backup/AutomaticBackupController.h"
#include "Backup/MarkdownImportFlow.h"
#include "Home/Model/HomeModel.h"
#include "LocalModel/LocalModelAvailability.h"
#include "Mail/Bridge/BridgeSelection.h"
#include "Mail/Bridge/GmailFiler.h"
#include "Mail/Bridge/OutlookBridge.h"
#include "Mail/Bridge/OutlookConnectAlert.h"
#include "Mail/Bridge/OutlookConnection.h"
#include "Mail/MailAccountAliases.h"
#include "Mail/SelectionMonitor.h"
#include "Notes/Database/StoredDataChanges.h"
#include "Notes/Editor/NoteEditorModel.h"
#include "Notes/EmailRules/EmailRulesModel.h"
#include "Notes/Extras/NoteExtrasModel.h"
#include "Notes/Extras/TemplatesModel.h"
#include "Notes/Extras/TodoSuggestions.h"
#include "Notes/Models/ChainsListModel.h"
#include "Notes/Models/MessageOrganizerModel.h"
#include "Notes/Models/OrganizerCaller.h"
#include "Notes/Models/OrganizerModels.h"
#include "Notes/Models/SidebarNavigation.h"
#include "Notes/Models/TrackerModel.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Notes/Reminders/NoteReminderModel.h"
#include "Notes/Reminders/ReminderActions.h"
#include "Notes/Reminders/ReminderDelivery.h"
#include "Notes/Reminders/WeeklyDigest.h"
#include "Notes/StoredData/StoredDataModel.h"
#include "Notes/Stores/NoteBrowsing.h"
#include "Notes/Stores/NoteExtrasServing.h"
#include "Notes/Stores/NoteStoring.h"
#include "Notes/Threads/ThreadRecorder.h"
#include "Notes/Views/Links/NoteThreadLink.h"
#include "Platform/Defaults.h"
#include "Platform/Keychain/KeychainStoring.h"
#include "Support/Actor.h"
#include "Support/Clock.h"
#include "Support/ProcessEnvironment.h"
#include "Support/Timers.h"
#include "TeamSync/TeamSync.h"
#include "Teams/Model/TeamsModel.h"
#include "Teams/TeamsClient.h"
#include "Tracker/Filing/TrackerFiler.h"
#include "Tracker/InternshipsModel.h"
#include "Tracker/Scan/InboxScanner.h"
#include "Tracker/TrackerMenuModel.h"
#include "Updates/UpdateAlerting.h"
#include "Updates/UpdateModel.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace vantel {

class AppEnvironment final : public QObject {
    Q_OBJECT

public:
    using OrganizerActor = Actor<OrganizerStore>;

    // Services built above this library plug in here; an empty factory leaves the
    // service absent. Each factory is called once, at its place in the construction
    // order, only when the service's conditions hold (see the constructor).
    struct Extensions {
        std::function<std::unique_ptr<NoteHookAttaching>(AppEnvironment&)> recorder;
        std::function<std::unique_ptr<NoteHookAttaching>(AppEnvironment&)> ruleRunner;
        std::function<std::unique_ptr<SpotlightRefreshing>(AppEnvironment&)> spotlight;
        std::function<std::unique_ptr<NoteHookAttaching>(AppEnvironment&)> filer;
        // The note window's tracker menu, built only with an organizer store.
        std::function<std::unique_ptr<TrackerMenuModel>(AppEnvironment&)> trackerMenu;
        // The inbox scanner's mail client, its pauses and the timers of its new-mail
        // checks; empty: the system's scan source, one-second waits on the system timers.
        std::function<std::shared_ptr<MailScanning>()> scanSource;
        InboxScanner::Sleep scanSleep;
        Timers* scanTimers = nullptr;
        // The launch and quit notices of the mail client, for application presence.
        std::function<std::unique_ptr<AppWatching>()> appWatcher;
        // The mail client's main window, for snapping the note window beside it.
        std::function<std::unique_ptr<MailWindowReading>()> mailWindowReader;
        // Demo mode only: the demo's selection and the seeding of its database.
        std::shared_ptr<SelectionSource> demoSource;
        std::function<QCoro::Task<void>(AppEnvironment&)> demoSeed;
        // The announcer the note editor speaks through; none: silent. It outlives the environment.
        Announcer* announcer = nullptr;
        // The update alerts for the feed's host name; none: every alert is answered Later.
        std::function<std::unique_ptr<UpdateAlerting>(const QString& host)> updateAlerts;
        // The desktop notifier of reminders and the weekly digest, told where button presses
        // and clicks go; empty: no reminder is ever posted.
        std::function<std::unique_ptr<ReminderNotifying>(
            std::function<void(const QString& action, const std::optional<QUuid>& email)> respond)>
            reminderNotifier;
        // Automatic backups, built right after the preferences over the note store's file (none
        // when it did not open) and the settings of this run; empty: no automatic backups.
        struct AutomaticBackupsContext {
            std::optional<QString> databasePath;
            std::shared_ptr<Defaults> defaults;
            PreferencesStore* preferences = nullptr;  // outlives the controller
            bool demo = false;
            // Asked before each backup, on its worker: false when the file failed its
            // checks. Empty: always sound.
            std::function<bool()> fileSound;
            // The notes file was not there when this launch opened it, after setup was done.
            bool databaseWentMissing = false;
        };
        std::function<std::unique_ptr<AutomaticBackupController>(const AutomaticBackupsContext&)>
            automaticBackups;
        // First of the launch tasks outside demo mode: the main-thread stall recorder starts.
        std::function<void()> startStallRecorder;
        // The desktop's global hot keys, made at launch outside demo mode; empty: none.
        std::function<std::unique_ptr<HotKeyRegistering>()> hotKeyRegistrar;
        // Called once the environment is built and before its launch work, so the windows
        // and the tray exist when the launch decision asks for them.
        std::function<void(AppEnvironment&)> beforeLaunch;
        // Whether the local model server is asked for at launch; false: no model this run.
        bool findLocalModel = false;
    };

    // What the windows offer the environment once they exist. Every action may still
    // be empty; callers check and do nothing then.
    struct WindowActions {
        std::function<void(const QString& id)> show;  // queues the request until a window can open
        std::function<void()> showNoteQuietly;
        std::function<void()> closeWindows;
        std::function<void()> redrawColours;
        std::function<void()> bringForward;   // another launch asked this copy to come forward
        std::function<void()> showSearch;     // Home with its search field focused
        std::function<void()> showBackup;     // the backup window, brought forward
        std::function<void()> showQuickNote;  // the Quick Note panel
        std::function<void(AppPresenceController::ActivationPolicy)> setActivationPolicy;
        // Whether the desktop has a tray; unset: it has none, so a window stays.
        std::function<bool()> trayAvailable;
        // Whether our tray icon is on screen now; unset: as trayAvailable.
        std::function<bool()> trayShown;
        // Whether the setup window exists in this build; unset: it does not, and a launch
        // that would open setup keeps the note window instead.
        std::function<bool()> hasSetupWindow;
        std::function<SnappedWindow*()> noteWindow;
        std::function<QList<SnapScreen>()> screens;
        std::function<void(const QString& screen)> openDemoScreen;
    };

    // The live selection road: the Outlook connection, the bridge and, when the
    // bridge-aware monitor was chosen, its sources. Each must outlive the monitor.
    struct MailRoad {
        std::unique_ptr<OutlookConnection> outlook;
        std::unique_ptr<OutlookBridge> bridge;
        std::optional<BridgeSelection> bridgeSelection;
        std::shared_ptr<GmailFilerBox> gmailFilers = std::make_shared<GmailFilerBox>();
    };

    // What a builder hands over.
    struct Given {
        std::shared_ptr<Defaults> defaults;                           // the settings of this run
        std::shared_ptr<NoteStoring> noteStore;                       // the editor's store (or a failing one)
        std::shared_ptr<NoteBrowsing> browsing;                       // absent: every lookup fails
        std::unique_ptr<PreferencesStore> preferences;                // absent: an ephemeral store
        std::unique_ptr<AutomaticBackupController> automaticBackups;  // absent: none
        std::unique_ptr<OrganizerActor> threads;            // absent when the organizer store cannot open
        std::shared_ptr<OrganizerCaller> organizer;         // the organiser models' way to `threads`
        std::shared_ptr<std::atomic<bool>> organizerQuits;  // set: `threads` ends its reads
        // A second organizer store on the same file, for searches alone (Home's, the email
        // link picker's), so that none waits behind a refresh; absent: they go through `threads`.
        std::unique_ptr<OrganizerActor> searches;
        MailRoad mail;
        std::unique_ptr<NoteEditorModel> editor;  // over noteStore
        std::unique_ptr<SelectionMonitor> monitor;
        bool readsMail = false;  // whether the tracker filer and the inbox scanner may be built
        // The notes database file, when the note store opened it.
        std::optional<QString> databasePath;
        // A certificate authority file the update checks trust instead of the system's, for
        // the real-binary test; honoured only for a feed on a loopback address.
        std::optional<QString> updateTestAuthority;
        // The team sharing items (session, device key, marks); absent: held in memory.
        std::shared_ptr<KeychainStoring> teamsKeychain;
    };

    // How the live builder finds its storage and mail client; the defaults are the
    // user's own.
    struct LiveSetup {
        std::optional<QString> databasePath;               // absent: NoteStore::defaultURL()
        std::shared_ptr<Defaults> defaults;                // absent: the standard defaults file
        std::shared_ptr<KeychainStoring> outlookKeychain;  // absent: the Secret Service
        std::shared_ptr<KeychainStoring> teamsKeychain;    // absent: the Secret Service
        std::chrono::milliseconds openLockTimeout{2000};
        QMap<QString, QString> environment = processEnvironment();
        quint16 bridgePort = OutlookBridge::standardPort;
        // How the mail client's account aliases are read; absent: the system's.
        std::optional<MailAccountAliases::Environment> aliases;
        Extensions extensions;
    };

    struct DemoSetup {
        std::shared_ptr<Defaults> defaults;  // the demo suite
        QString databasePath;
        // The demo's selection and seeding come with the demo data; until then the
        // demo shows no selection and seeds nothing.
        std::shared_ptr<SelectionSource> source;
        std::function<QCoro::Task<void>(AppEnvironment&)> seed;
        Extensions extensions;
    };

    // The demo cannot run without its stores; nothing degraded is ever built.
    struct DemoUnavailable : std::exception {
        explicit DemoUnavailable(QString reason) : reason(std::move(reason)) {}
        const char* what() const noexcept override { return "demo storage unavailable"; }
        QString reason;
    };

    AppEnvironment(Given given, Extensions extensions);
    ~AppEnvironment() override;

    // The process-wide instance, built and launched on first access. Throws
    // DemoUnavailable in demo mode when the demo database cannot open.
    static AppEnvironment& shared();
    // Called before the first shared(): the services built above this library.
    static void prepare(Extensions extensions);
    // The environment in use, or nullptr before shared() built one.
    static AppEnvironment* current();
    // Ends the shared instance while the application object still exists; only the
    // process entry calls it, on the way out.
    static void endOfProcess();

    static std::unique_ptr<AppEnvironment> live(LiveSetup setup);
    static std::unique_ptr<AppEnvironment> demo(DemoSetup setup);
    // The launch work that shared() does once the instance exists.
    void launch(bool demoMode);

    // Fields, in the order the constructor fills them.
    SelectionMonitor& monitor() { return *monitor_; }
    NoteEditorModel& editor() { return *editor_; }
    NoteStoring& noteStore() { return *noteStore_; }
    PreferencesStore& preferences() { return *preferences_; }
    // Absent when no factory was given.
    AutomaticBackupController* automaticBackups() { return automaticBackups_.get(); }
    // The app's automatic backups: the keyring's recovery key and the user's backup
    // folder; in demo mode a key held in memory and a folder beside the demo database.
    static std::unique_ptr<AutomaticBackupController> standardAutomaticBackups(
        const Extensions::AutomaticBackupsContext& context);
    NoteBrowsing& notes() { return *notes_; }
    Defaults& defaults() { return *defaults_; }
    OrganizerActor* threads() { return threads_.get(); }
    // Where searches go: their own store when it opened, else `threads`.
    OrganizerActor* searches() { return searches_ ? searches_.get() : threads_.get(); }
    NoteHookAttaching* recorder() { return recorder_.get(); }
    NoteHookAttaching* ruleRunner() { return ruleRunner_.get(); }
    // The user's email rules (always built), and the runner factory of the running application.
    EmailRulesModel& emailRules() { return *emailRules_; }
    static std::unique_ptr<NoteHookAttaching> standardRuleRunner(AppEnvironment& environment);
    SpotlightRefreshing* spotlight() { return spotlight_.get(); }
    // The search index on this computer over the organizer store, while the preference
    // is on; none in demo mode, whose notes stay out of the user's index.
    static std::unique_ptr<SpotlightRefreshing> standardSpotlight(AppEnvironment& environment);
    // What the notes database keeps, kind by kind (always built).
    StoredDataModel& storedData() { return *storedData_; }
    // The notes database file, when the note store opened one.
    const std::optional<QString>& databasePath() const { return databasePath_; }
    NoteHookAttaching* filer() { return filer_.get(); }
    // The tracker filer (absent when mail may not be read, without an organizer store,
    // or when the filer is a stand-in): the note window's reading question and the
    // Gmail filer use it.
    TrackerFiler* trackerFiler() { return dynamic_cast<TrackerFiler*>(filer_.get()); }
    // Whether a local model answered at launch, and the to-do suggester over it (none
    // until the model is found; the note window takes it once the answer is in).
    LocalModelAvailability& localModel() { return *localModel_; }
    TodoSuggesting* todoSuggester() { return localModel_->isAvailable() ? todoSuggester_.get() : nullptr; }
    // The filer factory of the running application.
    static std::unique_ptr<NoteHookAttaching> standardFiler(AppEnvironment& environment);
    // The inbox scanner: exactly when the tracker filer exists.
    InboxScanner* scanner() { return scanner_.get(); }
    // Company threads: the recorder as Home and the Privacy page use it (absent when the
    // recorder is a stand-in or there is no organizer store), the note window's company
    // line, and the way to the thread service (empty without an organizer store).
    ThreadRecorder* threadRecorder();
    NoteThreadLink* threadLink() { return threadLink_.get(); }
    ThreadCalls threadCalls();
    // The recorder factory of the running application.
    static std::unique_ptr<NoteHookAttaching> standardRecorder(AppEnvironment& environment);
    OutlookConnection* outlookConnection() { return mail_.outlook.get(); }
    OutlookBridge* bridge() { return mail_.bridge.get(); }
    GmailFilerBox& gmailFilers() { return *mail_.gmailFilers; }
    AppPresenceController* presence() { return presence_.get(); }
    MailSnapper* mailSnapper() { return mailSnapper_.get(); }
    // The tracker pages' model (always built; without an organizer store it loads nothing).
    InternshipsModel& internships() { return *internships_; }
    // The note window's tracker menu (absent without an organizer store or a factory); its
    // hook reloads the tracker pages, then Home. The factory of the running application.
    TrackerMenuModel* trackerMenu() { return trackerMenu_.get(); }
    static std::unique_ptr<TrackerMenuModel> standardTrackerMenu(AppEnvironment& environment);
    // The one Home model: Home's pages, the note's company line and the tray's Today.
    HomeModel& home() { return *home_; }
    // The organiser: the models' caller (none without an organizer store), the sidebar
    // navigation, the two message organiser models, the lists model and the status board.
    OrganizerCaller* organizer() { return organizer_.get(); }
    SidebarNavigation& navigation() { return *navigation_; }
    MessageOrganizerModel& editorOrganizer() { return *editorOrganizer_; }
    MessageOrganizerModel& savedOrganizer() { return *savedOrganizer_; }
    ChainsListModel& chains() { return *chains_; }
    TrackerModel& tracker() { return *tracker_; }
    // The note templates and the reply snippets (unavailable without an organizer store).
    TemplatesModel& templates() { return *templates_; }
    TemplatesModel& snippets() { return *snippets_; }
    NoteExtrasModel& noteExtras() { return *noteExtras_; }
    // What the note window's builder hands over.
    OrganizerModels organizerModels();
    // The Markdown import over this environment's stores, note editor, Home and search
    // index, asking through `choose` and `alerts` (which must outlive the import).
    MarkdownImportFlow::Context markdownImport(
        std::function<QStringList(const MarkdownImportFlow::Panel&)> choose, Alerting& alerts);
    // Where the Markdown import records a run under way: beside the notes database; empty
    // without one.
    QString markdownImportJournal() const;
    // After a successful restore: offers to link the restored notes to this computer's
    // Mail accounts, when the notes database is open. Nothing waits for it.
    void offerRestoredAccounts(Alerting& alerts);
    // Team sharing: the teams model (always built) and the shared-tracker sync (absent
    // without an organizer store).
    TeamsModel& teams() { return *teams_; }
    // The team server the teams client sends to.
    QUrl teamsServer() const { return teamsClient_ ? teamsClient_->base() : QUrl(); }
    TeamSync* teamSync() { return teamSync_.get(); }
    // The update checks (always built; without a feed address they never check).
    UpdateModel& updates() { return *updates_; }
    // The environment variable that names the test authority of the update checks.
    static inline const QString updateTestAuthorityVariable = QStringLiteral("VANTEL_TEST_UPDATE_CA_FILE");
    // Where the tracker model's spoken announcements go once a window hosts them.
    std::function<void(const QString&)> announce;

    // Set by the note window's content: shows the Home window.
    std::function<void()> openHomeWindow;
    // Set by the application shell: gathers a problem report and hands it to the user's
    // mail program (Help ▸ Report a Problem…; the Home palette calls the same). Empty
    // until the shell exists.
    std::function<void()> reportProblem;
    WindowActions windows;

    bool hadNotesDatabase = false;
    std::optional<QString> demoDatabaseURL;
    // Whether the demo data is in place and Home has reloaded (demoSeeded() tells when).
    bool isDemoSeeded() const { return demoSeeded_; }

    // The pace of the selection poll, asked after every poll.
    struct PaceFacts {
        bool mailFrontmost = false;
        bool applicationActive = false;
        std::optional<Clock::MonotonicTime> lastActivity;
        Clock::MonotonicTime now;
    };
    static std::chrono::nanoseconds pollInterval(const PaceFacts& facts);
    // Where the pace reads whether Mail or this application is in front.
    std::function<bool()> mailFrontmost;
    std::function<bool()> applicationActive;

    // Starts the selection poll with the pace above.
    void followMail();
    // Commits the deletes still waiting for their undo, one after the other.
    QCoro::Task<void> commitPendingDeletes();

    // Hands the first Outlook connect link among `urls` to the connect alert.
    bool handleOpenedURLs(const QStringList& urls, OutlookConnectAlert::Presenter& presenter,
                          std::function<bool()> modalOpen = {});

    // Reminder delivery, its buttons and the weekly digest; absent in demo mode and without
    // an organizer store or a notifier.
    // The follow-up state of the email the note window shows.
    NoteReminderModel& noteReminder() { return *noteReminder_; }
    ReminderDelivery* reminderDelivery() { return reminderDelivery_.get(); }
    ReminderActions* reminderActions() { return reminderActions_.get(); }
    WeeklyDigest* weeklyDigest() { return weeklyDigest_.get(); }
    // Someone set or cleared a reminder: delivery looks again now.
    void remindersChanged();
    ServiceCalls<EmailFollowUpServing> followUpCalls();
    // Reply watching on the store's thread, for the inbox scanner; empty without a store.
    ServiceCalls<ReplyWatchServing> replyWatchCalls();
    template <typename Service>
    ServiceCalls<Service> storeCalls();

    // Launch tasks, each called once by launch().
    void startNewMailChecks();
    void startGlobalHotKeys();
    // What each command of the shortcut letters does (code aside): the hot keys', the
    // verbs' and the windows' own shortcuts.
    GlobalHotKeys::Actions commandActions();
    // The global hot keys; absent in demo mode and before launch.
    GlobalHotKeys* hotKeys() { return hotKeys_.get(); }
    void startReminderDelivery();
    void startAppPresence(bool opensSetup);
    // The launch's update check when due, and one at every activation.
    void startUpdateChecks();

    // Whether first-run setup opens at this launch.
    static bool opensSetup(const std::optional<qint64>& setupVersion) {
        return !setupVersion || *setupVersion < 1;
    }

Q_SIGNALS:
    void demoSeeded();

private:
    // The constructor's areas, in the order it builds them.
    void buildPreferencesAndNotes(std::unique_ptr<PreferencesStore> preferences,
                                  std::shared_ptr<NoteBrowsing> browsing);
    void startAutomaticBackups(std::unique_ptr<AutomaticBackupController> backups);
    void buildHome();
    void buildLibraries();
    void buildTeams(std::shared_ptr<KeychainStoring> keychain);
    void buildUpdates(const std::optional<QString>& testAuthority);
    void buildTrackers();
    void buildFiling();
    void buildLocalModel();
    void connectFiler();
    // The inbox scanner over the tracker filer.
    void buildScanner();
    void buildThreadLink();
    void buildNoteExtras();
    void buildFollowUpsAndRules();
    void buildStoredData();
    void buildOrganizerModels();
    void readFront();
    void wireHooks();
    void followWrites();
    // The live builder's last step: the Gmail filer over the tracker filer, into the box.
    void startGmailFiler();
    void installHighlightSink();
    // The launch's parts.
    void releaseOrganizerCacheWhenIdle();
    void loadFirstData();
    void openDemoScreenWhenSeeded();
    void startTeamSharing();
    void openSetup();
    void scheduleNewMailCheck(std::chrono::seconds delay);
    static QCoro::Task<void> checkNewMail(QPointer<AppEnvironment> self);

    std::shared_ptr<Defaults> defaults_;
    std::shared_ptr<NoteStoring> noteStore_;
    std::shared_ptr<NoteBrowsing> notes_;
    std::unique_ptr<OrganizerActor> threads_;
    std::unique_ptr<OrganizerActor> searches_;
    std::shared_ptr<OrganizerCaller> organizer_;
    std::shared_ptr<std::atomic<bool>> organizerQuits_;
    std::unique_ptr<PreferencesStore> preferences_;
    std::unique_ptr<AutomaticBackupController> automaticBackups_;  // reads preferences_
    MailRoad mail_;
    std::unique_ptr<NoteEditorModel> editor_;
    std::unique_ptr<SelectionMonitor> monitor_;
    bool readsMail_ = false;
    bool demoSeeded_ = false;
    std::optional<QString> databasePath_;

    std::unique_ptr<NoteHookAttaching> recorder_;
    std::unique_ptr<EmailRulesModel> emailRules_;
    std::unique_ptr<NoteHookAttaching> ruleRunner_;
    std::unique_ptr<StoredDataModel> storedData_;
    std::unique_ptr<SpotlightRefreshing> spotlight_;
    std::shared_ptr<LocalModelAvailability> localModel_;
    std::unique_ptr<TodoSuggesting> todoSuggester_;
    std::unique_ptr<NoteHookAttaching> filer_;
    std::unique_ptr<InboxScanner> scanner_;  // after the filer it files through
    TimerTicket newMailCheck_;
    std::unique_ptr<NoteThreadLink> threadLink_;
    class RelayAnnouncer;
    std::unique_ptr<Announcer> trackerAnnouncer_;
    std::unique_ptr<InternshipsModel> internships_;
    std::unique_ptr<TrackerMenuModel> trackerMenu_;
    std::unique_ptr<Announcer> homeAnnouncer_;
    std::unique_ptr<Announcer> extrasAnnouncer_;
    std::unique_ptr<HomeModel> home_;
    std::unique_ptr<SidebarNavigation> navigation_;
    std::unique_ptr<MessageOrganizerModel> editorOrganizer_;
    std::unique_ptr<MessageOrganizerModel> savedOrganizer_;
    std::unique_ptr<ChainsListModel> chains_;
    std::unique_ptr<TrackerModel> tracker_;
    std::unique_ptr<TemplatesModel> templates_;
    std::unique_ptr<TemplatesModel> snippets_;
    std::unique_ptr<NoteExtrasModel> noteExtras_;
    std::unique_ptr<GlobalHotKeys> hotKeys_;
    std::unique_ptr<UpdateFetching> updateFeed_;
    std::unique_ptr<UpdateDownloading> updateDownloader_;
    std::unique_ptr<UpdateAlerting> updateAlerts_;
    std::unique_ptr<UpdateModel> updates_;

    Extensions extensions_;
    std::unique_ptr<SystemLoginItem> loginItem_;
    std::unique_ptr<AppWatching> appWatcher_;
    std::unique_ptr<AppPresenceController> presence_;
    std::unique_ptr<MailWindowReading> mailWindowReader_;
    std::unique_ptr<NoteReminderModel> noteReminder_;
    std::unique_ptr<StoredDataChanges> changes_;
    std::unique_ptr<ReminderNotifying> reminderNotifier_;
    std::unique_ptr<ReminderDelivery> reminderDelivery_;
    std::unique_ptr<ReminderActions> reminderActions_;
    std::unique_ptr<WeeklyDigest> weeklyDigest_;
    std::unique_ptr<MailSnapper> mailSnapper_;
    // Last, so they go first: the sync borrows the reminders' notifier.
    std::shared_ptr<TeamsClient> teamsClient_;
    std::unique_ptr<TeamsModel> teams_;
    std::unique_ptr<TeamSync> teamSync_;
};

}  // namespace vantel
