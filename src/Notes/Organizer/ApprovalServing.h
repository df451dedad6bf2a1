// Approval of stage moves on trackers shared with a team, as the tracker pages' model
// reaches it. Account ids are team account ids (opaque, case-sensitive). Every
// operation may throw OrganizerError; notFound means the item or stage is gone, or the
// account may not decide.
#pragma once

#include "Notes/Organizer/StageMove.h"
#include "Notes/Organizer/StageRef.h"
#include "Notes/Organizer/TeamRoles.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace vantel {

class ApprovalServing {
public:
    virtual ~ApprovalServing() = default;

    // The approvers of a custom stage; with roles, only those still members.
    virtual QStringList approvers(const QUuid& stage, const std::optional<TeamRoles>& roles) = 0;
    // Sets them (sorted, without duplicates); none or an empty list clears them and
    // drops the requests waiting for the stage.
    virtual void setApprovers(const QUuid& stage, const std::optional<QStringList>& approvers) = 0;
    // Records a request when the stage has approvers and `me` is not one of them; else
    // moves the item at once and clears its request.
    virtual StageMove requestStage(const QUuid& item, const StageRef& stage, const QString& me,
                                   const std::optional<TeamRoles>& roles) = 0;
    // Approves (the item moves to the requested stage) or sends back the item's request.
    virtual void decide(const QUuid& item, bool approve, const std::optional<QString>& note,
                        const QString& me, const std::optional<TeamRoles>& roles) = 0;
};

}  // namespace vantel
