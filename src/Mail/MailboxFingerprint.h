// A cheap sign of whether a mailbox changed: its count and the date of message 1.
#pragma once

#include "Support/Clock.h"

#include <optional>

namespace vantel {

struct MailboxFingerprint {
    long long count = 0;
    std::optional<Clock::WallTime> newest;

    bool operator==(const MailboxFingerprint&) const = default;
};

}  // namespace vantel
