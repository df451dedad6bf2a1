// The next batch of a team's queued changes: the id of the last outbox row read (absent
// when the outbox held none) and the changes built from those rows, one per record.
#pragma once

#include "Notes/Organizer/SyncOp.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vantel {

struct SyncBatch {
    std::optional<std::int64_t> upTo;
    std::vector<SyncOp> ops;

    bool operator==(const SyncBatch&) const = default;
};

}  // namespace vantel
