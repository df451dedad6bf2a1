/*
 * Builds the English sentences about approvals from a request or an item's state. Names come in as
 * arguments, and the account ids in the records are never put in the text. Only the date follows
 * the locale.
 */
#include "Notes/Organizer/ApprovalWording.h"

#include "Support/SkeletonDate.h"

namespace vantel {

QString ApprovalWording::request(const ApprovalRequest& request, const std::optional<QString>& name) {
    QString text = QStringLiteral("Move to ") + request.stageName;
    if (name) text += QStringLiteral(", asked by ") + *name;
    return text;
}

QString ApprovalWording::waiting(const QStringList& names) {
    // Returns before first() and last(), which need a list that is not empty.
    if (names.isEmpty()) return QStringLiteral("Waiting for approval");
    QString text = QStringLiteral("Waiting for approval from ");
    if (names.size() == 1) return text + names.first();
    // All but the last name: A, B and C give "A, B or C", two names "A or B".
    text += names.mid(0, names.size() - 1).join(QStringLiteral(", "));
    return text + QStringLiteral(" or ") + names.last();
}

std::optional<QString> ApprovalWording::decision(const ApprovalState& state,
                                                 const std::optional<QString>& name, const QTimeZone& zone,
                                                 const QLocale& locale) {
    if (!state.decision) return std::nullopt;
    const QString person = name.value_or(QStringLiteral("an approver"));
    QString date;
    if (state.decidedAt) {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(state.decidedAt->time_since_epoch())
                .count();
        date = QStringLiteral(" on ") + skeletonDate(ms, "dMMM", zone.id(), locale);
    }
    // Approvals return here, so a note is only worded for a request sent back.
    if (*state.decision == ApprovalDecision::approved) return QStringLiteral("Approved by ") + person + date;
    QString text = QStringLiteral("Sent back by ") + person + date;
    if (state.note) text += QStringLiteral(": ") + *state.note;
    return text;
}

}  // namespace vantel
