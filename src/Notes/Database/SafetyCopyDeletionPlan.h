// What a deletion of safety copies is going to remove.
#pragma once

#include "Notes/Database/SafetyCopy.h"

#include <QString>

#include <vector>

namespace vantel {

struct SafetyCopyDeletionPlan {
    QString directory;
    std::vector<SafetyCopy> copies;              // in inventory order
    bool removesNewestPreMigrationCopy = false;  // only a warning; the copy is deleted like any other

    bool operator==(const SafetyCopyDeletionPlan&) const = default;
};

}  // namespace vantel
