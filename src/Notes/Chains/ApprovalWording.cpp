/*
 * Builds the waiting sentence: names A, B and C end it with "A, B or C", two names with "A or B".
 */
#include "Notes/Chains/ApprovalWording.h"

namespace vantel {

QString ApprovalWording::waiting(const QStringList& names) {
    if (names.isEmpty()) return QStringLiteral("Waiting for approval");
    QString text = QStringLiteral("Waiting for approval from ");
    if (names.size() == 1) return text + names.first();
    text += names.mid(0, names.size() - 1).join(QStringLiteral(", "));
    return text + QStringLiteral(" or ") + names.last();
}

}  // namespace vantel
