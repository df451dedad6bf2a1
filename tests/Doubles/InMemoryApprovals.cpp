/*
 * Decides whether a stage move happens at once or waits for a decision. A move waits only when the
 * stage has approvers and the mover is not one of them; decide() then moves the item or sends it
 * back. Both steps use approversOf(), so they agree on who counts. The serving calls begin with
 * enter(), so an armed failure throws before any state changes.
 */
#include "Doubles/InMemoryApprovals.h"

#include "Notes/Organizer/ApprovalNote.h"

#include <algorithm>

namespace vantel {

std::optional<InMemoryApprovals::Item> InMemoryApprovals::item(const QUuid& id) const {
    const auto found = items_.find(id);
    if (found == items_.end()) return std::nullopt;
    return *found;
}

void InMemoryApprovals::enter() {
    if (!nextFailure_) return;
    OrganizerError failure = std::move(*nextFailure_);
    // Cleared before the throw, because a moved-from optional still holds a value and would fail
    // the next call too.
    nextFailure_.reset();
    throw failure;
}

QStringList InMemoryApprovals::approversOf(const StageRef& stage,
                                           const std::optional<TeamRoles>& roles) const {
    const QUuid* id = stage.customID();
    if (!id) return {};
    QStringList ids = approvers_.value(*id);
    // Approvers who are no longer in the team do not count. With approvers a and b and only b a
    // member, the list is b; with neither, it is empty and the stage is open to anyone.
    if (roles) ids.removeIf([&](const QString& account) { return !roles->members.contains(account); });
    return ids;
}

InMemoryApprovals::Item& InMemoryApprovals::requireItem(const QUuid& id) {
    const auto found = items_.find(id);
    if (found == items_.end()) throw OrganizerError(OrganizerError::Case::notFound);
    return *found;
}

QStringList InMemoryApprovals::approvers(const QUuid& stage, const std::optional<TeamRoles>& roles) {
    enter();
    return approversOf(StageRef::custom(stage), roles);
}

void InMemoryApprovals::setApprovers(const QUuid& stage, const std::optional<QStringList>& approvers) {
    enter();
    if (!approvers_.contains(stage)) throw OrganizerError(OrganizerError::Case::notFound);
    QStringList ids = approvers.value_or(QStringList());
    // std::unique drops only neighbours that are equal, so the sort must come first: b, a, b
    // becomes a, b, b and then a, b.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    approvers_.insert(stage, ids);
    if (!ids.isEmpty()) return;
    // With no approvers left nobody could decide the waiting requests, so they are dropped. The
    // items stay in their present stage.
    for (Item& item : items_) {
        if (item.approval.pendingStage != StageRef::custom(stage)) continue;
        item.approval.pendingStage.reset();
        item.approval.requestedBy.reset();
    }
}

StageMove InMemoryApprovals::requestStage(const QUuid& id, const StageRef& stage, const QString& me,
                                          const std::optional<TeamRoles>& roles) {
    enter();
    Item& item = requireItem(id);
    const QStringList list = approversOf(stage, roles);
    if (!list.isEmpty() && !list.contains(me)) {
        item.approval = ApprovalState{stage, me, {}, {}, {}, {}, {}};
        return StageMove::requested;
    }
    item.stage = stage;
    // A direct move cancels a waiting request but leaves the last decision in place.
    item.approval.pendingStage.reset();
    item.approval.requestedBy.reset();
    return StageMove::moved;
}

void InMemoryApprovals::decide(const QUuid& id, bool approve, const std::optional<QString>& note,
                               const QString& me, const std::optional<TeamRoles>& roles) {
    enter();
    Item& item = requireItem(id);
    const std::optional<StageRef> pending = item.approval.pendingStage;
    if (!pending || !approversOf(*pending, roles).contains(me))
        throw OrganizerError(OrganizerError::Case::notFound);
    const std::optional<QString> cleaned = approve ? std::nullopt : cleanedDecisionNote(note);
    if (approve) item.stage = *pending;
    // The pending stage was copied earlier, so it can be recorded here although this assignment
    // overwrites the state it came from.
    item.approval = ApprovalState{
        {},      {},     approve ? ApprovalDecision::approved : ApprovalDecision::sentBack, me, clock_->now(),
        cleaned, pending};
}

}  // namespace vantel
