// The sentences that name a stage move asked for, whom it waits for and who decided on it.
#pragma once

#include "Notes/Organizer/ApprovalRequest.h"
#include "Notes/Organizer/ApprovalState.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

namespace vantel {

struct ApprovalWording {
    // "Move to " and the stage, then ", asked by " and the name when there is one.
    static QString request(const ApprovalRequest& request, const std::optional<QString>& name);
    // "Waiting for approval" alone without names; otherwise "Waiting for approval from "
    // and the names, the last one joined by " or " and the others by ", ".
    static QString waiting(const QStringList& names);
    // The last decision: "Approved by " or "Sent back by ", the name ("an approver" without
    // one), " on " and the day and abbreviated month when dated, and for a sent-back one
    // ": " and its note. Nothing without a decision.
    static std::optional<QString> decision(const ApprovalState& state, const std::optional<QString>& name,
                                           const QTimeZone& zone = QTimeZone::systemTimeZone(),
                                           const QLocale& locale = QLocale());
};

}  // namespace vantel
