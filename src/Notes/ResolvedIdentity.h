// The identity a note is stored under: looked up by the primary first, then by the
// fallback (only ever a fingerprint beside an rfc primary).
#pragma once

#include "Notes/MessageIdentity.h"

#include <optional>

namespace vantel {

struct ResolvedIdentity {
    MessageIdentity primary;
    std::optional<MessageIdentity> fallback;

    bool operator==(const ResolvedIdentity&) const = default;
};

}  // namespace vantel
