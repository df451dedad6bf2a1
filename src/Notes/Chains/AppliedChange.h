// One change received from the team and opened: the server's sequence number and the
// change, its author set from the server's record.
#pragma once

#include "Notes/Chains/SyncOp.h"

#include <cstdint>

namespace vantel {

struct AppliedChange {
    std::int64_t seq = 0;
    SyncOp op;

    bool operator==(const AppliedChange&) const = default;
};

}  // namespace vantel
