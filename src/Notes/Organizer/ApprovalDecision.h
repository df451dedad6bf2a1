// An approver's decision on a requested stage move, stored as its text.
#pragma once

#include <QString>

#include <optional>

namespace vantel {

enum class ApprovalDecision { approved, sentBack };

QString rawValue(ApprovalDecision decision);
std::optional<ApprovalDecision> approvalDecisionFromRaw(const QString& raw);

}  // namespace vantel
