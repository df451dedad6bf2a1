// Stage approvals of the shown shared tracker: who may set approvers and decide, the
// names shown for approvers, and the waiting line. Every rule works on the shown
// tracker's sharing context, also for an item given by id.
#include "Notes/Organizer/ApprovalWording.h"
#include "Tracker/InternshipsModelShapes.h"

namespace vantel {

namespace {

const QString formerMember = QStringLiteral("a former member");

}  // namespace

std::vector<ApprovalContext::Member> InternshipsModel::approvalMembers() const {
    if (const auto context = sharingContext()) return context->members;
    return {};
}

bool InternshipsModel::canSetApprovers() const {
    const auto context = sharingContext();
    return context && context->roles().owners.contains(context->me);
}

QStringList InternshipsModel::approverNames(const StageRef& stage) const {
    const std::vector<ApprovalContext::Member> members = approvalMembers();
    QStringList names;
    for (const QString& id : stageApprovers_.value(stage)) {
        QString shown = formerMember;
        for (const ApprovalContext::Member& member : members)
            if (member.accountID == id) {
                shown = member.email;
                break;
            }
        names << shown;
    }
    return names;
}

std::optional<QString> InternshipsModel::name(const std::optional<QString>& accountID) const {
    if (!accountID) return std::nullopt;
    for (const ApprovalContext::Member& member : approvalMembers())
        if (member.accountID == *accountID) return member.email;
    return formerMember;
}

QCoro::Task<void> InternshipsModel::setApprovers(StageRef stage, QStringList accounts) {
    if (!canSetApprovers()) co_return;
    const QUuid* custom = stage.customID();
    if (!custom || !store_ || !store_->servesApprovals()) co_return;
    auto setting =
        noResult([id = *custom, accounts](TrackerServices s) { s.approvals->setApprovers(id, accounts); });
    co_await setting;
}

bool InternshipsModel::canDecide(const ApplicationSummary& item) const {
    const auto context = sharingContext();
    if (!context || !item.approval || !item.approval->pendingStage) return false;
    return stageApprovers_.value(*item.approval->pendingStage).contains(context->me);
}

QCoro::Task<void> InternshipsModel::decide(QUuid item, bool approve, std::optional<QString> note) {
    const auto context = sharingContext();
    if (!context || !store_ || !store_->servesApprovals()) co_return;
    // The store moves the item when approving; the model never moves it itself.
    auto deciding = noResult([item, approve, note, me = context->me, roles = context->roles()](
                                 TrackerServices s) { s.approvals->decide(item, approve, note, me, roles); });
    co_await deciding;
}

std::optional<QString> InternshipsModel::waitingText(const ApplicationSummary& item) const {
    if (!item.approval || !item.approval->pendingStage) return std::nullopt;
    return ApprovalWording::waiting(approverNames(*item.approval->pendingStage));
}

}  // namespace vantel
