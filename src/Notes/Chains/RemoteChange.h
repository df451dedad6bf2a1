// One change received from the team: the server's sequence number and the change, its
// author set from the server's record.
#pragma once

#include "Notes/Chains/SyncOp.h"

#include <cstdint>

namespace vantel {

struct RemoteChange {
    std::int64_t seq = 0;
    SyncOp op;

    bool operator==(const RemoteChange&) const = default;
};

}  // namespace vantel
