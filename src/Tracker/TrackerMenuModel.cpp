/*
 * Loads, for one email, the trackers it can go to and the item that holds it, and files it by
 * running steps on the store's thread. show() copies what it needs, awaits the store several times
 * and publishes at the end, if it is still the newest load. Both filing methods go through act(),
 * which makes the email's reference, runs one step on it, reloads through show() and then calls
 * didChange. Loads and actions can outlive the model, so they read the shared alive_ flag after an
 * await, before touching members.
 */
#include "Tracker/TrackerMenuModel.h"

#include "Notes/Organizer/OrganizerNaming.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Support/Text.h"

#include <QSet>

namespace vantel {

TrackerMenuModel::TrackerMenuModel(std::unique_ptr<StoreCaller> store, const Clock& clock, QObject* parent)
    : QObject(parent), store_(std::move(store)), clock_(&clock) {}

// A load or action waiting on the store holds its own copy of this pointer; the false it finds on
// waking keeps it off the destroyed members.
TrackerMenuModel::~TrackerMenuModel() {
    *alive_ = false;
}

bool TrackerMenuModel::canFile(const Email& email) const {
    return store_ && email.identity && email.identity->primary.which() != MessageIdentity::Case::fingerprint;
}

QString TrackerMenuModel::menuTitle() const {
    return currentItem_ ? QStringLiteral("Move to Tracker") : QStringLiteral("Add to Tracker");
}

void TrackerMenuModel::setTargets(std::vector<Target> value) {
    // Equality covers the items inside the targets too, so a reload that finds nothing new sends
    // no signal.
    if (targets_ == value) return;
    targets_ = std::move(value);
    Q_EMIT targetsChanged();
}

void TrackerMenuModel::setCurrentItem(std::optional<ApplicationSummary> value) {
    if (currentItem_ == value) return;
    currentItem_ = std::move(value);
    Q_EMIT currentItemChanged();
}

void TrackerMenuModel::setCompany(std::optional<CompanyIdentity> value) {
    if (email_.company == value) return;
    email_.company = std::move(value);
    Q_EMIT companyChanged();
}

QString TrackerMenuModel::companyKey(const QString& cleanedName,
                                     const std::optional<CompanyIdentity>& detected) {
    // The match is exact: with a detected name "Acme", typing "Acme" gives the detected key, while
    // "ACME" gives "name:acme". NFC comes after folding, because folding can leave text that is no
    // longer normalised.
    if (detected && detected->name == cleanedName) return detected->key;
    return QStringLiteral("name:") + Text::nfc(Text::foldCase(cleanedName));
}

QCoro::Task<void> TrackerMenuModel::show(std::optional<ResolvedIdentity> identity, MessageLabel label,
                                         std::optional<CompanyIdentity> company) {
    // Taken before any await, so an older load still waiting is outdated from here on, even when
    // this call stops at canFile().
    const qint64 token = ++generation_;
    email_.identity = std::move(identity);
    email_.label = std::move(label);
    setCompany(std::move(company));
    if (!canFile()) {
        setTargets({});
        setCurrentItem(std::nullopt);
        co_return;
    }
    const Alive alive = alive_;
    // These are copies because another show() may replace email_ during the awaits below.
    const MessageIdentity primary = email_.identity->primary;
    const std::optional<CompanyIdentity> loadCompany = email_.company;
    // Read once, so the items of all trackers are judged open or done at the same moment.
    const Clock::WallTime now = clock_->now();
    std::optional<ApplicationSummary> current;
    std::vector<Target> built;
    bool failed = false;
    try {
        auto holding =
            store_->call([primary](TrackerServices s) { return s.applications.application(primary); });
        current = co_await holding;
        if (!*alive) co_return;
        auto listing = store_->call([](TrackerServices s) { return s.applications.trackers(); });
        const std::vector<TrackerInfo> trackers = co_await listing;
        if (!*alive) co_return;
        for (const TrackerInfo& tracker : trackers) {
            const QUuid id = tracker.id;
            auto staging = store_->call([id](TrackerServices s) { return s.applications.stages(id); });
            const std::vector<StageInfo> stages = co_await staging;
            if (!*alive) co_return;
            QSet<StageRef> ends;
            for (const StageInfo& stage : stages)
                if (stage.ends) ends.insert(stage.ref);
            // A tracker without stages is still listed, but addNew() refuses it.
            Target target{tracker, {}, !stages.empty()};
            if (loadCompany) {
                auto items =
                    store_->call([id](TrackerServices s) { return s.applications.applications(id, false); });
                const std::vector<ApplicationSummary> all = co_await items;
                if (!*alive) co_return;
                for (const ApplicationSummary& item : all)
                    if (item.companyKey == loadCompany->key && !item.isDone(now, ends))
                        target.items.push_back(item);
            }
            built.push_back(std::move(target));
        }
    } catch (...) {
        failed = true;
    }
    // If two loads hold tokens 1 and 2, the first finds generation_ at 2 when it wakes and leaves
    // without writing, however late it finishes.
    if (!*alive || generation_ != token) co_return;
    // An error halfway leaves some trackers in built; dropping them makes a failed load empty
    // rather than partly filled.
    if (failed) {
        built.clear();
        current.reset();
    }
    setTargets(std::move(built));
    setCurrentItem(std::move(current));
}

QCoro::Task<bool> TrackerMenuModel::act(Email email, Step step) {
    if (!canFile(email)) co_return false;
    const Alive alive = alive_;
    bool succeeded = true;
    try {
        // One store call makes the reference and runs the step on it; a throw from either turns
        // the result into false.
        auto recording = store_->call([email, step = std::move(step)](TrackerServices s) {
            const QUuid reference =
                s.applications.trackerReference(*email.identity, email.label, email.company);
            step(s.applications, reference);
        });
        co_await recording;
    } catch (...) {
        succeeded = false;
    }
    // The store has already answered, so the caller still gets the result although the model is
    // gone.
    if (!*alive) co_return succeeded;
    // The email on screen now, which may not be the one just filed.
    Email shown = email_;
    auto reloading = show(std::move(shown.identity), std::move(shown.label), std::move(shown.company));
    co_await reloading;
    if (!*alive) co_return succeeded;
    // The reload above also runs after a failure, but this hook does not.
    if (succeeded && didChange) didChange();
    co_return succeeded;
}

QCoro::Task<bool> TrackerMenuModel::add(QUuid item, std::optional<Email> email) {
    auto acting = act(email.value_or(email_), [item](ApplicationServing& store, const QUuid& reference) {
        store.moveEmail(reference, item);
    });
    co_return co_await acting;
}

QCoro::Task<bool> TrackerMenuModel::addNew(QUuid tracker, QString name, QString companyName,
                                           std::optional<Email> email) {
    const Email filed = email.value_or(email_);
    const Target* target = nullptr;
    for (const Target& candidate : targets_)
        if (candidate.tracker.id == tracker) {
            target = &candidate;
            break;
        }
    // target points into targets_, which a load may replace, so it must not be used after an
    // await.
    if (!target || !target->hasStages) co_return false;
    const std::optional<QString> company = OrganizerNaming::cleanName(companyName);
    if (!company) co_return false;
    const QString key = companyKey(*company, filed.company);
    auto acting = act(
        filed, [tracker, key, company = *company, name](ApplicationServing& store, const QUuid& reference) {
            store.newApplication(tracker, key, company, name, {reference});
        });
    co_return co_await acting;
}

QCoro::Task<std::optional<ApplicationSummary>> TrackerMenuModel::duplicate(QUuid tracker, QString name,
                                                                           QString companyName,
                                                                           std::optional<Email> email) {
    if (!store_) co_return std::nullopt;
    const std::optional<QString> role = OrganizerStore::cleanRole(name);
    const std::optional<QString> company = OrganizerNaming::cleanName(companyName);
    if (!role || !company) co_return std::nullopt;
    const QString key = companyKey(*company, email ? email->company : email_.company);
    const QString roleKey = OrganizerStore::roleKey(*role);
    auto listing =
        store_->call([tracker](TrackerServices s) { return s.applications.applications(tracker, false); });
    // What follows uses locals alone, so no alive_ check is needed here. A store error passes
    // through to the caller.
    const std::vector<ApplicationSummary> items = co_await listing;
    for (const ApplicationSummary& item : items)
        if (item.companyKey == key && OrganizerStore::roleKey(item.role) == roleKey) co_return item;
    co_return std::nullopt;
}

}  // namespace vantel
