/*
 * Picks the newest pre-migration copy and turns selected names into a deletion plan, working on
 * the listed copies alone without reading the folder.
 */
#include "Notes/Database/SafetyCopyInventory.h"

#include "Notes/Database/SafetyCopyError.h"

#include <tuple>

namespace vantel {

std::optional<SafetyCopy> SafetyCopyInventory::newestPreMigrationCopy() const {
    std::optional<SafetyCopy> newest;
    const auto key = [](const SafetyCopy& copy) {
        // Version outranks time: a v12 copy beats a v11 copy made later. Names compare as text, so
        // with equal times "-2" beats "-10".
        return std::tuple(copy.schemaVersion.value_or(0), copy.createdAt, copy.name);
    };
    for (const SafetyCopy& copy : copies) {
        if (copy.kind != SafetyCopy::Kind::preMigration) continue;
        if (!newest || key(copy) > key(*newest)) newest = copy;
    }
    return newest;
}

SafetyCopyDeletionPlan SafetyCopyInventory::planDeletion(const QSet<QString>& names) const {
    if (names.isEmpty()) throw SafetyCopyError(SafetyCopyError::Case::nothingSelected);
    SafetyCopyDeletionPlan plan;
    plan.directory = directory;
    for (const SafetyCopy& copy : copies) {
        if (names.contains(copy.name)) plan.copies.push_back(copy);
    }
    // Listed names are unique, so fewer matches than selected names means one is unlisted, and the
    // whole plan is refused.
    if (plan.copies.size() != static_cast<std::size_t>(names.size()))
        throw SafetyCopyError(SafetyCopyError::Case::notASafetyCopy);
    const auto newest = newestPreMigrationCopy();
    plan.removesNewestPreMigrationCopy = newest && names.contains(newest->name);
    return plan;
}

}  // namespace vantel
