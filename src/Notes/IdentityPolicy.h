// Which kinds of identity resolving may produce. The note editor and quick capture
// use both flags off, so they only ever get rfc identities without fallback.
#pragma once

namespace vantel {

struct IdentityPolicy {
    bool allowUnscopedMessageID = false;
    bool allowFallbackFingerprint = false;

    bool operator==(const IdentityPolicy&) const = default;
};

}  // namespace vantel
