#include "App/Environment/AppEnvironment.h"

#include "Mail/ChosenMailClient.h"

#include "App/Launch/TeamsHost.h"
#include "App/Shell/DemoData.h"
#include "Appearance/Fonts/OwnFont.h"
#include "Appearance/VantelTheme.h"
#include "Mail/Bridge/DesktopApplications.h"
#include "Mail/MailProvider.h"
#include "Notes/Database/SafetyCopies.h"
#include "Notes/Editor/EditorTaskTick.h"
#include "Notes/Editor/FailedNoteStore.h"
#include "Notes/Stores/NoteStoreActor.h"
#include "Platform/Keychain/VolatileKeychain.h"
#include "Platform/VolatileDefaults.h"
#include "Support/Allocator.h"
#include "Updates/HTTPUpdateDownloader.h"
#include "Updates/HTTPUpdateFeed.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMetaObject>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace vantel {

namespace {

QCoro::Task<void> deleteEveryNote(std::shared_ptr<NoteStoreActor> notes) {
    co_await notes->deleteEverything();
}

std::unique_ptr<AppEnvironment>& sharedInstance() {
    static std::unique_ptr<AppEnvironment> instance;
    return instance;
}

AppEnvironment::Extensions& preparedExtensions() {
    static AppEnvironment::Extensions extensions;
    return extensions;
}

// Each model is held weakly; one that is gone is skipped.
QCoro::Task<void> refreshListsThenBoard(QPointer<ChainsListModel> chains, QPointer<TrackerModel> board) {
    if (chains) {
        auto refreshing = chains->refresh();
        co_await refreshing;
    }
    if (board) {
        auto refreshing = board->refresh();
        co_await refreshing;
    }
}

// The launch's load of the templates and snippets, the starter snippets between.
QCoro::Task<void> loadLibraries(QPointer<TemplatesModel> templates, QPointer<TemplatesModel> snippets,
                                std::shared_ptr<Defaults> defaults) {
    if (templates) {
        auto refreshing = templates->refresh();
        co_await refreshing;
    }
    if (snippets) {
        auto adding = snippets->addStarterSnippetsIfNeeded(*defaults);
        co_await adding;
    }
    if (snippets) {
        auto refreshing = snippets->refresh();
        co_await refreshing;
    }
}

// A hook's action that may not be set yet: looked up when it runs, not when it is wired.
template <typename... Args>
auto later(std::function<void(Args...)>& action) {
    return [&action](Args... args) {
        if (action) action(args...);
    };
}

// Answers every update alert with Later, for an environment built without alerts.
class SilentUpdateAlerts final : public UpdateAlerting {
public:
    QCoro::Task<UpdateChoice> present(UpdateNotice, bool) override { co_return UpdateChoice::later; }
    QCoro::Task<bool> announce(UpdateInstall, QString) override { co_return false; }
};

}  // namespace

// Hands announcements to whatever the windows set in `announce`; drops them until then.
class AppEnvironment::RelayAnnouncer final : public Announcer {
public:
    explicit RelayAnnouncer(AppEnvironment& environment) : environment_(environment) {}

protected:
    void deliver(const Announcement& announcement) override {
        if (environment_.announce) environment_.announce(announcement.text);
    }

private:
    AppEnvironment& environment_;
};

AppEnvironment::AppEnvironment(Given given, Extensions extensions)
    : defaults_(given.defaults ? std::move(given.defaults) : std::make_shared<VolatileDefaults>()),
      noteStore_(std::move(given.noteStore)),
      threads_(std::move(given.threads)),
      searches_(threads_ ? std::move(given.searches) : nullptr),
      organizer_(threads_ ? std::move(given.organizer) : nullptr),
      organizerQuits_(std::move(given.organizerQuits)),
      mail_(std::move(given.mail)),
      readsMail_(given.readsMail),
      databasePath_(std::move(given.databasePath)),
      extensions_(std::move(extensions)) {
    // Construction, in this order: a later area reads what an earlier one built. A model
    // whose store or service was not given is absent, and so are its hooks.
    navigation_ = std::make_unique<SidebarNavigation>();
    editor_ = std::move(given.editor);
    monitor_ = std::move(given.monitor);
    buildPreferencesAndNotes(std::move(given.preferences), std::move(given.browsing));
    startAutomaticBackups(std::move(given.automaticBackups));
    if (threads_ && extensions_.recorder) recorder_ = extensions_.recorder(*this);
    buildHome();
    buildLibraries();
    buildTeams(given.teamsKeychain);
    buildUpdates(given.updateTestAuthority);
    buildTrackers();
    buildFiling();
    buildThreadLink();
    buildNoteExtras();
    buildFollowUpsAndRules();
    buildStoredData();
    if (extensions_.spotlight) spotlight_ = extensions_.spotlight(*this);
    buildOrganizerModels();
    readFront();
    wireHooks();
}

// Preferences: the given store, else one over in-memory defaults that applies nothing.
// Note lookups: the given browser, else a store whose every lookup fails.
void AppEnvironment::buildPreferencesAndNotes(std::unique_ptr<PreferencesStore> preferences,
                                              std::shared_ptr<NoteBrowsing> browsing) {
    preferences_ = preferences ? std::move(preferences)
                               : std::make_unique<PreferencesStore>(*defaults_, [](AppearanceMode) {});
    notes_ = browsing ? std::move(browsing)
                      : std::make_shared<FailedNoteStore>(NoteStoreError::cannotPrepareStorage());
}

// The automatic backups start at once, with what the last launch left; a quit stops a
// running one.
void AppEnvironment::startAutomaticBackups(std::unique_ptr<AutomaticBackupController> backups) {
    automaticBackups_ = std::move(backups);
    if (!automaticBackups_) return;
    automaticBackups_->restoreStoredState();
    if (auto* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, automaticBackups_.get(),
                &AutomaticBackupController::cancel);
    automaticBackups_->start();
}

// The Home model over the organizer store (nothing loads without one); reminder delivery
// sets its onRemindersChanged when it starts. Its to-do tick joins with the note editor,
// so that a tick on the Today page and typing in the open note never undo each other.
void AppEnvironment::buildHome() {
    homeAnnouncer_ = std::make_unique<RelayAnnouncer>(*this);
    home_ = std::make_unique<HomeModel>(threads_ ? HomeCaller::over(*threads_) : nullptr, *homeAnnouncer_);
    if (searches_)
        home_->searches = [actor = searches_.get()](std::function<void(EmailTagServing&)> body) {
            return actor->call([body = std::move(body)](OrganizerStore& store) { body(store); });
        };
    auto notes = std::dynamic_pointer_cast<NoteStoreActor>(noteStore_);
    if (!notes) return;
    home_->tickTask = [notes, editor = QPointer<NoteEditorModel>(editor_.get()),
                       home = QPointer<HomeModel>(home_.get())](SenderTask task) -> QCoro::Task<bool> {
        auto storeTick = [notes](QUuid email, QString text, int occurrence) {
            return notes->tickTask(email, std::move(text), occurrence);
        };
        auto identify = [home](QUuid email) -> std::optional<MessageIdentity> {
            if (!home) return std::nullopt;
            const std::optional<ThreadItem> item = home->email(email);
            if (!item) return std::nullopt;
            return item->identity;
        };
        return EditorTaskTick::tick(editor, storeTick, identify, {task.email, task.text, task.occurrence});
    };
}

// The templates and snippets models, over the organizer store when it opened.
void AppEnvironment::buildLibraries() {
    templates_ = TemplatesModel::templates(organizer_);
    snippets_ = TemplatesModel::snippets(
        threads_ ? std::make_shared<ActorServiceCaller<SnippetServing&, OrganizerStore>>(*threads_)
                 : nullptr);
}

// The team client over the team keychain, the teams model over both, and shared-tracker
// sync over the organizer store when it opened.
void AppEnvironment::buildTeams(std::shared_ptr<KeychainStoring> keychain) {
    if (!keychain) keychain = std::make_shared<VolatileKeychain>();
    std::shared_ptr<Defaults> settings = defaults_;
    TeamsClient::Configuration configuration;
    configuration.base = TeamsHost::url(*defaults_);
    configuration.keychain = keychain;
    configuration.appVersion = SemanticVersion::current();
    configuration.isOffline = [settings] { return settings->boolean(UpdateModel::offlineKey); };
    teamsClient_ = std::make_shared<TeamsClient>(std::move(configuration));
    teams_ = std::make_unique<TeamsModel>(teamsClient_, keychain, *defaults_,
                                          QStringLiteral(VANTEL_SUPPORT_ADDRESS));
    if (!threads_) return;
    TeamSync::Collaborators sync;
    sync.teams = teams_.get();
    sync.client = teamsClient_;
    sync.store = std::make_shared<ActorServiceCaller<SyncServing&, OrganizerStore>>(*threads_);
    sync.defaults = defaults_.get();
    sync.supportAddress = QStringLiteral(VANTEL_SUPPORT_ADDRESS);
    teamSync_ = std::make_unique<TeamSync>(std::move(sync));
}

// The update model over the feed of the settings or the build, downloading into Downloads.
void AppEnvironment::buildUpdates(const std::optional<QString>& testAuthority) {
    std::optional<UpdateHost> host = UpdateHost::configured(*defaults_);
    const std::optional<QString> authority = host ? host->trustedTestAuthority(testAuthority) : std::nullopt;
    updateFeed_ = std::make_unique<HTTPUpdateFeed>(host ? host->releases() : QUrl(), authority);
    updateDownloader_ = std::make_unique<HTTPUpdateDownloader>(authority);
    const QString hostName = host ? host->name() : QString();
    if (extensions_.updateAlerts) updateAlerts_ = extensions_.updateAlerts(hostName);
    if (!updateAlerts_) updateAlerts_ = std::make_unique<SilentUpdateAlerts>();
    updates_ = std::make_unique<UpdateModel>(UpdateModel::Dependencies{
        SemanticVersion::current(), std::move(host), *updateFeed_, *defaults_, Clock::system(),
        *updateAlerts_, [](const QUrl& url) { QDesktopServices::openUrl(url); }, *updateDownloader_,
        QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)});
}

// The tracker pages' model, over the organizer store when it opened, and the note
// window's tracker menu. No one is signed in to a team until launch, so shared trackers
// have no sharing context yet.
void AppEnvironment::buildTrackers() {
    trackerAnnouncer_ = std::make_unique<RelayAnnouncer>(*this);
    internships_ = std::make_unique<InternshipsModel>(
        threads_ ? StoreCaller::over(*threads_) : nullptr, Clock::system(),
        [](const QString& url) {
            if (!ChosenMailClient::openMessageLink(url))
                QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode));
        },
        *trackerAnnouncer_);
    internships_->approvalContext = [](const QString&) { return std::optional<ApprovalContext>(); };
    if (threads_ && extensions_.trackerMenu) trackerMenu_ = extensions_.trackerMenu(*this);
}

// The local model, asked for once off the main thread; the tracker filer and the inbox
// scanner only when mail may be read and there is an organizer store. A change through
// the tracker menu reloads the tracker pages (Home follows the write itself).
void AppEnvironment::buildFiling() {
    buildLocalModel();
    if (readsMail_ && threads_ && extensions_.filer) filer_ = extensions_.filer(*this);
    connectFiler();
    buildScanner();
    if (!trackerMenu_) return;
    trackerMenu_->didChange = [internships = QPointer<InternshipsModel>(internships_.get())] {
        [](QPointer<InternshipsModel> trackers) -> QCoro::Task<void> {
            if (trackers) {
                auto loading = trackers->refresh();
                co_await loading;
            }
        }(internships);
    };
}

// Note extras over the note store, with the organizer store's sender cards.
void AppEnvironment::buildNoteExtras() {
    extrasAnnouncer_ = std::make_unique<RelayAnnouncer>(*this);
    NoteExtrasModel::Services extras;
    extras.notes = dynamic_cast<NoteExtrasServing*>(noteStore_.get());
    extras.people = storeCalls<PeopleServing>();
    extras.applications = storeCalls<ApplicationServing>();
    extras.announcer = extrasAnnouncer_.get();
    noteExtras_ = std::make_unique<NoteExtrasModel>(std::move(extras));
}

// The note's reminder, the email rules and their runner (with or without a store). A
// changed reminder wakes delivery through Home's hook.
void AppEnvironment::buildFollowUpsAndRules() {
    noteReminder_ = std::make_unique<NoteReminderModel>(followUpCalls());
    noteReminder_->didChange = [home = QPointer<HomeModel>(home_.get())] {
        if (home && home->onRemindersChanged) home->onRemindersChanged();
    };
    // Beside the notes file that opened; without one (a store in memory, or one that failed
    // to open) the marks are this run's only, never another database's folder.
    emailRules_ = std::make_unique<EmailRulesModel>(
        *defaults_, databasePath_ ? std::optional(RuleMarks::pathBeside(*databasePath_)) : std::nullopt);
    if (extensions_.ruleRunner) ruleRunner_ = extensions_.ruleRunner(*this);
}

// The stored-data model: notes are deleted by a working note store, everything else by
// the organizer store; the Backups folder tells whether copies remain.
void AppEnvironment::buildStoredData() {
    StoredDataModel::DeleteNotes deleteNotes;
    if (auto notes = std::dynamic_pointer_cast<NoteStoreActor>(noteStore_))
        deleteNotes = [notes] { return deleteEveryNote(notes); };
    storedData_ = std::make_unique<StoredDataModel>(threads_.get(), std::move(deleteNotes), editor_.get());
    if (!databasePath_) return;
    storedData_->safetyCopies = [folder = SafetyCopies::folderFor(*databasePath_)] {
        try {
            return !SafetyCopies::inventory(folder).copies.empty();
        } catch (const std::exception&) {
            return false;
        }
    };
}

// The two message-organiser models, the lists model and the status board, over the
// organizer service (or none); nothing loads them at launch.
void AppEnvironment::buildOrganizerModels() {
    editorOrganizer_ = std::make_unique<MessageOrganizerModel>(organizer_);
    savedOrganizer_ = std::make_unique<MessageOrganizerModel>(organizer_);
    chains_ = std::make_unique<ChainsListModel>(organizer_);
    tracker_ = std::make_unique<TrackerModel>(organizer_, notes_.get());
}

// Where the poll's pace reads whether Mail or this application is in front; the shell
// replaces the first with its watcher's answer.
void AppEnvironment::readFront() {
    mailFrontmost = [] {
        return DesktopApplications::system().frontmost() == ClientSwitchingSource::mailID();
    };
    applicationActive = [] {
        return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
               QGuiApplication::applicationState() == Qt::ApplicationActive;
    };
}

AppEnvironment::~AppEnvironment() {
    // The organizer's first call and the automatic backup wait for the note store's checks
    // of the file, which take a minute on a large store: they end now, so that the members
    // going below never wait for them.
    if (auto notes = std::dynamic_pointer_cast<NoteStoreActor>(noteStore_)) notes->stopChecks();
    // The reads the organizer still has queued (Home, reminders, the search copy) answer
    // nobody now: they end at once, its writes still run.
    if (organizerQuits_) organizerQuits_->store(true);
    // Gmail posts stop reaching the filer before it goes.
    if (mail_.gmailFilers) mail_.gmailFilers->filer.reset();
    // The monitor goes first, so no reading reaches an editor being torn down.
    if (monitor_) monitor_->stop();
    // A model's reload may still be awaiting the organizer store; when it resumes after
    // this, its next call fails instead of reaching the actor, which goes with the members.
    if (organizer_) organizer_->close();
}

void AppEnvironment::wireHooks() {
    // Hooks, in this order: each later one extends what the earlier set.
    // A change through either organiser model refreshes the lists, then the board.
    const auto refreshAfterChange = [chains = QPointer<ChainsListModel>(chains_.get()),
                                     board = QPointer<TrackerModel>(tracker_.get())] {
        [[maybe_unused]] auto refreshing = refreshListsThenBoard(chains, board);
    };
    editorOrganizer_->didChange = refreshAfterChange;
    savedOrganizer_->didChange = refreshAfterChange;
    // Each new reading goes to the note editor alone.
    QPointer<NoteEditorModel> editor = editor_.get();
    monitor_->setOnSelectionChange([editor](const MailObservation& observation) {
        if (editor) editor->selectionChanged(observation);
    });
    // The recorder replaces the shown and saved hooks.
    EditorHooks hooks;
    if (recorder_) recorder_->attach(hooks, *editor_);
    // Stored-data changes refresh the index (Home follows the writes themselves).
    storedData_->afterChange = [this] {
        if (spotlight_) spotlight_->refreshSoon();
    };
    // The rule runner extends the shown hook.
    if (ruleRunner_) ruleRunner_->attach(hooks, *editor_);
    // A saved note: what was set before, then the index. A deleted note: only the index.
    SpotlightRefreshing* spotlight = spotlight_.get();
    hooks.noteSaved = [earlier = std::move(hooks.noteSaved), spotlight](const ResolvedIdentity& identity,
                                                                        const MessageSummary& summary) {
        if (earlier) earlier(identity, summary);
        if (spotlight) spotlight->refreshSoon();
    };
    hooks.noteDeleted = [spotlight] {
        if (spotlight) spotlight->refreshSoon();
    };
    // The filer extends both the shown and the saved hooks.
    if (filer_) filer_->attach(hooks, *editor_);

    followWrites();

    editor_->setOnMessageShown(std::move(hooks.messageShown));
    editor_->setOnNoteSaved(std::move(hooks.noteSaved));
    editor_->setOnNoteDeleted(std::move(hooks.noteDeleted));
}

void AppEnvironment::followWrites() {
    // Every write to the stored data, whichever window, command or service made it:
    // reminder delivery, Home (and with it Today and the tray menu) and the note window's
    // organiser, reminder and tracker controls read again.
    changes_ = std::make_unique<StoredDataChanges>();
    if (threads_) {
        threads_->afterEachCall(
            [watch = changes_->watch(), cached = std::int64_t(0)](OrganizerStore& store) mutable {
                watch(store.database().handle());
                // A call that filled the page cache again after the idle release (a reminder pass
                // reads every reminder) brings that release round again.
                constexpr std::int64_t grown = 4 * 1024 * 1024;
                const std::int64_t now = store.database().cacheBytes();
                cached = std::min(cached, now);
                if (now >= grown && now > cached + grown / 4) {
                    HeapTrim::afterLargeWork();
                    cached = now;
                }
            });
    }
    if (auto notes = std::dynamic_pointer_cast<NoteStoreActor>(noteStore_))
        notes->afterEachCall([watch = changes_->watch()](NoteStore& store) { watch(store.connection()); });
    home_->writesSeen = [changes = QPointer<StoredDataChanges>(changes_.get())]() -> std::uint64_t {
        return changes ? changes->writes() : 0;
    };
    // The note window's organiser applies its own changes; the notice reloads it for the others'.
    editorOrganizer_->writesSeen = changes_->counter();
    connect(changes_.get(), &StoredDataChanges::changed, this, [this] {
        // A reminder may have been set, moved or closed by any of them: delivery looks again.
        remindersChanged();
        home_->refreshForWrites(changes_->writes());
        [[maybe_unused]] auto organiser = editorOrganizer_->reloadForWrites(changes_->writes());
        [[maybe_unused]] auto reminder = noteReminder_->reload();
        if (trackerMenu_) {
            [[maybe_unused]] auto tracker = trackerMenu_->reload();
        }
    });
    // A sync pass's commits reach the same readers, and the tracker pages, which otherwise
    // follow only the writes made through them.
    if (teamSync_) {
        connect(teamSync_.get(), &TeamSync::storeChanged, this, [this] {
            changes_->post();
            internships_->refreshSoon();
        });
    }
}

std::unique_ptr<TrackerMenuModel> AppEnvironment::standardTrackerMenu(AppEnvironment& environment) {
    if (!environment.threads_) return nullptr;
    return std::make_unique<TrackerMenuModel>(StoreCaller::over(*environment.threads_));
}

OrganizerModels AppEnvironment::organizerModels() {
    return OrganizerModels{editorOrganizer_.get(), savedOrganizer_.get(), chains_.get(), tracker_.get(),
                           navigation_.get()};
}

void AppEnvironment::prepare(Extensions extensions) {
    preparedExtensions() = std::move(extensions);
}

AppEnvironment* AppEnvironment::current() {
    return sharedInstance().get();
}

void AppEnvironment::endOfProcess() {
    sharedInstance().reset();
}

AppEnvironment& AppEnvironment::shared() {
    std::unique_ptr<AppEnvironment>& instance = sharedInstance();
    if (instance) return *instance;
    // The user's own fonts first; which family loads is not needed here.
    OwnFont::registerInstalled(OwnFont::defaultFolder());
    if (DemoData::isOn()) {
        DemoSetup setup;
        setup.defaults = DemoData::defaults();
        setup.databasePath = DemoData::launchDatabase();
        setup.extensions = preparedExtensions();
        setup.source = setup.extensions.demoSource;
        setup.seed = setup.extensions.demoSeed;
        instance = demo(std::move(setup));
    } else {
        LiveSetup setup;
        setup.extensions = preparedExtensions();
        instance = live(std::move(setup));
    }
    // The highlight sink, then the windows; current() answers from here on.
    instance->installHighlightSink();
    if (instance->extensions_.beforeLaunch) instance->extensions_.beforeLaunch(*instance);
    instance->launch(DemoData::isOn());
    return *instance;
}

void AppEnvironment::installHighlightSink() {
    QPointer<PreferencesStore> preferences = preferences_.get();
    std::function<void()>* redraw = &windows.redrawColours;
    preferences_->setHighlightSink([preferences, redraw](std::optional<HexColor> colour) {
        const bool system = preferences && preferences->preset() == DesignPreset::system;
        const bool classic = preferences && preferences->preset() == DesignPreset::classic;
        if (VantelTheme::setLook(colour, system, classic) && *redraw) (*redraw)();
    });
}

void AppEnvironment::launch(bool demoMode) {
    releaseOrganizerCacheWhenIdle();
    // Copies of attachments opened in an earlier run go.
    NoteExtrasModel::clearOpenedCopies();
    loadFirstData();
    if (demoMode) {
        openDemoScreenWhenSeeded();
        return;
    }
    if (extensions_.startStallRecorder) extensions_.startStallRecorder();
    startNewMailChecks();
    startGlobalHotKeys();
    startReminderDelivery();
    startTeamSharing();
    // The search index is brought in line with the database when it is on; the update
    // check runs when due, now and at every activation.
    if (spotlight_ && preferences_->spotlightIndexing()) spotlight_->refreshNow();
    startUpdateChecks();
    // Setup opens only where its window exists; without one the launch keeps the note
    // window, so a launch never ends with nothing on screen.
    const bool setup =
        opensSetup(preferences_->setupVersion()) && windows.hasSetupWindow && windows.hasSetupWindow();
    startAppPresence(setup);
    if (setup) openSetup();
}

// Idle, the organizer connections' page caches (and the search cache's) go back with the
// freed heap; their next reads take the pages from the files again. The store's mapped pages
// go a moment after large work too: a refresh of a million emails reads pages from most of
// the file.
void AppEnvironment::releaseOrganizerCacheWhenIdle() {
    for (OrganizerActor* actor : {threads_.get(), searches_.get()}) {
        if (!actor) continue;
        HeapTrim::releaseWhenIdle(this, [actor] {
            [[maybe_unused]] auto releasing = actor->call([](OrganizerStore& store) {
                store.database().releaseCache();
                store.releaseSearchCache();
                giveFreedMemoryBack();
            });
        });
        HeapTrim::releaseAfterLargeWork(this, [actor] {
            [[maybe_unused]] auto releasing =
                actor->call([](OrganizerStore& store) { store.database().releaseMapping(); });
        });
    }
}

// The premade tags once, then Home's first load; the templates, the starter snippets
// (once), then the snippets.
void AppEnvironment::loadFirstData() {
    [](QPointer<AppEnvironment> self) -> QCoro::Task<void> {
        if (!self) co_return;
        auto adding = self->home_->addPremadeTagsIfNeeded(*self->defaults_);
        co_await adding;
        if (!self) co_return;
        // A search cache already built is opened beside the first load, so a search typed
        // right after the launch does not wait for the opening's reads.
        if (self->searches()) {
            [[maybe_unused]] auto opening =
                self->searches()->call([](OrganizerStore& store) { store.prepareSearchWhenCached(); });
        }
        auto loading = self->home_->refresh();
        co_await loading;
        // Then the search copy, on the searches' thread: the first search finds it read. A
        // failure here shows at that search, which reads it again.
        if (!self || !self->searches()) co_return;
        [[maybe_unused]] auto preparing =
            self->searches()->call([](OrganizerStore& store) { store.prepareSearch(); });
    }(QPointer<AppEnvironment>(this));
    [[maybe_unused]] auto loadingLibraries = loadLibraries(templates_.get(), snippets_.get(), defaults_);
}

// The demo screen the settings or the command line name opens once the demo data is in place.
void AppEnvironment::openDemoScreenWhenSeeded() {
    std::optional<QString> screen = defaults_->string(QStringLiteral("VantelDemoScreen"));
    if (!screen) screen = DemoData::argument(QStringLiteral("VantelDemoScreen"));
    if (!screen || screen->isEmpty()) return;
    const QString name = *screen;
    auto open = [this, name] {
        if (windows.openDemoScreen) windows.openDemoScreen(name);
    };
    if (demoSeeded_)
        QTimer::singleShot(0, this, open);
    else
        connect(this, &AppEnvironment::demoSeeded, this, open, Qt::SingleShotConnection);
}

// Team sharing at launch: approval requests of shared trackers reach the user as
// notifications, a deleted team account stops sharing every shared tracker here, the
// tracker pages and the update alert learn who approves and who owns a team, and the
// sync passes run now once signed in, then on their timers.
void AppEnvironment::startTeamSharing() {
    if (teamSync_ && reminderNotifier_)
        teamSync_->setNotifier(
            std::shared_ptr<ReminderNotifying>(reminderNotifier_.get(), [](ReminderNotifying*) {}));
    teams_->onAccountDeleted = [sync = QPointer<TeamSync>(teamSync_.get())]() -> QCoro::Task<void> {
        if (!sync) co_return;
        auto stopping = sync->unshareAll();
        co_await stopping;
    };
    // Who may approve in a shared tracker: the session's account and the team's loaded members.
    internships_->approvalContext =
        [teams = QPointer<TeamsModel>(teams_.get())](const QString& team) -> std::optional<ApprovalContext> {
        if (!teams) return std::nullopt;
        const auto session = teams->session();
        const auto members = teams->members(team);
        if (!session || !members || members->empty()) return std::nullopt;
        ApprovalContext context;
        context.me = session->accountID;
        for (const RemoteMember& member : *members)
            context.members.push_back({member.accountId, member.email, member.role});
        return context;
    };
    updates_->isTeamOwner = [teams = QPointer<TeamsModel>(teams_.get())] {
        if (!teams) return false;
        const auto& rows = teams->teamRows();
        return std::any_of(rows.begin(), rows.end(),
                           [](const TeamsModel::TeamRow& row) { return isOwnerRole(row.role); });
    };
    if (teamSync_) teamSync_->start();
}

// Automatic backups hold back their key's disclosure while setup is open; the setup
// window lets it show again when it closes.
void AppEnvironment::openSetup() {
    if (automaticBackups_) automaticBackups_->setSuppressDisclosure(true);
    QTimer::singleShot(0, this, [this] {
        if (windows.show) windows.show(QStringLiteral("setup"));
    });
}

void AppEnvironment::startUpdateChecks() {
    QPointer<UpdateModel> updates = updates_.get();
    auto check = [updates]() -> QCoro::Task<void> {
        if (!updates) co_return;
        auto checking = updates->checkIfDue();
        co_await std::move(checking);
    };
    QTimer::singleShot(0, updates_.get(), [check] { check(); });
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, updates_.get(),
                [check](Qt::ApplicationState state) {
                    if (state == Qt::ApplicationActive) check();
                });
    }
}

std::chrono::nanoseconds AppEnvironment::pollInterval(const PaceFacts& facts) {
    using namespace std::chrono_literals;
    if (facts.mailFrontmost) {
        if (facts.lastActivity && facts.now - *facts.lastActivity < 3s) return 150ms;
        return 300ms;
    }
    if (facts.applicationActive) return 500ms;
    return 1s;
}

void AppEnvironment::followMail() {
    QPointer<AppEnvironment> self = this;
    monitor_->start([self]() -> std::chrono::nanoseconds {
        if (!self) return std::chrono::seconds(1);
        return pollInterval({self->mailFrontmost && self->mailFrontmost(),
                             self->applicationActive && self->applicationActive(),
                             self->monitor_->lastActivity(), Clock::system().monotonicNow()});
    });
}

QCoro::Task<void> AppEnvironment::commitPendingDeletes() {
    // In this order, never in parallel: the note editor's, Home's and the note extras'
    // (the last two with their models).
    QPointer<NoteEditorModel> editor = editor_.get();
    if (editor) co_await editor->deletes().commitNow();
    QPointer<HomeModel> home = home_.get();
    if (home) co_await home->commitPendingDeletes();
    QPointer<NoteExtrasModel> extras = noteExtras_.get();
    if (extras) co_await extras->deletes().commitNow();
}

bool AppEnvironment::handleOpenedURLs(const QStringList& urls, OutlookConnectAlert::Presenter& presenter,
                                      std::function<bool()> modalOpen) {
    if (!mail_.outlook || !mail_.bridge) return false;
    OutlookBridge* bridge = mail_.bridge.get();
    std::shared_ptr<const Defaults> defaults = defaults_;
    OutlookConnectAlert::Surroundings surroundings;
    surroundings.context = [modalOpen, defaults] {
        OutlookConnection::LinkContext context;
        context.modalOpen = modalOpen && modalOpen();
        context.outlookRunning =
            DesktopApplications::system().anyRunning({ClientSwitchingSource::outlookID()});
        context.addInOrigin = !OutlookBridge::outlookOrigins(defaults)().isEmpty();
        return context;
    };
    surroundings.bridgeHasHandlers = [bridge] { return bridge->hasHandlers(); };
    surroundings.startBridge = [bridge] { bridge->startIfNeeded(); };
    return OutlookConnectAlert::handleOpenedURLs(urls, *mail_.outlook, presenter, surroundings);
}

void AppEnvironment::startNewMailChecks() {
    // Without an inbox scanner there is nothing to check.
    if (scanner_) scheduleNewMailCheck(std::chrono::seconds(20));
}

void AppEnvironment::scheduleNewMailCheck(std::chrono::seconds delay) {
    Timers& timers = extensions_.scanTimers ? *extensions_.scanTimers : Timers::system();
    newMailCheck_ = timers.after(delay, [self = QPointer<AppEnvironment>(this)] {
        if (self) checkNewMail(self);
    });
}

// The next check waits from the end of this one, however long it took.
QCoro::Task<void> AppEnvironment::checkNewMail(QPointer<AppEnvironment> self) {
    co_await self->scanner_->checkNewMail();
    if (self && self->scanner_) self->scheduleNewMailCheck(std::chrono::seconds(1800));
}

GlobalHotKeys::Actions AppEnvironment::commandActions() {
    const auto through = [this](std::function<void()> WindowActions::* action) {
        return [this, action] {
            if (windows.*action) (windows.*action)();
        };
    };
    GlobalHotKeys::Actions actions;
    actions[VantelCommand::home] = [this] {
        if (windows.show) windows.show(QStringLiteral("home"));
    };
    actions[VantelCommand::search] = through(&WindowActions::showSearch);
    actions[VantelCommand::note] = [this] {
        if (windows.show) windows.show(QStringLiteral("main"));
    };
    actions[VantelCommand::backup] = through(&WindowActions::showBackup);
    actions[VantelCommand::capture] = through(&WindowActions::showQuickNote);
    return actions;
}

void AppEnvironment::startGlobalHotKeys() {
    if (!extensions_.hotKeyRegistrar) return;
    std::unique_ptr<HotKeyRegistering> registrar = extensions_.hotKeyRegistrar();
    if (!registrar) return;
    hotKeys_ = std::make_unique<GlobalHotKeys>(std::move(registrar), commandActions());
    hotKeys_->follow(*preferences_);
}

template <typename Service>
ServiceCalls<Service> AppEnvironment::storeCalls() {
    OrganizerActor* actor = threads_.get();
    if (!actor) return {};
    return [actor](std::function<void(Service&)> body) {
        return actor->call([body = std::move(body)](OrganizerStore& store) { body(store); });
    };
}
template ServiceCalls<EmailTagServing> AppEnvironment::storeCalls<EmailTagServing>();

ServiceCalls<EmailFollowUpServing> AppEnvironment::followUpCalls() {
    OrganizerActor* actor = threads_.get();
    if (!actor) return {};
    return [actor](std::function<void(EmailFollowUpServing&)> body) {
        return actor->call([body = std::move(body)](OrganizerStore& store) { body(store); });
    };
}

ServiceCalls<ReplyWatchServing> AppEnvironment::replyWatchCalls() {
    OrganizerActor* actor = threads_.get();
    if (!actor) return {};
    return [actor](std::function<void(ReplyWatchServing&)> body) {
        return actor->call([body = std::move(body)](OrganizerStore& store) { body(store); });
    };
}

void AppEnvironment::remindersChanged() {
    if (reminderDelivery_) reminderDelivery_->nudge();
}

void AppEnvironment::startReminderDelivery() {
    if (!threads_ || !extensions_.reminderNotifier) return;
    reminderNotifier_ =
        extensions_.reminderNotifier([this](const QString& action, const std::optional<QUuid>& email) {
            if (reminderActions_) reminderActions_->respond(action, email);
        });
    if (!reminderNotifier_) return;
    const ServiceCalls<EmailFollowUpServing> calls = followUpCalls();
    reminderDelivery_ = std::make_unique<ReminderDelivery>(calls, *reminderNotifier_);
    reminderDelivery_->start();
    home_->onRemindersChanged = [this] { remindersChanged(); };
    // A button changed a reminder: delivery looks again (Home and the note window follow
    // the write itself). Today opens Home on its Today page.
    reminderActions_ = std::make_unique<ReminderActions>(
        calls, [this] { remindersChanged(); },
        [this] {
            home_->setSection(HomeModel::Section::today);
            if (windows.show)
                windows.show(QStringLiteral("home"));
            else if (windows.showNoteQuietly)
                windows.showNoteQuietly();
        });

    OrganizerActor* actor = threads_.get();
    WeeklyDigest::Sources sources;
    sources.applications = [actor]() -> QCoro::Task<std::vector<ApplicationSummary>> {
        try {
            auto reading = actor->call([](OrganizerStore& store) { return store.applications(); });
            co_return co_await reading;
        } catch (...) {
            co_return std::vector<ApplicationSummary>{};
        }
    };
    sources.allowed = [notifier = reminderNotifier_.get()] { return notifier->allowed(); };
    sources.enabled = [this] { return preferences_->weeklyDigest(); };
    weeklyDigest_ = std::make_unique<WeeklyDigest>(std::move(sources), *reminderNotifier_, *defaults_,
                                                   QTimeZone::systemTimeZone());
    weeklyDigest_->start();
}

void AppEnvironment::startAppPresence(bool opensSetup) {
    if (!extensions_.appWatcher) return;  // presence needs the mail client's launch and quit notices
    loginItem_ = std::make_unique<SystemLoginItem>();
    appWatcher_ = extensions_.appWatcher();
    AppPresenceController::Actions actions;
    actions.isMailRunning = &MailProvider::systemIsMailRunning;
    actions.setPolicy = later(windows.setActivationPolicy);
    actions.showNote = later(windows.showNoteQuietly);
    actions.closeWindows = later(windows.closeWindows);
    actions.trayAvailable = [this] { return windows.trayAvailable && windows.trayAvailable(); };
    actions.trayShown = [this] {
        if (windows.trayShown) return windows.trayShown();
        return windows.trayAvailable && windows.trayAvailable();
    };
    presence_ = std::make_unique<AppPresenceController>(*preferences_, *loginItem_, *appWatcher_, actions);
    presence_->apply();
    presence_->follow();
    presence_->start(opensSetup);

    if (!extensions_.mailWindowReader) return;
    mailWindowReader_ = extensions_.mailWindowReader();
    if (!mailWindowReader_) return;
    MailSnapper::Environment snap;
    snap.noteWindow = [this]() -> SnappedWindow* {
        return windows.noteWindow ? windows.noteWindow() : nullptr;
    };
    snap.screens = [this] { return windows.screens ? windows.screens() : QList<SnapScreen>(); };
    snap.frontmost = [this] {
        if (mailFrontmost && mailFrontmost()) return MailSnapper::Front::mail;
        if (applicationActive && applicationActive()) return MailSnapper::Front::thisApplication;
        return MailSnapper::Front::other;
    };
    mailSnapper_ = std::make_unique<MailSnapper>(*preferences_, *mailWindowReader_, snap);
    mailSnapper_->schedule(true);
}

}  // namespace vantel
