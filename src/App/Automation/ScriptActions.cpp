/*
 * Carries out automation requests against the note editor and the organizer store, and turns each
 * outcome into a sentence. The operations on the selected email that use the store take the target
 * first, answer with its own text when it is unavailable, then need an organizer, and only then
 * pass a lambda to its call method. Those lambdas run on the store's thread, so they capture
 * copies, and they turn every exception into an ordinary answer. Callbacks such as didChange run
 * after the co_await, once the write has succeeded.
 */
#include "App/Automation/ScriptActions.h"

#include "App/Environment/AppEnvironment.h"
#include "Home/Lists/TodaySummary.h"
#include "Notes/Organizer/OrganizerNaming.h"

#include <QCoroFuture>
#include <QRegularExpression>

namespace vantel {

namespace {

const QString noDatabase = QStringLiteral("Vantel's notes database isn't open.");

// Told apart from other store errors because the user can be given the reason: the email itself
// lacks the header, so trying again would not help.
bool requiresMessageID(const OrganizerError& error) {
    return error.which() == OrganizerError::Case::requiresMessageID;
}

}  // namespace

ScriptActions::ScriptActions(std::function<Target()> target, std::unique_ptr<QuickCaptureModel> capture,
                             Organizer* organizer)
    : target_(std::move(target)), capture_(std::move(capture)), organizer_(organizer) {}

std::shared_ptr<ScriptActions> ScriptActions::live(AppEnvironment& environment) {
    // A guarded pointer, since the lambda below may be called after the monitor is gone; the
    // target is then worked out from no reading at all.
    QPointer<SelectionMonitor> monitor = &environment.monitor();
    auto target = [monitor] {
        return QuickCaptureModel::targetOf(monitor ? monitor->current() : std::nullopt);
    };
    // The capture model gets the same target function as the other operations, so a note and a
    // reminder resolve the selected email in the same way.
    auto capture =
        std::make_unique<QuickCaptureModel>(target, environment.noteStore(), &environment.editor());
    return std::make_shared<ScriptActions>(target, std::move(capture), environment.threads());
}

QString ScriptActions::itemKey(const QString& role) {
    // Skipping empty parts also drops white space at both ends: "  Senior \t Engineer " becomes
    // "senior engineer".
    return role.toLower().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).join(u' ');
}

QString ScriptActions::deadlineLine(const ApplicationSummary& item, const std::vector<TrackerInfo>& trackers,
                                    const QTimeZone& zone) {
    // An item without a deadline is given the current time, so the line always has a date to
    // print.
    const Clock::WallTime when = item.deadline.value_or(Clock::system().now());
    // The zone decides the calendar day: 23:30 UTC on 1 March is already 2 March in a zone one
    // hour ahead.
    const QDate day =
        QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count(), zone)
            .date();
    // Zero padding keeps the width fixed, so 7 March 2025 ends the line with ", due 2025-03-07".
    return TodaySummary::deadlineTitle(item, trackers) +
           QString::asprintf(", due %04d-%02d-%02d", day.year(), day.month(), day.day());
}

QCoro::Task<ScriptActions::Sentence> ScriptActions::addNote(std::optional<QString> text) {
    // Absent text goes on as an empty string, and the model's outcome alone decides the sentence.
    auto adding = capture_->add(text.value_or(QString()));
    const QuickCaptureModel::Result result = co_await adding;
    switch (result.outcome) {
        case QuickCaptureModel::Outcome::added:
            co_return std::nullopt;
        case QuickCaptureModel::Outcome::nothingToAdd:
            co_return QStringLiteral("There's nothing to add.");
        case QuickCaptureModel::Outcome::failed:
            co_return QStringLiteral("Vantel couldn't save the note.");
        case QuickCaptureModel::Outcome::unavailable:
            co_return result.text;
    }
    // The four cases above all return, so only a value outside them gets here, and it counts as
    // success.
    co_return std::nullopt;
}

QCoro::Task<ScriptActions::Sentence> ScriptActions::addReminder(FollowUpQuickChoice choice,
                                                                Clock::WallTime now, QTimeZone zone,
                                                                std::function<void()> didChange) {
    // Read once, before anything is awaited: if the user selects another email while the store is
    // working, the reminder still goes to this one.
    const Target target = target_();
    if (const auto* unavailable = std::get_if<QuickCaptureModel::Unavailable>(&target))
        co_return unavailable->text;
    const auto ready = std::get<QuickCaptureModel::Ready>(target);
    if (!organizer_) co_return noDatabase;
    // Worked out before the store is called, so a choice that gives no valid time writes nothing.
    const std::optional<FollowUpTiming> timing = FollowUpTiming::make(choice, followUpTime(now), zone);
    if (!timing) co_return QStringLiteral("Vantel couldn't work out that day.");
    auto writing = organizer_->call([ready, at = timing->remindAt](OrganizerStore& store) -> Sentence {
        try {
            // Comes before ensureEmail, so that an email refused here does not get a record in the
            // store first.
            OrganizerStore::requireThreadable(ready.identity);
            const QUuid email =
                store.ensureEmail(ready.identity, ready.subject, ready.mailDate, ready.sender);
            store.setEmailReminder(at, email);
            return std::nullopt;
        } catch (const OrganizerError& error) {
            if (requiresMessageID(error))
                return QStringLiteral("This email has no Message-ID, so Vantel can't remind you about it.");
        } catch (...) {
        }
        // Both handlers fall through to here: a store error other than the missing Message-ID, and
        // any other exception.
        return QStringLiteral("Vantel couldn't set the reminder.");
    });
    const Sentence sentence = co_await writing;
    if (sentence) co_return sentence;
    // Reached only after a successful write; the callback is optional.
    if (didChange) didChange();
    co_return std::nullopt;
}

QCoro::Task<ScriptActions::Sentence> ScriptActions::addSelectedEmail(std::optional<QString> tracker,
                                                                     std::optional<QString> item,
                                                                     std::optional<QString> company) {
    const Target target = target_();
    if (const auto* unavailable = std::get_if<QuickCaptureModel::Unavailable>(&target))
        co_return unavailable->text;
    const auto ready = std::get<QuickCaptureModel::Ready>(target);
    if (!organizer_) co_return noDatabase;
    const QString trackerName = tracker.value_or(QString());
    auto filing = organizer_->call([ready, trackerName, item, company](OrganizerStore& store) -> Sentence {
        try {
            // A name the name rule refuses has no key and matches nothing.
            const std::optional<QString> cleanedTracker = OrganizerNaming::cleanName(trackerName);
            // Names are compared by key rather than by spelling. A refused name leaves this empty,
            // which the loop tests before comparing, so the answer becomes "There's no tracker
            // named".
            const std::optional<QString> wanted =
                cleanedTracker ? std::optional(OrganizerNaming::nameKey(*cleanedTracker)) : std::nullopt;
            std::optional<TrackerInfo> found;
            for (const TrackerInfo& candidate : store.trackers())
                if (wanted && OrganizerNaming::nameKey(candidate.name) == *wanted) {
                    // The first tracker with the key wins. It is copied because it is needed after
                    // the loop has ended.
                    found = candidate;
                    break;
                }
            if (!found)
                return QStringLiteral("There's no tracker named ") + trackerName + QStringLiteral(".");
            // Checked before the item's name, so a tracker without stages is reported even when
            // the name is missing too.
            if (store.stages(found->id).empty())
                return QStringLiteral("Add a stage to ") + found->name + QStringLiteral(" first.");
            const std::optional<QString> role = OrganizerStore::cleanRole(item.value_or(QString()));
            if (!role) return QStringLiteral("Give the item a name.");
            const QString key = itemKey(*role);
            std::optional<QUuid> matched;
            // Looks only among the items of the tracker just found, so an item with the same role
            // in another tracker does not match. The first match wins.
            for (const ApplicationSummary& candidate : store.applications(found->id, false))
                if (itemKey(candidate.role) == key) {
                    matched = candidate.id;
                    break;
                }
            std::optional<QString> cleanedCompany;
            // The company is needed only to create an item. When the role matches an existing
            // item, that item keeps its own company and the argument is ignored.
            if (!matched) {
                cleanedCompany = OrganizerNaming::cleanName(company.value_or(QString()));
                if (!cleanedCompany) return QStringLiteral("Name the company too: company \"…\".");
            }
            OrganizerStore::requireThreadable(ready.identity);
            // An email belongs to one item, and an item left without emails is removed:
            // filing a filed email elsewhere would take away what the user built around it
            // (its stage, its deadline) without a word. It stays where it is.
            if (const std::optional<ApplicationSummary> holder = store.application(ready.identity.primary)) {
                if (matched && holder->id == *matched) return std::nullopt;  // already there
                // Stays empty if no tracker has the holder's id; the sentence is then built
                // without a tracker name.
                QString trackerOfHolder;
                for (const TrackerInfo& candidate : store.trackers())
                    if (candidate.id == holder->trackerID) trackerOfHolder = candidate.name;
                // The three values are filled in by a single call to arg, so a company name that
                // itself contains "%2" is not taken for a placeholder.
                return QStringLiteral(
                           "This email is already in \u201C%1 \u00B7 %2\u201D in %3. Nothing was "
                           "changed; to file it elsewhere, move it in the tracker.")
                    .arg(holder->companyName, holder->role, trackerOfHolder);
            }
            // Requested only after every refusal above, so a request that is turned down has not
            // asked the store for a reference.
            const QUuid reference = store.trackerReference(
                ready.identity, MessageLabel{ready.subject, ready.sender, ready.mailDate}, std::nullopt);
            // A matched item receives the email; otherwise a new item starts with this email as
            // its only one. cleanedCompany has a value in the second branch, because the check
            // above returned when it could not be set.
            if (matched)
                store.moveEmail(reference, *matched);
            else
                store.newApplication(found->id, OrganizerStore::nameCompanyKey(*cleanedCompany),
                                     *cleanedCompany, *role, {reference});
            return std::nullopt;
        } catch (const OrganizerError& error) {
            if (requiresMessageID(error))
                return QStringLiteral("This email has no Message-ID, so Vantel can't put it in a tracker.");
        } catch (...) {
        }
        return QStringLiteral("Vantel couldn't add the email to the tracker.");
    });
    co_return co_await filing;
}

QCoro::Task<ScriptActions::Sentence> ScriptActions::tagSelectedEmail(std::optional<QString> name) {
    const Target target = target_();
    if (const auto* unavailable = std::get_if<QuickCaptureModel::Unavailable>(&target))
        co_return unavailable->text;
    const auto ready = std::get<QuickCaptureModel::Ready>(target);
    if (!organizer_) co_return noDatabase;
    auto tagging =
        organizer_->call([ready, name = name.value_or(QString())](OrganizerStore& store) -> Sentence {
            try {
                store.tagEmail(ready.identity, ready.subject, name, ready.mailDate, ready.sender);
                return std::nullopt;
            } catch (const OrganizerError& error) {
                // The name rule allows at most 80 scalars, and the sentence says so.
                if (error.which() == OrganizerError::Case::invalidName)
                    return QStringLiteral("Give the tag a name of up to 80 characters.");
                if (requiresMessageID(error))
                    return QStringLiteral("This email has no Message-ID, so Vantel can't tag it.");
            } catch (...) {
            }
            return QStringLiteral("Vantel couldn't tag the email.");
        });
    co_return co_await tagging;
}

QCoro::Task<QStringList> ScriptActions::todaysDeadlines(Clock::WallTime now, QTimeZone zone) {
    if (!organizer_) co_return QStringList();
    auto reading = organizer_->call([now, zone](OrganizerStore& store) -> QStringList {
        try {
            // No tracker is given, in contrast to addSelectedEmail, which asks for the items of
            // one tracker. Items and trackers are read in the same call, because each line needs
            // both.
            const std::vector<ApplicationSummary> items = store.applications(std::nullopt, false);
            const std::vector<TrackerInfo> trackers = store.trackers();
            // Only the deadlines of the summary are used, so its other inputs are passed empty.
            const TodaySummary summary = TodaySummary::make({}, {}, items, {}, now, zone);
            QStringList lines;
            for (const ApplicationSummary& item : summary.deadlines)
                lines << deadlineLine(item, trackers, zone);
            return lines;
        } catch (...) {
            // A failure looks the same to the caller as a day without deadlines.
            return {};
        }
    });
    co_return co_await reading;
}

QCoro::Task<ScriptActions::Sentence> ScriptActions::saveJob(QString company, QString role,
                                                            std::optional<QString> link,
                                                            std::function<QCoro::Task<void>()> didChange) {
    if (!organizer_) co_return noDatabase;
    // The cleaned name serves the two checks that follow; the store receives the company as it was
    // given.
    const std::optional<QString> cleaned = OrganizerNaming::cleanName(company);
    if (!cleaned) co_return QStringLiteral("Give the company a name.");
    if (cleaned->contains(u'@')) co_return QStringLiteral("Give the company a name without @.");
    auto saving =
        organizer_->call([company, role, link](OrganizerStore& store) -> std::optional<SaveJobResult> {
            try {
                return store.saveJob(company, role, link);
            } catch (...) {
                // No result stands for a failure, which keeps it apart from the outcomes the store
                // reports itself.
                return std::nullopt;
            }
        });
    const std::optional<SaveJobResult> result = co_await saving;
    if (!result) co_return QStringLiteral("Vantel couldn't save the job.");
    // The first two outcomes changed nothing and return here, so didChange below runs only for a
    // stored job.
    switch (result->which) {
        case SaveJobResult::Case::alreadyTracked:
            co_return QStringLiteral("Applications already has this job, at ") + result->stage +
                QStringLiteral(". Nothing was changed.");
        case SaveJobResult::Case::unnamed:
            co_return QStringLiteral("Give the role a name of up to 80 characters.");
        case SaveJobResult::Case::saved:
            break;
    }
    if (didChange) co_await didChange();
    if (result->linkKept) co_return std::nullopt;
    // The job is stored at this point and didChange has already run, so this sentence is a notice
    // about the link, not a failure.
    co_return QStringLiteral("The job was saved, but its link was too long to keep.");
}

}  // namespace vantel
