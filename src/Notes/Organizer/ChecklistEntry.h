// One checklist step of a tracker item.
#pragma once

#include <QString>
#include <QUuid>

namespace vantel {

struct ChecklistEntry {
    QUuid id;
    QString text;
    bool done = false;

    bool operator==(const ChecklistEntry&) const = default;
};

}  // namespace vantel
