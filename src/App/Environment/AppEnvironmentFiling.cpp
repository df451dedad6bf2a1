// The tracker filer of the environment over the organizer store, the mail
// client's details reader and the preferences, the Gmail filer over it, and the inbox
// scanner that hands it the mailboxes' job emails.
#include "App/Environment/AppEnvironment.h"

#include "Mail/Bridge/ClientSwitchingSource.h"
#include "Mail/MailScanSource.h"
#include "Mail/MessageDetailsReader.h"
#include "Notes/Extras/LocalTodoSuggester.h"
#include "Tracker/Recognition/InternshipReader.h"
#include "Tracker/Recognition/InternshipRules.h"
#include "Tracker/Recognition/LocalModelReader.h"

#include <QPointer>

namespace vantel {

namespace {

class OrganizerFiling final : public FilingStore {
public:
    explicit OrganizerFiling(OrganizerStore& store) : store_(store) {}

    std::optional<QUuid> file(const ResolvedIdentity& email, const InternshipReading& reading,
                              const MessageLabel& label, const QStringList& parentMessageIDs) override {
        return static_cast<ApplicationServing&>(store_).file(email, reading, label, parentMessageIDs);
    }
    std::optional<QUuid> record(const ResolvedIdentity& email, const MessageLabel& label,
                                const std::optional<CompanyIdentity>& company,
                                const QStringList& parentMessageIDs) override {
        return static_cast<ThreadServing&>(store_).record(email, label, company, parentMessageIDs);
    }

private:
    OrganizerStore& store_;
};

// One question to the model found at launch; none while it is not (or no longer) there.
// The user's own questions go before the readings made in the background.
QCoro::Task<std::optional<QString>> askFound(std::weak_ptr<LocalModelAvailability> found,
                                             QString instructions, QString prompt, bool user,
                                             std::stop_token stop) {
    std::optional<LocalModelClient> client;
    if (const auto availability = found.lock()) client = availability->client();
    if (!client) co_return std::nullopt;
    co_return co_await client->ask(std::move(instructions), std::move(prompt), user, std::move(stop));
}

LocalModelAsking askingFound(const std::shared_ptr<LocalModelAvailability>& availability, bool user) {
    std::weak_ptr<LocalModelAvailability> found = availability;
    return [found, user](QString instructions, QString prompt, std::stop_token stop) {
        return askFound(found, std::move(instructions), std::move(prompt), user, std::move(stop));
    };
}

}  // namespace

void AppEnvironment::buildLocalModel() {
    localModel_ = std::make_shared<LocalModelAvailability>(LocalModelClient::fromSettings(*defaults_));
    todoSuggester_ = std::make_unique<LocalTodoSuggester>(askingFound(localModel_, true));
    if (extensions_.findLocalModel)
        localModel_->start();
    else
        localModel_->settle(std::nullopt);
}

std::unique_ptr<NoteHookAttaching> AppEnvironment::standardFiler(AppEnvironment& environment) {
    OrganizerActor* actor = environment.threads();
    if (!actor) return nullptr;
    FilingCalls calls = [actor](std::function<void(FilingStore&)> body) {
        return actor->call([body = std::move(body)](OrganizerStore& store) {
            OrganizerFiling filing(store);
            body(filing);
        });
    };
    // The model is asked only once it was found at launch and only while the user allows it;
    // the switch is mirrored so that the reader may ask from any thread.
    QPointer<PreferencesStore> preferences = &environment.preferences();
    auto allowed = std::make_shared<std::atomic<bool>>(preferences->useAppleModel());
    QObject::connect(preferences, &PreferencesStore::changed, &environment, [preferences, allowed] {
        if (preferences) allowed->store(preferences->useAppleModel());
    });
    std::shared_ptr<LocalModelAvailability> found = environment.localModel_;
    auto enabled = [allowed, weak = std::weak_ptr<LocalModelAvailability>(found)] {
        const auto availability = weak.lock();
        return availability && availability->isAvailable() && allowed->load();
    };
    auto reader = std::make_shared<const InternshipReader>(
        std::make_shared<LocalModelReader>(askingFound(found, false)), std::move(enabled));
    TrackerFiler::Reader read = [reader](EmailText text) { return reader->read(std::move(text)); };
    // The preferences are held weakly: once they are gone nothing is allowed or remembered.
    std::shared_ptr<std::atomic<bool>> usingMail = ClientSwitchingSource::usingMail();
    TrackerFiler::Settings settings{
        [preferences] { return preferences ? preferences->readingConsent() : ReadingConsent::unasked; },
        [preferences](ReadingConsent consent) {
            if (preferences) preferences->setReadingConsent(consent);
        },
        [preferences] { return preferences && preferences->rememberOpenedEmails(); },
        [usingMail] { return usingMail->load(); },
    };
    return std::make_unique<TrackerFiler>(std::move(calls), std::move(read), MessageDetailsReader::system(),
                                          std::move(settings));
}

void AppEnvironment::connectFiler() {
    TrackerFiler* filer = trackerFiler();
    if (!filer) return;
    // Home reloads here too once it exists.
    QPointer<InternshipsModel> internships = internships_.get();
    filer->setOnFiled([internships] {
        if (internships) internships->refreshSoon();
    });
}

void AppEnvironment::startGmailFiler() {
    TrackerFiler* filer = trackerFiler();
    if (!filer) return;
    // The environment outlives the box's use of the filer: the destructor empties the box first.
    std::shared_ptr<TrackerFiling> filing(std::shared_ptr<TrackerFiling>(), filer);
    mail_.gmailFilers->filer =
        GmailFiler::make(std::move(filing), GmailFiler::standardKey(defaults_),
                         [](const std::optional<QString>& subject, const std::optional<QString>& senderLine) {
                             return InternshipRules::mightBeApplication(
                                 EmailText{subject, senderLine, std::nullopt, std::nullopt});
                         });
}

void AppEnvironment::buildScanner() {
    TrackerFiler* filer = trackerFiler();
    if (!filer) return;
    std::shared_ptr<MailScanning> source = extensions_.scanSource
                                               ? extensions_.scanSource()
                                               : std::shared_ptr<MailScanning>(MailScanSource::system());
    InboxScanner::Sleep sleep =
        extensions_.scanSleep ? extensions_.scanSleep : InboxScanner::sleepOn(Timers::system());
    // Reply watching answers from the store's own thread; the scanner awaits each call.
    scanner_ =
        std::make_unique<InboxScanner>(std::move(source), *filer, *preferences_, Clock::system(),
                                       QTimeZone::systemTimeZone(), std::move(sleep), replyWatchCalls());
}

}  // namespace vantel
