/*
 * Turns a decision into its stored text and back; the switch in rawValue is the one list of texts
 * that both directions use.
 */
#include "Notes/Organizer/ApprovalDecision.h"

namespace vantel {

QString rawValue(ApprovalDecision decision) {
    switch (decision) {
        case ApprovalDecision::approved:
            return QStringLiteral("approved");
        case ApprovalDecision::sentBack:
            return QStringLiteral("sent_back");
    }
    return {};
}

std::optional<ApprovalDecision> approvalDecisionFromRaw(const QString& raw) {
    // Compares exact text, so "Approved" gives nothing.
    for (ApprovalDecision decision : {ApprovalDecision::approved, ApprovalDecision::sentBack})
        if (rawValue(decision) == raw) return decision;
    return std::nullopt;
}

}  // namespace vantel
