// One date-field value on the Today page beside the item that owns it.
#pragma once

#include "Notes/Organizer/ApplicationSummary.h"
#include "Notes/Organizer/ItemFieldDate.h"

#include <QString>

namespace vantel {

struct TodayFieldDate {
    ItemFieldDate field;
    ApplicationSummary item;

    // "ITEM|FIELD", both ids upper-case without braces, so several fields of one item
    // keep apart and each row keeps its identity across refreshes.
    QString id() const { return field.id(); }

    bool operator==(const TodayFieldDate&) const = default;
};

}  // namespace vantel
