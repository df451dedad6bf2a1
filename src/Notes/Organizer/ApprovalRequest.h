// One item that waits for the asking account's approval.
#pragma once

#include "Notes/Organizer/StageRef.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace vantel {

struct ApprovalRequest {
    QUuid item;
    QUuid tracker;
    QString company;  // empty when the item has none
    QString role;     // empty when the item has none
    StageRef stage = StageRef::builtin(ApplicationStage::saved);
    QString stageName;
    std::optional<QString> requestedBy;

    bool operator==(const ApprovalRequest&) const = default;
};

}  // namespace vantel
