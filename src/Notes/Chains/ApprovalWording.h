// The sentences that name whom a stage move waits for.
#pragma once

#include <QString>
#include <QStringList>

namespace vantel {

struct ApprovalWording {
    // "Waiting for approval" alone without names; otherwise "Waiting for approval from "
    // and the names, the last one joined by " or " and the others by ", ".
    static QString waiting(const QStringList& names);
};

}  // namespace vantel
