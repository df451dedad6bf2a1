// One custom field of a tracker.
#pragma once

#include "Notes/Organizer/ItemFieldKind.h"

#include <QString>
#include <QUuid>

namespace vantel {

struct TrackerField {
    QUuid id;
    QString name;
    ItemFieldKind kind = ItemFieldKind::text;

    bool operator==(const TrackerField&) const = default;
};

}  // namespace vantel
