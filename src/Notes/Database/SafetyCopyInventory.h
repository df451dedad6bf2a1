// The safety copies found in one folder, newest first, and the turning of the names a
// user ticked into a deletion plan.
#pragma once

#include "Notes/Database/SafetyCopy.h"
#include "Notes/Database/SafetyCopyDeletionPlan.h"

#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace vantel {

struct SafetyCopyInventory {
    QString directory;               // as given to the listing
    std::vector<SafetyCopy> copies;  // one per main name; newest first, then by name, greatest first

    bool operator==(const SafetyCopyInventory&) const = default;

    // The greatest pre-migration copy by schema version, then time, then name.
    std::optional<SafetyCopy> newestPreMigrationCopy() const;

    // The listed copies whose names are selected, in inventory order. Throws
    // SafetyCopyError: nothingSelected, or notASafetyCopy for any unlisted name
    // (a companion file's name included).
    SafetyCopyDeletionPlan planDeletion(const QSet<QString>& names) const;
};

}  // namespace vantel
