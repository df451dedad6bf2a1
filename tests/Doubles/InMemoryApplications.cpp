/*
 * Holds trackers, stages, items, emails and field values in maps and applies the organizer's rules
 * to them directly. Public operations pass through enter(), which counts the call and can throw
 * one planned failure; the helpers near the top do not count. Emails point at items by id, and
 * link(), refresh() and removeIfEmptied() keep an item's last mail date and its continued
 * existence in step with those pointers. Mail comes in through file(), manual work through
 * newApplication() and moveEmail(), and tables through importItems(); these avoid duplicates by
 * looking up tracker, company key and role key before inserting. Summaries are completed by
 * summaryOf() when read, so counts are not maintained on each edit.
 */
#include "Doubles/InMemoryApplications.h"

#include "Notes/Organizer/OrganizerFailure.h"
#include "Notes/Organizer/OrganizerNaming.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Support/Text.h"

#include <algorithm>

namespace vantel {

namespace {

// Turns a rejected name into an invalidName failure, so callers can use the result without
// checking an optional. Callers run it before touching any map, so a bad name changes nothing.
QString cleaned(const QString& name) {
    const auto result = OrganizerNaming::cleanName(name);
    if (!result) throw failure(OrganizerError::Case::invalidName);
    return *result;
}

// Exchanges two entries rather than shifting the ones between them: offset 2 from index 0 turns A,
// B, C into C, B, A. A target outside the list is ignored, so moving the first entry by -1 does
// nothing.
template <typename T>
void swapWithin(std::vector<T>& list, std::size_t at, int offset) {
    // Signed arithmetic is needed here: index 0 with offset -1 must give -1, which an unsigned
    // index could not represent.
    const qint64 to = qint64(at) + offset;
    if (to < 0 || to >= qint64(list.size())) return;
    std::swap(list[at], list[std::size_t(to)]);
}

// stages() indexes this array with int(stage), so the order and number of names must match the
// numeric values of ApplicationStage. A name set through renameStage() takes precedence.
const QString defaultNames[] = {"Saved", "Applied", "OA", "Interview", "Offer", "Rejected"};

}  // namespace

// Stores the address of the clock, so the clock must outlive this object. The built-in tracker is
// created here under a fixed id, which lets file() and newApplication() rely on it without
// creating it.
InMemoryApplications::InMemoryApplications(const Clock& clock) : clock_(&clock) {
    const QUuid id = TrackerInfo::internshipsID();
    trackers_[id] = Tracker{TrackerInfo{id, QStringLiteral("Applications"), true, std::nullopt}, {}, {}};
    trackerOrder_.push_back(id);
}

// The count goes up before the failure check, so a call that fails as planned is still counted.
// The failure is copied and cleared before the throw, which makes it hit exactly one call.
void InMemoryApplications::enter() {
    ++calls_;
    if (nextFailure_) {
        const OrganizerError error = *nextFailure_;
        nextFailure_.reset();
        throw error;
    }
}

// Use this for ids supplied by a caller, since it reports notFound as an OrganizerError. Elsewhere
// trackers_.at() is used with the tracker id of a stored item, which stays valid because
// deleteTracker() removes a tracker's items along with it.
InMemoryApplications::Tracker& InMemoryApplications::requireTracker(const QUuid& id) {
    const auto found = trackers_.find(id);
    if (found == trackers_.end()) throw failure(OrganizerError::Case::notFound);
    return found->second;
}

InMemoryApplications::Item& InMemoryApplications::requireItem(const QUuid& id) {
    const auto found = items_.find(id);
    if (found == items_.end()) throw failure(OrganizerError::Case::notFound);
    return found->second;
}

// Finds a custom stage by scanning the trackers' own lists. A built-in stage falls through to
// notFound, which is how deleteStage(), moveStage() and setStageEnds() refuse built-in stages. The
// pointer refers to the stored tracker, so edits through it persist; the index holds only until
// that list changes.
std::pair<InMemoryApplications::Tracker*, std::size_t> InMemoryApplications::ownStage(const StageRef& stage) {
    if (stage.customID())
        for (auto& [id, tracker] : trackers_)
            for (std::size_t i = 0; i < tracker.ownStages.size(); ++i)
                if (tracker.ownStages[i].ref == stage) return {&tracker, i};
    throw failure(OrganizerError::Case::notFound);
}

// Returns null for an unknown field and leaves the reaction to the caller: deleteField() treats it
// as already done, while renaming, moving and setting a value throw notFound.
InMemoryApplications::Tracker* InMemoryApplications::fieldTracker(const QUuid& field) {
    for (auto& [id, tracker] : trackers_)
        for (const TrackerField& candidate : tracker.fields)
            if (candidate.id == field) return &tracker;
    return nullptr;
}

// Names are compared by nameKey(), not by their exact text. When renaming, except carries the
// tracker's own id so that it does not clash with itself; with nullopt, every tracker is compared.
void InMemoryApplications::requireFreeName(const QString& name, const std::optional<QUuid>& except) {
    for (const auto& [id, tracker] : trackers_)
        if (id != except && OrganizerNaming::nameKey(tracker.info.name) == OrganizerNaming::nameKey(name))
            throw failure(OrganizerError::Case::nameTaken);
}

// The built-in tracker starts items at applied, other trackers at their first own stage. A tracker
// fresh from addTracker() has no stages, so newApplication() and importItems() throw notFound for
// it until addStage() has been called.
StageRef InMemoryApplications::startStage(const Tracker& tracker) {
    if (tracker.info.isInternships) return StageRef::builtin(ApplicationStage::applied);
    if (tracker.ownStages.empty()) throw failure(OrganizerError::Case::notFound);
    return tracker.ownStages.front().ref;
}

void InMemoryApplications::event(Item& item, ItemEvent::Kind kind, std::optional<QString> oldValue,
                                 std::optional<QString> newValue) {
    item.events.push_back(
        ItemEvent{QUuid::createUuid(), kind, std::move(oldValue), std::move(newValue), now()});
}

// Does no duplicate check, so callers must try findItem() first. The role key is derived from the
// role here, and renameRole() has to update both together or later lookups would miss the item.
QUuid InMemoryApplications::insertItem(const QUuid& tracker, const QString& companyKey,
                                       const QString& companyName, const QString& role, const StageRef& stage,
                                       bool manual, bool imported) {
    Item item;
    item.summary.id = QUuid::createUuid();
    item.summary.trackerID = tracker;
    item.summary.companyKey = companyKey;
    item.summary.companyName = companyName;
    item.summary.role = role;
    item.summary.stage = stage;
    item.summary.stageIsManual = manual;
    item.roleKey = OrganizerStore::roleKey(role);
    item.imported = imported;
    // For a created event the old value slot carries the origin, "import" or nothing, and the new
    // value carries the starting stage.
    event(item, ItemEvent::Kind::created,
          imported ? std::optional<QString>(QStringLiteral("import")) : std::nullopt, stage.raw());
    // The id is copied out first because the item is moved into the map on the next line.
    const QUuid id = item.summary.id;
    items_[id] = std::move(item);
    return id;
}

// These three values together identify an application. Archived items match as well, so new mail
// finds an archived application instead of creating a second one.
std::optional<QUuid> InMemoryApplications::findItem(const QUuid& tracker, const QString& companyKey,
                                                    const QString& roleKey) {
    for (const auto& [id, item] : items_)
        if (item.summary.trackerID == tracker && item.summary.companyKey == companyKey &&
            item.roleKey == roleKey)
            return id;
    return std::nullopt;
}

// An unknown email is ignored, but the item must exist because it is fetched with at(). Both the
// new and the previous item need their last mail date recomputed, and the previous one may vanish
// if this was its last email.
void InMemoryApplications::link(const QUuid& email, const QUuid& item, ThreadItemSource source) {
    const auto found = emails_.find(email);
    if (found == emails_.end()) return;
    const std::optional<QUuid> previous = found->second.item;
    found->second.item = item;
    found->second.email.source = source;
    refresh(items_.at(item));
    // Linking an email again to the item it already has only updates the source; without this
    // check the item would be refreshed twice and tested for removal needlessly.
    if (previous && *previous != item) {
        refresh(items_.at(*previous));
        removeIfEmptied(*previous);
    }
}

// Recomputes from scratch rather than comparing with the old value, because an email that moved
// away may have been the latest one. Emails without a date are skipped, so an item with none dated
// ends up with no last mail date.
void InMemoryApplications::refresh(Item& item) {
    item.summary.lastEmailAt.reset();
    for (const auto& [id, email] : emails_)
        if (email.item == item.summary.id && email.email.mailDate &&
            (!item.summary.lastEmailAt || *email.email.mailDate > *item.summary.lastEmailAt))
            item.summary.lastEmailAt = email.email.mailDate;
}

// Drops an item that existed only because of its emails. Callers must detach the email first, and
// must not use references to the item afterwards.
void InMemoryApplications::removeIfEmptied(const QUuid& id) {
    const Item& item = items_.at(id);
    const bool shared = trackers_.at(item.summary.trackerID).info.teamID.has_value();
    // Each of these marks an item worth keeping without mail: archived, in a tracker with a team
    // id, imported, or holding checklist entries or field values.
    if (item.summary.archivedAt || shared || item.imported || !item.checklist.empty() ||
        !item.values.isEmpty())
        return;
    for (const auto& [key, email] : emails_)
        if (email.item == id) return;
    items_.erase(id);
}

// Works on a copy and fills in the derived counts there, so the stored summary's counts are not to
// be relied on. With three entries of which two are ticked, the total is 3 and done is 2.
ApplicationSummary InMemoryApplications::summaryOf(const Item& item) const {
    ApplicationSummary summary = item.summary;
    summary.emailCount = 0;
    for (const auto& [id, email] : emails_)
        if (email.item == item.summary.id) ++summary.emailCount;
    summary.checklistTotal = int(item.checklist.size());
    summary.checklistDone = int(std::count_if(item.checklist.begin(), item.checklist.end(),
                                              [](const ChecklistEntry& entry) { return entry.done; }));
    // Only the tracker's own stages are searched, so an item at a built-in stage reports false.
    summary.atDoneStage = false;
    for (const StageInfo& stage : trackers_.at(item.summary.trackerID).ownStages)
        if (stage.ref == item.summary.stage) summary.atDoneStage = stage.ends;
    return summary;
}

// MARK: Trackers and stages

std::vector<TrackerInfo> InMemoryApplications::trackers() {
    enter();
    std::vector<TrackerInfo> result;
    for (const QUuid& id : trackerOrder_) result.push_back(trackers_.at(id).info);
    return result;
}

QUuid InMemoryApplications::addTracker(const QString& name) {
    enter();
    const QString clean = cleaned(name);
    requireFreeName(clean, std::nullopt);
    const QUuid id = QUuid::createUuid();
    trackers_[id] = Tracker{TrackerInfo{id, clean, false, std::nullopt}, {}, {}};
    trackerOrder_.push_back(id);
    return id;
}

void InMemoryApplications::renameTracker(const QUuid& tracker, const QString& name) {
    enter();
    const QString clean = cleaned(name);
    requireFreeName(clean, tracker);
    requireTracker(tracker).info.name = clean;
}

// The built-in tracker cannot be deleted and answers notFound, as an unknown id does.
void InMemoryApplications::deleteTracker(const QUuid& tracker) {
    enter();
    if (requireTracker(tracker).info.isInternships) throw failure(OrganizerError::Case::notFound);
    for (auto it = items_.begin(); it != items_.end();) {
        if (it->second.summary.trackerID != tracker) {
            ++it;
            continue;
        }
        // Emails outlive the tracker and merely lose their item. Clearing the pointer matters
        // because other methods fetch a linked item with at(), which would throw on an erased id.
        for (auto& [id, email] : emails_)
            if (email.item == it->first) email.item.reset();
        it = items_.erase(it);
    }
    trackers_.erase(tracker);
    trackerOrder_.erase(std::find(trackerOrder_.begin(), trackerOrder_.end(), tracker));
}

// An unknown tracker gives an empty list instead of a failure. Built-in stages come first,
// followed by the tracker's own in their stored order, which moveStage() changes.
std::vector<StageInfo> InMemoryApplications::stages(const QUuid& tracker) {
    enter();
    const auto found = trackers_.find(tracker);
    if (found == trackers_.end()) return {};
    std::vector<StageInfo> result;
    if (found->second.info.isInternships)
        for (ApplicationStage stage : allApplicationStages) {
            const auto name = builtinNames_.find(stage);
            result.push_back(StageInfo{StageRef::builtin(stage),
                                       name == builtinNames_.end() ? defaultNames[int(stage)] : name->second,
                                       true, false});
        }
    result.insert(result.end(), found->second.ownStages.begin(), found->second.ownStages.end());
    return result;
}

StageRef InMemoryApplications::addStage(const QString& name, const QUuid& tracker) {
    enter();
    const QString clean = cleaned(name);
    const StageRef ref = StageRef::custom(QUuid::createUuid());
    requireTracker(tracker).ownStages.push_back(StageInfo{ref, clean, false, false});
    return ref;
}

void InMemoryApplications::renameStage(const StageRef& stage, const QString& name) {
    enter();
    const QString clean = cleaned(name);
    if (const ApplicationStage* builtin = stage.builtinStage()) {
        builtinNames_[*builtin] = clean;
        return;
    }
    auto [tracker, index] = ownStage(stage);
    tracker->ownStages[index].name = clean;
}

// Moves the stage's items, archived ones included, to a receiving stage and returns how many
// moved. The check for a receiving stage comes before any change, so a refusal leaves everything
// as it was.
int InMemoryApplications::deleteStage(const StageRef& stage) {
    enter();
    auto [tracker, index] = ownStage(stage);
    std::vector<StageInfo> remaining = stages(tracker->info.id);
    // stages() went through enter() as well, so its count is taken back and the whole deletion
    // counts as one call. A planned failure cannot strike there, since the first enter() has
    // already used it up.
    --calls_;
    const auto receiving = fallback(remaining, stage);
    std::vector<Item*> moved;
    for (auto& [id, item] : items_)
        if (item.summary.trackerID == tracker->info.id && item.summary.stage == stage) moved.push_back(&item);
    // A missing receiving stage matters only if items have to move; an unused stage can be deleted
    // without one.
    if (!moved.empty() && !receiving) throw failure(OrganizerError::Case::notFound);
    for (Item* item : moved) {
        item->summary.stage = receiving->ref;
        item->summary.stageIsManual = true;
        event(*item, ItemEvent::Kind::stage, stage.raw(), receiving->ref.raw());
    }
    // Approvals waiting for the deleted stage would otherwise point at nothing. An approval that
    // already has a decision keeps it and loses just the pending request; one without a decision
    // is dropped entirely.
    for (auto& [id, item] : items_)
        if (item.summary.approval && item.summary.approval->pendingStage == stage) {
            item.summary.approval->pendingStage.reset();
            item.summary.approval->requestedBy.reset();
            if (!item.summary.approval->decision) item.summary.approval.reset();
        }
    tracker->ownStages.erase(tracker->ownStages.begin() + qsizetype(index));
    return int(moved.size());
}

void InMemoryApplications::moveStage(const StageRef& stage, int offset) {
    enter();
    auto [tracker, index] = ownStage(stage);
    swapWithin(tracker->ownStages, index, offset);
}

void InMemoryApplications::setStageEnds(const StageRef& stage, bool ends) {
    enter();
    auto [tracker, index] = ownStage(stage);
    tracker->ownStages[index].ends = ends;
}

// MARK: Items

std::vector<ApplicationSummary> InMemoryApplications::applications(const std::optional<QUuid>& tracker,
                                                                   bool includeArchived) {
    enter();
    std::vector<ApplicationSummary> result;
    for (const auto& [id, item] : items_)
        if ((!tracker || item.summary.trackerID == *tracker) && (includeArchived || !item.summary.archivedAt))
            result.push_back(summaryOf(item));
    // Latest mail comes first, then company name, then role. Items without mail are given a
    // default time for the comparison, and full ties keep the order in which the map was walked.
    std::stable_sort(result.begin(), result.end(),
                     [](const ApplicationSummary& a, const ApplicationSummary& b) {
                         const auto activity = [](const ApplicationSummary& s) {
                             return s.lastEmailAt.value_or(Clock::WallTime());
                         };
                         if (activity(a) != activity(b)) return activity(a) > activity(b);
                         if (a.companyName != b.companyName) return a.companyName < b.companyName;
                         return a.role < b.role;
                     });
    return result;
}

std::vector<ApplicationSummary> InMemoryApplications::applications() {
    return applications(TrackerInfo::internshipsID(), false);
}

std::optional<ApplicationSummary> InMemoryApplications::application(const MessageIdentity& identity) {
    enter();
    for (const auto& [id, email] : emails_)
        if (email.email.identity == identity && email.item) return summaryOf(items_.at(*email.item));
    return std::nullopt;
}

std::vector<ApplicationEmail> InMemoryApplications::emails(const QUuid& item) {
    enter();
    std::vector<ApplicationEmail> result;
    for (const auto& [id, email] : emails_)
        if (email.item == item) result.push_back(email.email);
    std::stable_sort(result.begin(), result.end(), [](const ApplicationEmail& a, const ApplicationEmail& b) {
        return a.mailDate.value_or(Clock::WallTime()) < b.mailDate.value_or(Clock::WallTime());
    });
    return result;
}

// The qualified name is required because this member hides the free function. The work goes
// through applications() and emails(), so the call count rises for the list and again for each
// emails lookup.
std::vector<FlowPath> InMemoryApplications::flowPaths(Clock::WallTime now,
                                                      const std::optional<JobKind>& kind) {
    return vantel::flowPaths(applications(), [&](const QUuid& item) { return emails(item); }, now, kind);
}

// Returns the existing item when company and role already match, leaving its stage and names
// alone, and still links the given emails to it. A company key that is empty or contains @ is
// refused as invalidName.
QUuid InMemoryApplications::newApplication(const std::optional<QUuid>& tracker, const QString& companyKey,
                                           const QString& companyName, const QString& role,
                                           const std::vector<QUuid>& emails) {
    enter();
    const auto cleanRole = OrganizerStore::cleanRole(role);
    const auto cleanCompany = OrganizerNaming::cleanName(companyName);
    if (!cleanRole || !cleanCompany || companyKey.isEmpty() || companyKey.contains(u'@'))
        throw failure(OrganizerError::Case::invalidName);
    const QUuid trackerID = tracker.value_or(TrackerInfo::internshipsID());
    const StageRef start = startStage(requireTracker(trackerID));
    // A null id stands for "not found" here, which lets the next line decide whether to insert.
    QUuid id = findItem(trackerID, companyKey, OrganizerStore::roleKey(*cleanRole)).value_or(QUuid());
    if (id.isNull()) id = insertItem(trackerID, companyKey, *cleanCompany, *cleanRole, start, false, false);
    for (const QUuid& email : emails) link(email, id, ThreadItemSource::manual);
    return id;
}

// Files one email automatically and returns its item, or nothing if the email is ignored or no
// company was read. Every path past the threadable check reaches enter() once, either directly or
// through trackerReference(), so adding another call to it would distort the count.
std::optional<QUuid> InMemoryApplications::file(const ResolvedIdentity& identity,
                                                const InternshipReading& reading, const MessageLabel& label,
                                                const QStringList&) {
    OrganizerStore::requireThreadable(identity);
    // An email that was already decided on is left alone: filing it again returns its present
    // item, and one marked by markNotInternship() stays out.
    for (const auto& [id, email] : emails_)
        if (email.email.identity == identity.primary && (email.ignored || email.item)) {
            enter();
            if (email.ignored) return std::nullopt;
            return email.item;
        }
    if (!reading.company) {
        enter();
        return std::nullopt;
    }
    const QUuid email = trackerReference(identity, label, reading.company);
    const QString role = OrganizerStore::cleanRole(reading.role).value_or(QStringLiteral("Application"));
    const QUuid tracker = TrackerInfo::internshipsID();
    const ApplicationStage read = reading.stage.value_or(ApplicationStage::applied);
    auto id = findItem(tracker, reading.company->key, OrganizerStore::roleKey(role));
    if (!id)
        id = insertItem(tracker, reading.company->key, reading.company->name, role, StageRef::builtin(read),
                        false, false);
    Item& item = items_.at(*id);
    // New mail brings an archived application back, and this is recorded in its history.
    if (item.summary.archivedAt) {
        item.summary.archivedAt.reset();
        event(item, ItemEvent::Kind::unarchived, std::nullopt, std::nullopt);
    }
    // Must be read before link(), which refreshes the date to include this very email; afterwards
    // the age check below could not tell older mail from newer.
    const auto previousLast = item.summary.lastEmailAt;
    emails_.at(email).email.stage = reading.stage;
    link(email, *id, ThreadItemSource::automatic);
    const Clock::WallTime mailDate = label.mailDate.value_or(now());
    // Older mail is linked but does not alter stage, deadline or asks. If the last mail came on
    // Tuesday and Monday's is filed now, the item keeps what Tuesday's said. Mail of equal date
    // carries on.
    if (previousLast && mailDate < *previousLast) return id;
    StageRef target = item.summary.stage;
    // moves() is given the manual flag as well as both stages, so a stage set by hand can be
    // weighed differently from one that was read from mail.
    if (reading.stage && OrganizerStore::moves(target, item.summary.stageIsManual, *reading.stage))
        target = StageRef::builtin(*reading.stage);
    // An item with mail does not stay at saved: if saved is still the outcome, it becomes applied,
    // even when the email itself gave no stage.
    if (target == StageRef::builtin(ApplicationStage::saved))
        target = StageRef::builtin(ApplicationStage::applied);
    if (target != item.summary.stage) {
        event(item, ItemEvent::Kind::stage, item.summary.stage.raw(), target.raw());
        item.summary.stage = target;
        item.summary.stageIsManual = false;
    }
    // Values that were not read leave the earlier ones in place, so a later email without a
    // deadline does not erase a known one.
    if (reading.deadline) item.summary.deadline = reading.deadline;
    if (!reading.asks.isEmpty()) item.summary.asks = reading.asks;
    return id;
}

// Gives one record per message identity: a repeated call returns the first id and keeps the title
// and date stored then. A new record has no item until link() is called.
QUuid InMemoryApplications::trackerReference(const ResolvedIdentity& identity, const MessageLabel& label,
                                             const std::optional<CompanyIdentity>&) {
    enter();
    OrganizerStore::requireThreadable(identity);
    for (const auto& [id, email] : emails_)
        if (email.email.identity == identity.primary) return id;
    Email email;
    email.email.id = QUuid::createUuid();
    email.email.identity = identity.primary;
    email.email.title = OrganizerNaming::cleanTitle(label.title);
    email.email.mailDate = label.mailDate.value_or(now());
    const QUuid id = email.email.id;
    emails_[id] = std::move(email);
    return id;
}

void InMemoryApplications::moveEmail(const QUuid& email, const QUuid& item) {
    enter();
    // Checked here so that an unknown item gives notFound, and does so before link() changes the
    // email.
    requireItem(item);
    link(email, item, ThreadItemSource::manual);
}

// Detaches the email and sets a lasting mark that file() respects. The former item is noted before
// the pointer is cleared, since its date must be recomputed and it may now be empty.
void InMemoryApplications::markNotInternship(const QUuid& email) {
    enter();
    const auto found = emails_.find(email);
    if (found == emails_.end()) throw failure(OrganizerError::Case::notFound);
    const std::optional<QUuid> previous = found->second.item;
    found->second.item.reset();
    found->second.ignored = true;
    if (previous) {
        refresh(items_.at(*previous));
        removeIfEmptied(*previous);
    }
}

// Folds source into target and erases source, so the target's id survives. Both ids must exist and
// differ. Where both sides hold a value the target's wins, and source only fills gaps; checklists
// and events are appended.
void InMemoryApplications::merge(const QUuid& source, const QUuid& target) {
    Item from = items_.at(source);
    Item& into = items_.at(target);
    // Only a built-in source stage can replace the target's, and only if moves() agrees. The
    // manual flag travels with the stage.
    if (const ApplicationStage* stage = from.summary.stage.builtinStage();
        stage && OrganizerStore::moves(into.summary.stage, into.summary.stageIsManual, *stage)) {
        event(into, ItemEvent::Kind::stage, into.summary.stage.raw(), from.summary.stage.raw());
        into.summary.stage = from.summary.stage;
        into.summary.stageIsManual = from.summary.stageIsManual;
    }
    if (!into.summary.deadline) into.summary.deadline = from.summary.deadline;
    if (into.summary.asks.isEmpty()) into.summary.asks = from.summary.asks;
    if (!into.summary.threadID) into.summary.threadID = from.summary.threadID;
    for (auto& [id, email] : emails_)
        if (email.item == source) email.item = target;
    into.checklist.insert(into.checklist.end(), from.checklist.begin(), from.checklist.end());
    for (auto it = from.values.cbegin(); it != from.values.cend(); ++it)
        if (!into.values.contains(it.key())) into.values.insert(it.key(), it.value());
    into.events.insert(into.events.end(), from.events.begin(), from.events.end());
    // Leaves a trace of the absorbed item, for example "Acme · Analyst" as the new value with
    // "merge" as the origin.
    event(into, ItemEvent::Kind::created, QStringLiteral("merge"),
          from.summary.companyName + QStringLiteral(" · ") + from.summary.role);
    // Has to follow the reassignment of the emails above, or the dates of the source's mail would
    // not be counted.
    refresh(into);
    items_.erase(source);
}

// If another item of the same tracker and company already has the new role key, the two are merged
// and the id passed in ceases to exist. The surviving item keeps its own spelling of the role.
void InMemoryApplications::renameRole(const QUuid& item, const QString& role) {
    enter();
    const auto clean = OrganizerStore::cleanRole(role);
    if (!clean) throw failure(OrganizerError::Case::invalidName);
    Item& current = requireItem(item);
    const QString key = OrganizerStore::roleKey(*clean);
    const auto other = findItem(current.summary.trackerID, current.summary.companyKey, key);
    // Finding the item itself means that only the spelling changed, which is an ordinary rename.
    if (other && *other != item) {
        if (trackers_.at(current.summary.trackerID).info.teamID)
            throw failure(OrganizerError::Case::nameTaken);
        merge(item, *other);
        return;
    }
    current.summary.role = *clean;
    current.roleKey = key;
}

void InMemoryApplications::mergeApplication(const QUuid& source, const QUuid& target) {
    enter();
    // Merging an item into itself would end with that item being erased.
    if (source == target) throw failure(OrganizerError::Case::invalidValue);
    const Item& from = requireItem(source);
    const Item& into = requireItem(target);
    if (from.summary.trackerID != into.summary.trackerID || trackers_.at(into.summary.trackerID).info.teamID)
        throw failure(OrganizerError::Case::invalidValue);
    merge(source, target);
}

// A built-in stage is accepted only in the built-in tracker, a custom one only in the tracker that
// owns it.
void InMemoryApplications::setStage(const QUuid& id, const StageRef& stage) {
    enter();
    Item& item = requireItem(id);
    const Tracker& tracker = trackers_.at(item.summary.trackerID);
    const bool belongs = stage.builtinStage()
                             ? tracker.info.isInternships
                             : std::any_of(tracker.ownStages.begin(), tracker.ownStages.end(),
                                           [&](const StageInfo& own) { return own.ref == stage; });
    if (!belongs) throw failure(OrganizerError::Case::notFound);
    if (item.summary.stage != stage)
        event(item, ItemEvent::Kind::stage, item.summary.stage.raw(), stage.raw());
    item.summary.stage = stage;
    // Set even when the stage is unchanged, so choosing the current stage by hand turns an
    // automatic one into a manual one without adding an event.
    item.summary.stageIsManual = true;
}

// An unchanged deadline returns early and leaves no event. The history stores milliseconds as
// text, so one second after the start of 1970 becomes "1000", and a cleared deadline has no value.
void InMemoryApplications::setDeadline(const QUuid& id, const std::optional<Clock::WallTime>& deadline) {
    enter();
    Item& item = requireItem(id);
    if (item.summary.deadline == deadline) return;
    const auto text = [](const std::optional<Clock::WallTime>& time) -> std::optional<QString> {
        if (!time) return std::nullopt;
        return QString::number(millisecondsSince1970(*time));
    };
    event(item, ItemEvent::Kind::deadline, text(item.summary.deadline), text(deadline));
    item.summary.deadline = deadline;
}

void InMemoryApplications::archive(const QUuid& id) {
    enter();
    Item& item = requireItem(id);
    // Archiving twice keeps the first time and adds no second event.
    if (item.summary.archivedAt) return;
    item.summary.archivedAt = now();
    event(item, ItemEvent::Kind::archived, std::nullopt, std::nullopt);
}

void InMemoryApplications::unarchive(const QUuid& id) {
    enter();
    Item& item = requireItem(id);
    if (!item.summary.archivedAt) return;
    item.summary.archivedAt.reset();
    event(item, ItemEvent::Kind::unarchived, std::nullopt, std::nullopt);
}

// Rows that cannot be used are skipped rather than failing the import, and the result counts only
// the items added. The tracker and its starting stage are checked first, so a tracker without a
// starting stage fails before any row is read.
int InMemoryApplications::importItems(const std::vector<TrackerImport::Row>& rows, const QUuid& trackerID,
                                      const QString& fallbackRole, const std::optional<QString>&,
                                      const std::optional<TeamRoles>&) {
    enter();
    const Tracker& tracker = requireTracker(trackerID);
    const StageRef start = startStage(tracker);
    const std::vector<StageInfo> known = stages(trackerID);
    // Takes back the count added by stages(), so an import is one call.
    --calls_;
    int added = 0;
    for (const TrackerImport::Row& row : rows) {
        const auto company = OrganizerNaming::cleanName(row.company);
        const auto role = OrganizerStore::cleanRole(row.role.isEmpty() ? fallbackRole : row.role);
        if (!company || !role || company->contains(u'@')) continue;
        const QString key = OrganizerStore::nameCompanyKey(*company);
        // Items inserted by earlier rows are found too, so two rows with the same company and role
        // add one item.
        if (findItem(trackerID, key, OrganizerStore::roleKey(*role))) continue;
        // A row's stage is used only if the tracker has it. It then counts as set by hand;
        // otherwise the item begins at the normal starting stage, not marked manual.
        const bool named = row.stage && std::any_of(known.begin(), known.end(), [&](const StageInfo& stage) {
                               return stage.ref == *row.stage;
                           });
        const QUuid id = insertItem(trackerID, key, *company, *role, named ? *row.stage : start, named, true);
        items_.at(id).summary.deadline = row.deadline;
        ++added;
    }
    return added;
}

std::vector<ItemEvent> InMemoryApplications::history(const QUuid& item) {
    enter();
    const auto found = items_.find(item);
    return found == items_.end() ? std::vector<ItemEvent>() : found->second.events;
}

ItemPeople InMemoryApplications::people(const QUuid& item) {
    enter();
    const auto found = people_.find(item);
    return found == people_.end() ? ItemPeople{} : found->second;
}

// MARK: Checklists, fields and values

std::vector<ChecklistEntry> InMemoryApplications::checklist(const QUuid& item) {
    enter();
    const auto found = items_.find(item);
    return found == items_.end() ? std::vector<ChecklistEntry>() : found->second.checklist;
}

QUuid InMemoryApplications::addChecklistEntry(const QString& text, const QUuid& id) {
    enter();
    const auto clean = OrganizerStore::cleanChecklistText(text);
    if (!clean) throw failure(OrganizerError::Case::invalidName);
    Item& item = requireItem(id);
    // The hundredth entry is still accepted; the next one is refused with invalidName.
    if (item.checklist.size() >= 100) throw failure(OrganizerError::Case::invalidName);
    item.checklist.push_back(ChecklistEntry{QUuid::createUuid(), *clean, false});
    return item.checklist.back().id;
}

// Entries are addressed by their own id alone, so all items are searched. An unknown id throws
// notFound, whereas deleteChecklistEntry() accepts it silently.
void InMemoryApplications::renameChecklistEntry(const QUuid& entry, const QString& text) {
    enter();
    const auto clean = OrganizerStore::cleanChecklistText(text);
    if (!clean) throw failure(OrganizerError::Case::invalidName);
    for (auto& [id, item] : items_)
        for (ChecklistEntry& candidate : item.checklist)
            if (candidate.id == entry) {
                candidate.text = *clean;
                return;
            }
    throw failure(OrganizerError::Case::notFound);
}

void InMemoryApplications::setChecklistEntry(const QUuid& entry, bool done) {
    enter();
    for (auto& [id, item] : items_)
        for (ChecklistEntry& candidate : item.checklist)
            if (candidate.id == entry) {
                candidate.done = done;
                return;
            }
    throw failure(OrganizerError::Case::notFound);
}

void InMemoryApplications::deleteChecklistEntry(const QUuid& entry) {
    enter();
    for (auto& [id, item] : items_)
        std::erase_if(item.checklist, [&](const ChecklistEntry& candidate) { return candidate.id == entry; });
}

std::vector<TrackerField> InMemoryApplications::fields(const QUuid& tracker) {
    enter();
    const auto found = trackers_.find(tracker);
    return found == trackers_.end() ? std::vector<TrackerField>() : found->second.fields;
}

// A tracker takes up to eight fields, and their names must differ by nameKey() within that
// tracker. The same name may be used in another tracker.
QUuid InMemoryApplications::addField(const QString& name, ItemFieldKind kind, const QUuid& trackerID) {
    enter();
    const QString clean = cleaned(name);
    Tracker& tracker = requireTracker(trackerID);
    if (tracker.fields.size() >= 8) throw failure(OrganizerError::Case::invalidName);
    for (const TrackerField& field : tracker.fields)
        if (OrganizerNaming::nameKey(field.name) == OrganizerNaming::nameKey(clean))
            throw failure(OrganizerError::Case::nameTaken);
    tracker.fields.push_back(TrackerField{QUuid::createUuid(), clean, kind});
    return tracker.fields.back().id;
}

void InMemoryApplications::renameField(const QUuid& field, const QString& name) {
    enter();
    const QString clean = cleaned(name);
    Tracker* tracker = fieldTracker(field);
    if (!tracker) throw failure(OrganizerError::Case::notFound);
    // The field itself is left out of the comparison, so changing only the spelling of its name is
    // allowed.
    for (const TrackerField& other : tracker->fields)
        if (other.id != field && OrganizerNaming::nameKey(other.name) == OrganizerNaming::nameKey(clean))
            throw failure(OrganizerError::Case::nameTaken);
    for (TrackerField& own : tracker->fields)
        if (own.id == field) own.name = clean;
}

// Also removes the field's value from the items that have one. That value may have been the sole
// reason for keeping an item without mail, so each holder is tested for removal.
void InMemoryApplications::deleteField(const QUuid& field) {
    enter();
    Tracker* tracker = fieldTracker(field);
    if (!tracker) return;
    std::erase_if(tracker->fields, [&](const TrackerField& candidate) { return candidate.id == field; });
    // The ids are collected first because removeIfEmptied() can erase from items_, which must not
    // happen while the loop is walking it.
    std::vector<QUuid> holders;
    for (auto& [id, item] : items_)
        if (item.values.remove(field)) holders.push_back(id);
    for (const QUuid& id : holders) removeIfEmptied(id);
}

void InMemoryApplications::moveField(const QUuid& field, int offset) {
    enter();
    Tracker* tracker = fieldTracker(field);
    if (!tracker) throw failure(OrganizerError::Case::notFound);
    const auto at = std::find_if(tracker->fields.begin(), tracker->fields.end(),
                                 [&](const TrackerField& candidate) { return candidate.id == field; });
    swapWithin(tracker->fields, std::size_t(at - tracker->fields.begin()), offset);
}

FieldValues InMemoryApplications::fieldValues(const QUuid& tracker) {
    enter();
    FieldValues values;
    for (const auto& [id, item] : items_)
        if (item.summary.trackerID == tracker && !item.values.isEmpty()) values.insert(id, item.values);
    return values;
}

// A missing or blank value clears the field. Anything else must pass normalized() for the field's
// kind; on failure invalidValue is thrown and the earlier value stays.
void InMemoryApplications::setFieldValue(const std::optional<QString>& value, const QUuid& field,
                                         const QUuid& id) {
    enter();
    Tracker* tracker = fieldTracker(field);
    if (!tracker) throw failure(OrganizerError::Case::notFound);
    Item& item = requireItem(id);
    // A field can be set only on items of its own tracker.
    if (item.summary.trackerID != tracker->info.id) throw failure(OrganizerError::Case::notFound);
    const QString given = value.value_or(QString());
    if (Text::trimmedWhitespaceAndNewlines(given).isEmpty()) {
        item.values.remove(field);
        return;
    }
    // The search result is used without an end check because fieldTracker() has just found the
    // field in this list.
    const auto kind =
        std::find_if(tracker->fields.begin(), tracker->fields.end(), [&](const TrackerField& candidate) {
            return candidate.id == field;
        })->kind;
    const auto stored = normalized(kind, given);
    if (!stored) throw failure(OrganizerError::Case::invalidValue);
    item.values.insert(field, *stored);
}

int InMemoryApplications::valueCount(const QUuid& field) {
    enter();
    int count = 0;
    for (const auto& [id, item] : items_) count += item.values.contains(field) ? 1 : 0;
    return count;
}

// Collects the date fields of items that are not archived. Values are stored as text, so one that
// does not convert to a date is left out instead of raising a failure.
std::vector<ItemFieldDate> InMemoryApplications::dateFieldValues() {
    enter();
    std::vector<ItemFieldDate> dates;
    for (const auto& [id, item] : items_) {
        if (item.summary.archivedAt) continue;
        for (const TrackerField& field : trackers_.at(item.summary.trackerID).fields) {
            if (field.kind != ItemFieldKind::date || !item.values.contains(field.id)) continue;
            if (auto date = ItemFieldDate::dateFromDay(item.values.value(field.id)))
                dates.push_back(ItemFieldDate{id, field.id, field.name, *date});
        }
    }
    return dates;
}

}  // namespace vantel
