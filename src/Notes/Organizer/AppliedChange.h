// One change received from the team and opened: the server's sequence number and the
// change, its author set from the server's record, and, when it was sealed with them,
// the sending device and that device's counter, which only grows from change to change.
#pragma once

#include "Notes/Organizer/SyncOp.h"

#include <cstdint>
#include <optional>

namespace vantel {

struct AppliedChange {
    AppliedChange() = default;
    AppliedChange(std::int64_t seq, SyncOp op, std::optional<QString> device = std::nullopt,
                  std::optional<std::int64_t> counter = std::nullopt)
        : seq(seq), op(std::move(op)), device(std::move(device)), counter(counter) {}

    std::int64_t seq = 0;
    SyncOp op;
    std::optional<QString> device;
    std::optional<std::int64_t> counter;

    bool operator==(const AppliedChange&) const = default;
};

}  // namespace vantel
