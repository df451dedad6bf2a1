// A tracker shared with a team.
#pragma once

#include <QString>
#include <QUuid>

namespace vantel {

struct SharedTracker {
    QUuid tracker;
    QString team;

    bool operator==(const SharedTracker&) const = default;
};

}  // namespace vantel
