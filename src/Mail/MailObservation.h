// One reading as a selection source hands it out. Two readings of the same message
// at different times are different observations.
#pragma once

#include "Mail/MailAccess.h"
#include "Support/Clock.h"

namespace vantel {

struct MailObservation {
    MailAccess access;
    double latency = 0;          // seconds; 0 when the client was not asked
    Clock::WallTime observedAt;  // when the reading began

    bool operator==(const MailObservation&) const = default;
};

}  // namespace vantel
