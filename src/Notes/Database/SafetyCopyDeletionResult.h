// What a deletion of safety copies did. Removed files stay removed: there is no undo.
#pragma once

#include <QStringList>

#include <cstdint>

namespace vantel {

struct SafetyCopyDeletionResult {
    QStringList deleted;          // copies all of whose files were removed, in plan order
    QStringList notDeleted;       // refused, already gone, or only partly removed, in plan order
    std::int64_t freedBytes = 0;  // every file actually removed, also of copies in notDeleted

    bool operator==(const SafetyCopyDeletionResult&) const = default;
};

}  // namespace vantel
