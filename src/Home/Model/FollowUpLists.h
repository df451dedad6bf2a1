// The follow-up lists Home reads: pinned emails and emails with a status or a reminder.
// Synchronous, one call at a time (see OrganizerServing.h); every call may throw
// OrganizerError. The organizer store does not offer it yet, so Home leaves it absent.
#pragma once

#include "Notes/Chains/ThreadItem.h"

#include <vector>

namespace vantel {

class FollowUpLists {
public:
    virtual ~FollowUpLists() = default;

    // Most recently pinned first.
    virtual std::vector<ThreadItem> pinnedEmails() = 0;
    // By mail date ascending, then ID.
    virtual std::vector<ThreadItem> followedEmails() = 0;
};

}  // namespace vantel
