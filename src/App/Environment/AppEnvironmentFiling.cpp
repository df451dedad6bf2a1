// The tracker filer of the environment (step 15) over the organizer store, the mail
// client's details reader and the preferences, the Gmail filer over it, and the inbox
// scanner that hands it the mailboxes' job emails.
#include "App/Environment/AppEnvironment.h"

#include "Mail/Bridge/ClientSwitchingSource.h"
#include "Mail/MailScanSource.h"
#include "Mail/MessageDetailsReader.h"
#include "Tracker/Recognition/InternshipReader.h"
#include "Tracker/Recognition/InternshipRules.h"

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

}  // namespace

std::unique_ptr<NoteHookAttaching> AppEnvironment::standardFiler(AppEnvironment& environment) {
    OrganizerActor* actor = environment.threads();
    if (!actor) return nullptr;
    FilingCalls calls = [actor](std::function<void(FilingStore&)> body) {
        return actor->call([body = std::move(body)](OrganizerStore& store) {
            OrganizerFiling filing(store);
            body(filing);
        });
    };
    // No on-device language model on this system: the rules alone read.
    auto reader = std::make_shared<const InternshipReader>(nullptr, [] { return false; });
    TrackerFiler::Reader read = [reader](EmailText text) { return reader->read(std::move(text)); };
    // The preferences are held weakly: once they are gone nothing is allowed or remembered.
    QPointer<PreferencesStore> preferences = &environment.preferences();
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
    std::shared_ptr<MailScanning> source =
        extensions_.scanSource ? extensions_.scanSource() : std::shared_ptr<MailScanning>(MailScanSource::system());
    InboxScanner::Sleep sleep = extensions_.scanSleep ? extensions_.scanSleep
                                                      : InboxScanner::sleepOn(Timers::system());
    // Reply watching answers from the store's own thread; the scanner awaits each call.
    scanner_ =
        std::make_unique<InboxScanner>(std::move(source), *filer, *preferences_, Clock::system(),
                                       QTimeZone::systemTimeZone(), std::move(sleep), replyWatchCalls());
}

}  // namespace vantel
