// Stage approvals kept in memory, for model tests: approvers per custom stage, and each
// item's stage and approval state, under the store's rules (sorted unique approvers,
// requests that clear the last decision, notFound for unknown items and stages and for
// deciders who are not approvers). Stages are not tied to trackers here. failNext()
// makes the next call throw, once. Not thread-safe.
#pragma once

#include "Notes/Organizer/ApprovalServing.h"
#include "Notes/Organizer/ApprovalState.h"
#include "Notes/Organizer/OrganizerError.h"
#include "Support/Clock.h"

#include <QHash>

#include <optional>

namespace vantel {

class InMemoryApprovals final : public ApprovalServing {
public:
    struct Item {
        StageRef stage;
        ApprovalState approval;
    };

    explicit InMemoryApprovals(const Clock& clock = Clock::system()) : clock_(&clock) {}

    // Test setup and inspection.
    void addStage(const QUuid& stage) { approvers_.insert(stage, {}); }
    void addItem(const QUuid& item, const StageRef& stage) { items_.insert(item, Item{stage, {}}); }
    std::optional<Item> item(const QUuid& id) const;
    void failNext(OrganizerError error) { nextFailure_ = std::move(error); }

    QStringList approvers(const QUuid& stage, const std::optional<TeamRoles>& roles) override;
    void setApprovers(const QUuid& stage, const std::optional<QStringList>& approvers) override;
    StageMove requestStage(const QUuid& item, const StageRef& stage, const QString& me,
                           const std::optional<TeamRoles>& roles) override;
    void decide(const QUuid& item, bool approve, const std::optional<QString>& note, const QString& me,
                const std::optional<TeamRoles>& roles) override;

private:
    void enter();
    QStringList approversOf(const StageRef& stage, const std::optional<TeamRoles>& roles) const;
    Item& requireItem(const QUuid& id);

    const Clock* clock_;
    QHash<QUuid, QStringList> approvers_;
    QHash<QUuid, Item> items_;
    std::optional<OrganizerError> nextFailure_;
};

}  // namespace vantel
