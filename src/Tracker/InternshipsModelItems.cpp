// Item operations: add, split, rename, move between stages (or ask for approval),
// archive, due dates, email moves, merges; and the rules the item rows show.
#include "Notes/MessageURL.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Support/Text.h"
#include "Tracker/InternshipsModelShapes.h"

#include <QDateTime>

namespace vantel {

namespace {

// Seven days: 7 x 86,400 seconds.
constexpr std::chrono::seconds soonWithin{604'800};
constexpr int quietAfterDays = 14;

// Gives the calendar day of a moment as seen in the zone. The zone matters: 23:30 UTC on 1 May is
// already 2 May two hours further east.
QDate dayOf(Clock::WallTime time, const QTimeZone& zone) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, zone).date();
}

}  // namespace

// Adds one item by importing a single row, so it is placed by the same store call as a CSV import,
// with the same fallback role.
QCoro::Task<bool> InternshipsModel::addItem(QString company, QString name) {
    if (!store_) co_return false;
    TrackerImport::Row row{Text::trimmed(company, Text::isSpaceOrTab),
                           Text::trimmed(name, Text::isSpaceOrTab), std::nullopt, std::nullopt};
    const QUuid target = shownID();
    const QString fallbackRole = isInternships() ? QStringLiteral("Application") : QStringLiteral("Item");
    // In a shared tracker the row is placed as this member's own move would be.
    std::optional<QString> author;
    std::optional<TeamRoles> roles;
    if (const auto context = sharingContext()) {
        author = context->me;
        roles = context->roles();
    }
    auto adding = withResult([row, target, fallbackRole, author, roles](TrackerServices s) {
        return s.applications.importItems({row}, target, fallbackRole, author, roles);
    });
    const std::optional<int> added = co_await adding;
    // An empty optional never equals 1, so a failed call and an import that added 0 rows both
    // answer false.
    co_return added == 1;
}

// The company's key and name are copied from the selected item, so nothing happens without a
// selection. The new item starts with just the one email.
QCoro::Task<void> InternshipsModel::newApplication(QUuid email, QString role) {
    const std::optional<ApplicationSummary> item = selectedApplication();
    if (!item) co_return;
    const QUuid target = shownID();
    auto splitting = noResult(
        [target, key = item->companyKey, company = item->companyName, role, email](TrackerServices s) {
            s.applications.newApplication(target, key, company, role, {email});
        });
    co_await splitting;
}

// Finds the item that `item` would coincide with if it took this role: another one in the same
// tracker, with the same company key and the same role key. Answers none when the role can't be
// cleaned, when the shown tracker has a team, or when `item` isn't in the list.
std::optional<ApplicationSummary> InternshipsModel::mergeTarget(const QUuid& item,
                                                                const QString& role) const {
    const auto cleaned = OrganizerStore::cleanRole(role);
    if (!cleaned) return std::nullopt;
    const auto shown = tracker();
    if (shown && shown->teamID) return std::nullopt;
    // Points into the list that unfiltered() hands out, so that list must stay unchanged until the
    // second loop is done.
    const ApplicationSummary* source = nullptr;
    for (const ApplicationSummary& candidate : unfiltered())
        if (candidate.id == item) source = &candidate;
    if (!source) return std::nullopt;
    const QString key = OrganizerStore::roleKey(*cleaned);
    // Roles are compared by key, not by their text. The item itself is left out, or keeping its
    // own role would look like a merge.
    for (const ApplicationSummary& other : unfiltered())
        if (other.id != item && other.trackerID == source->trackerID &&
            other.companyKey == source->companyKey && OrganizerStore::roleKey(other.role) == key)
            return other;
    return std::nullopt;
}

QCoro::Task<void> InternshipsModel::renameRole(QUuid item, QString role) {
    setRefusal(roleRefusal(role, isInternships()));
    if (refusal_) co_return;
    auto renaming = noResult([item, role](TrackerServices s) { s.applications.renameRole(item, role); });
    co_await renaming;
}

// Moves the item directly when the tracker isn't shared or the store serves no approvals.
// Otherwise it asks the approvals service, which answers whether the move became a request. That
// path is written out instead of using noResult, because the outcome has to be read between the
// call and the refresh.
QCoro::Task<void> InternshipsModel::setStage(QUuid item, StageRef stage) {
    // Cleared first, so the notice of an earlier request doesn't stay up beside this move.
    setApprovalNotice(std::nullopt);
    const std::optional<ApprovalContext> context = sharingContext();
    if (!context || !store_ || !store_->servesApprovals()) {
        auto moving = noResult([item, stage](TrackerServices s) { s.applications.setStage(item, stage); });
        co_await moving;
        co_return;
    }
    const Alive alive = alive_;
    std::optional<StageMove> outcome;
    try {
        auto requesting =
            store_->call([item, stage, me = context->me, roles = context->roles()](TrackerServices s) {
                return s.approvals->requestStage(item, stage, me, roles);
            });
        outcome = co_await requesting;
    } catch (...) {
        outcome.reset();
    }
    if (!*alive) co_return;
    if (!outcome) {
        setActionFailed(true);
    } else if (*outcome == StageMove::requested) {
        // With approvers A and B the notice reads "Sent to A or B for approval". The names come
        // from approverNames, which shows members by email.
        setApprovalNotice(QStringLiteral("Sent to ") + approverNames(stage).join(QStringLiteral(" or ")) +
                          QStringLiteral(" for approval"));
    }
    // Runs after a failure too, so the list again shows what the store holds.
    auto pass = refresh();
    co_await pass;
}

QCoro::Task<void> InternshipsModel::archive(QUuid item) {
    auto archiving = noResult([item](TrackerServices s) { s.applications.archive(item); });
    co_await archiving;
}

QCoro::Task<void> InternshipsModel::unarchive(QUuid item) {
    auto unarchiving = noResult([item](TrackerServices s) { s.applications.unarchive(item); });
    co_await unarchiving;
}

QCoro::Task<void> InternshipsModel::setDeadline(QUuid item, std::optional<Clock::WallTime> deadline) {
    auto setting =
        noResult([item, deadline](TrackerServices s) { s.applications.setDeadline(item, deadline); });
    co_await setting;
}

QCoro::Task<void> InternshipsModel::moveEmail(QUuid email, QUuid item) {
    auto moving = noResult([email, item](TrackerServices s) { s.applications.moveEmail(email, item); });
    co_await moving;
}

QCoro::Task<void> InternshipsModel::markNotInternship(QUuid email) {
    auto marking = noResult([email](TrackerServices s) { s.applications.markNotInternship(email); });
    co_await marking;
}

// Written out because a success and a failure go on differently: a failure leaves the selection
// alone, raises actionFailed and refreshes, while a success has to bring the target into view
// before it is announced.
QCoro::Task<void> InternshipsModel::merge(QUuid source, QUuid target) {
    if (!store_) co_return;
    const Alive alive = alive_;
    bool merged = true;
    try {
        auto merging = store_->call(
            [source, target](TrackerServices s) { s.applications.mergeApplication(source, target); });
        co_await merging;
    } catch (...) {
        merged = false;
    }
    if (!*alive) co_return;
    if (!merged) {
        setActionFailed(true);
        auto pass = refresh();
        co_await pass;
        co_return;
    }
    // Selected before the refresh, so that the refresh already runs with the target selected and
    // not the source that was merged into it.
    setSelected(target);
    {
        auto pass = refresh();
        co_await pass;
    }
    // Each refresh is another wait in which the model can go away, so the flag is read again
    // before any member is used.
    if (!*alive) co_return;
    // The target's kind is worked out from its role in the refreshed list. If that differs from
    // the filter, or the target isn't listed, the filter is dropped and a second refresh applies
    // the change.
    if (kindFilter_) {
        bool shown = false;
        for (const ApplicationSummary& item : unfiltered())
            if (item.id == target) {
                shown = jobKind(item.role) == kindFilter_;
                break;
            }
        if (!shown && kindFilter_) {
            // The merged item stays in view.
            setKindFilter(std::nullopt);
            auto pass = refresh();
            co_await pass;
            if (!*alive) co_return;
        }
    }
    announcer_->post(QStringLiteral("Merged."));
}

void InternshipsModel::openInMail(const ApplicationEmail& email) const {
    // A fingerprint identity leaves here, before messageID() is asked for, as there is no link to
    // build from it.
    if (email.identity.which() == MessageIdentity::Case::fingerprint) return;
    const std::optional<QString> url = messageURL(email.identity.messageID());
    if (url && openURL_) openURL_(*url);
}

// The order of the tests decides. A day gone by is passed even for a finished item, and a finished
// item is never soon.
DeadlineState InternshipsModel::deadlineState(const ApplicationSummary& item) const {
    if (!item.deadline) return DeadlineState::none();
    const Clock::WallTime today = now();
    const Clock::WallTime deadline = *item.deadline;
    // Days are compared, not moments: a deadline at 09:00 today isn't passed at 15:00. An
    // unfinished item then reaches the test for soon, where minus 6 hours is within the seven
    // days.
    if (dayOf(deadline, zone) < dayOf(today, zone)) return DeadlineState::passed(deadline);
    if (item.isDone(today, endingStages())) return DeadlineState::due(deadline);
    // Exactly seven days ahead still counts as soon; one second more is plain due.
    if (deadline - today <= soonWithin) return DeadlineState::soon(deadline);
    return DeadlineState::due(deadline);
}

std::optional<int> InternshipsModel::quietDays(const ApplicationSummary& item) const {
    return item.quietDays(now(), endingStages(), quietAfterDays);
}

}  // namespace vantel
