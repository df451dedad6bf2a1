// The two builders of the environment: the live one over the user's notes database,
// settings and mail client, and the demo one over a fresh database and settings suite.
#include "App/Environment/AppEnvironment.h"

#include "Appearance/MailUsage.h"
#include "Backup/BackupLeftovers.h"
#include "Backup/RestoredAccounts.h"
#include "Mail/Bridge/GmailBridge.h"
#include "Mail/MailProvider.h"
#include "Mail/ReadingConsent.h"
#include "Notes/Editor/FailedNoteStore.h"
#include "Notes/MessageIdentityService.h"
#include "Notes/Stores/NoteStore.h"
#include "Notes/Stores/NoteStoreActor.h"
#include "Platform/Keychain/SystemKeychain.h"
#include "Platform/SystemDefaults.h"

#include "Support/Timers.h"

#include <QFileInfo>
#include <QPointer>

#include <future>

namespace vantel {

namespace {

constexpr std::chrono::seconds autosaveDelay{1};
constexpr std::chrono::milliseconds demoOpenLockTimeout{10000};

// Only a message with a Message-ID and an account resolves to an identity.
MessageIdentityService editorIdentityService() {
    return MessageIdentityService(IdentityPolicy{false, false});
}

template <typename T>
std::function<std::unique_ptr<T>()> handOver(std::unique_ptr<T> object) {
    auto holder = std::make_shared<std::unique_ptr<T>>(std::move(object));
    return [holder] { return std::move(*holder); };
}

// Opens the organizer store on the calling thread, then hosts it on its own; its reads
// end once the environment quits.
void openOrganizer(const QString& path, AppEnvironment::Given& given) {
    auto store = std::make_unique<OrganizerStore>(path);
    auto quits = std::make_shared<std::atomic<bool>>(false);
    store->endReadsWhen(quits);
    given.threads = std::make_unique<AppEnvironment::OrganizerActor>(handOver(std::move(store)));
    given.organizer = organizerCaller(*given.threads);
    // Searches read on their own connection and thread; without it they share the store's.
    try {
        auto searches = std::make_unique<OrganizerStore>(path);
        searches->endReadsWhen(quits);
        given.searches = std::make_unique<AppEnvironment::OrganizerActor>(handOver(std::move(searches)));
    } catch (const std::exception&) {
        given.searches.reset();
    }
    given.organizerQuits = std::move(quits);
}

// Whether the notes file passed the checks its open left for later; waits for them. A file
// whose checks never ran (the store went away first) counts as unchecked.
std::function<bool()> soundFile(std::shared_future<bool> checked) {
    if (!checked.valid()) return [] { return true; };
    return [checked] {
        try {
            return checked.get();
        } catch (const std::future_error&) {
            return false;
        }
    };
}

std::unique_ptr<NoteEditorModel> makeEditor(NoteStoring& store, Announcer* announcer) {
    auto editor =
        std::make_unique<NoteEditorModel>(store, editorIdentityService(), Clock::system(), Timers::system(),
                                          announcer ? *announcer : Announcer::silent());
    editor->setAutosaveDelay(autosaveDelay);
    return editor;
}

// The demo's stand-in until the demo data brings its own selection: nothing selected.
class NoDemoSelection final : public SelectionSource {
public:
    QCoro::Task<MailObservation> observe(bool) override {
        co_return MailObservation{MailAccess::noSelection(), 0, Clock::system().now()};
    }
};

// The notes database, opened under its lock; any failure leaves a store that only
// reports the problem, and no path.
struct OpenedNotes {
    std::optional<QString> path;
    std::shared_future<bool> fileChecked;
    bool hadDatabase = false;
};

OpenedNotes openNotes(const AppEnvironment::LiveSetup& setup, AppEnvironment::Given& given) {
    OpenedNotes opened;
    const auto fail = [&](const NoteStoreError& error) {
        auto failed = std::make_shared<FailedNoteStore>(error);
        given.noteStore = failed;
        given.browsing = failed;
        opened.path.reset();
    };
    try {
        opened.path = setup.databasePath ? *setup.databasePath : NoteStore::defaultURL();
        opened.hadDatabase = QFileInfo::exists(*opened.path);
        // Before anything of this launch writes: what killed exports left goes.
        BackupLeftovers::startLaunch(*opened.path);
        NoteStore::Options options;
        options.openLockTimeout = setup.openLockTimeout;
        // The checks that read the whole file run on the store's own thread, beside the first window.
        options.verifyLater = true;
        auto store =
            std::make_shared<NoteStoreActor>(std::make_unique<NoteStore>(*opened.path, std::move(options)));
        opened.fileChecked = store->fileChecked();
        given.noteStore = store;
        given.browsing = store;
    } catch (const NoteStoreError& error) {
        fail(error);
    } catch (...) {
        fail(NoteStoreError::cannotPrepareStorage());
    }
    return opened;
}

// The organizer store, a second connection to the same file; only after the note store
// opened (and migrated) it. Its first call waits for the note store's check of the file;
// a damaged file is then only read, so nothing more is written into it.
void openLiveOrganizer(const QString& path, const std::shared_future<bool>& fileChecked,
                       AppEnvironment::Given& given) {
    try {
        openOrganizer(path, given);
        [[maybe_unused]] auto waiting =
            given.threads->call([sound = soundFile(fileChecked)](OrganizerStore& organizer) {
                if (!sound()) organizer.database().exec(QStringLiteral("PRAGMA query_only = 1"));
            });
        // The searches' connection waits for the same check before its first read.
        if (given.searches) {
            [[maybe_unused]] auto gated =
                given.searches->call([sound = soundFile(fileChecked)](OrganizerStore& organizer) {
                    if (!sound()) organizer.database().exec(QStringLiteral("PRAGMA query_only = 1"));
                });
        }
    } catch (const std::exception&) {
        given.threads.reset();
        given.searches.reset();
    }
}

// The keychains, the Outlook connection and the bridge, and the selection source: the
// bridge-aware monitor when the browser extension or the Outlook add-in is in use, else
// the mail client's provider.
void buildMailRoad(const AppEnvironment::LiveSetup& setup, AppEnvironment::Given& given) {
    std::shared_ptr<KeychainStoring> keychain =
        setup.outlookKeychain ? setup.outlookKeychain
                              : std::make_shared<SystemKeychain>(OutlookConnection::keychainService());
    given.mail.outlook = std::make_unique<OutlookConnection>(keychain, given.defaults);
    given.teamsKeychain =
        setup.teamsKeychain ? setup.teamsKeychain : std::make_shared<SystemKeychain>(teamsKeychainService());
    given.mail.bridge = std::make_unique<OutlookBridge>(setup.bridgePort);
    // The mail client's aliases are read before a Gmail account gets its first key:
    // when the listener starts taking Gmail posts, and again before a new account's key.
    MailAccountAliases::setEnvironment(setup.aliases ? *setup.aliases
                                                     : MailAccountAliases::systemEnvironment(given.defaults));
    given.mail.bridge->setOnGmailStart([] { MailAccountAliases::refreshIfNeeded(); });
    // The Outlook token is still being read here; the add-in is in use when its origin
    // is allowed, as no Outlook post passes the bridge without it.
    const bool bridgeAware = !GmailBridge::storeOrigins().isEmpty() ||
                             given.defaults->boolean(QStringLiteral("GmailOffered")) ||
                             !OutlookBridge::outlookOrigins(given.defaults)().isEmpty();
    if (bridgeAware) {
        std::shared_ptr<GmailFilerBox> box = given.mail.gmailFilers;
        given.mail.bridgeSelection = BridgeSelection::make(
            *given.mail.bridge, *given.mail.outlook, given.defaults,
            [box](const GmailMessage& message, bool scanned) { return box->deliver(message, scanned); });
        given.monitor = std::move(given.mail.bridgeSelection->monitor);
        return;
    }
    std::shared_ptr<MailProvider> provider = MailProvider::make(MailProvider::standardDeadline);
    given.monitor = std::make_unique<SelectionMonitor>(provider);
}

}  // namespace

std::unique_ptr<AppEnvironment> AppEnvironment::live(LiveSetup setup) {
    Given given;
    given.defaults =
        setup.defaults ? setup.defaults : std::make_shared<SystemDefaults>(SystemDefaults::standardPath());
    given.readsMail = true;
    const OpenedNotes notes = openNotes(setup, given);
    given.preferences = std::make_unique<PreferencesStore>(*given.defaults);
    // The automatic-backup controller, over the note store's file when it opened.
    if (setup.extensions.automaticBackups)
        given.automaticBackups = setup.extensions.automaticBackups(
            {notes.path, given.defaults, given.preferences.get(), false, soundFile(notes.fileChecked),
             notes.path && !notes.hadDatabase && given.preferences->setupVersion().has_value()});
    if (notes.path) openLiveOrganizer(*notes.path, notes.fileChecked, given);
    given.editor = makeEditor(*given.noteStore, setup.extensions.announcer);
    // Beside the database: a draft a quit could not save, for the next launch to offer.
    if (notes.path)
        given.editor->setDraftRecoveryPath(QFileInfo(*notes.path).absolutePath() +
                                           QStringLiteral("/kept-draft.json"));
    given.databasePath = notes.path;
    buildMailRoad(setup, given);
    if (const auto authority = setup.environment.find(AppEnvironment::updateTestAuthorityVariable);
        authority != setup.environment.end())
        given.updateTestAuthority = authority.value();

    auto environment = std::make_unique<AppEnvironment>(std::move(given), std::move(setup.extensions));
    environment->hadNotesDatabase = notes.hadDatabase;
    // The Gmail filer goes into the box, over the tracker filer when there is one.
    environment->startGmailFiler();
    // The adoptable accounts of an earlier restore, handed to the note store again.
    RestoredAccounts::relink(environment->noteStore(), environment->preferences());
    return environment;
}

std::unique_ptr<AppEnvironment> AppEnvironment::demo(DemoSetup setup) {
    Given given;
    given.defaults = setup.defaults;
    given.readsMail = false;

    // Both stores must open on the demo file.
    try {
        NoteStore::Options options;
        options.openLockTimeout = demoOpenLockTimeout;
        auto store = std::make_shared<NoteStoreActor>(
            std::make_unique<NoteStore>(setup.databasePath, std::move(options)));
        given.noteStore = store;
        given.browsing = store;
    } catch (const NoteStoreError& error) {
        throw DemoUnavailable(QString::fromLocal8Bit(error.what()));
    } catch (const std::exception& error) {
        throw DemoUnavailable(QString::fromLocal8Bit(error.what()));
    }
    try {
        openOrganizer(setup.databasePath, given);
    } catch (const std::exception& error) {
        throw DemoUnavailable(QString::fromLocal8Bit(error.what()));
    }

    // Demo mode never opens setup and never asks these questions.
    given.preferences = std::make_unique<PreferencesStore>(*given.defaults);
    given.preferences->setSetupVersion(1);
    given.preferences->setReadingConsent(ReadingConsent::allowed);
    given.preferences->setThreadsOfferAnswered(true);
    given.preferences->setMailUsage(MailUsage::jobs);
    // Automatic backups beside the demo database, with a key held in memory: the
    //    user's keyring is never touched.
    if (setup.extensions.automaticBackups)
        given.automaticBackups = setup.extensions.automaticBackups(
            {setup.databasePath, given.defaults, given.preferences.get(), true, {}});

    // The editor, and the monitor over the demo's selection, which asks no permission.
    given.editor = makeEditor(*given.noteStore, setup.extensions.announcer);
    given.databasePath = setup.databasePath;
    std::shared_ptr<SelectionSource> source =
        setup.source ? setup.source : std::make_shared<NoDemoSelection>();
    given.monitor = std::make_unique<SelectionMonitor>(
        source, []() -> QCoro::Task<std::optional<MailAccess>> { co_return std::nullopt; });

    auto environment = std::make_unique<AppEnvironment>(std::move(given), std::move(setup.extensions));
    environment->demoDatabaseURL = setup.databasePath;

    // Seeding runs after the builder has returned; the first failure ends it
    //    silently. Home and the tracker pages reload afterwards, with their models.
    QPointer<AppEnvironment> self = environment.get();
    auto seed = setup.seed;
    [](QPointer<AppEnvironment> self,
       std::function<QCoro::Task<void>(AppEnvironment&)> seed) -> QCoro::Task<void> {
        if (seed && self) {
            try {
                co_await seed(*self);
            } catch (...) {
            }
        }
        if (!self) co_return;
        // Home, then the tracker pages, show the seeded data.
        auto loadingHome = self->home().refresh();
        co_await loadingHome;
        if (!self) co_return;
        auto reloading = self->internships().refresh();
        co_await reloading;
        if (!self) co_return;
        self->demoSeeded_ = true;
        Q_EMIT self->demoSeeded();
    }(self, std::move(seed));
    return environment;
}

}  // namespace vantel
