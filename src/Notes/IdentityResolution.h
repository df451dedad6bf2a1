// The outcome of resolving a selected message: an identity, or why there is none.
#pragma once

#include "Notes/IdentityIssue.h"
#include "Notes/ResolvedIdentity.h"

#include <variant>

namespace vantel {

// Holds either an identity or an issue in one variant, so a result is one or the other. Callers
// build it through the two named factories, then test isResolved() or use whichever accessor
// returns a non-null pointer.
class IdentityResolution {
public:
    static IdentityResolution resolved(ResolvedIdentity identity) {
        return IdentityResolution(std::move(identity));
    }
    static IdentityResolution unresolvable(IdentityIssue issue) {
        return IdentityResolution(std::move(issue));
    }

    bool isResolved() const { return std::holds_alternative<ResolvedIdentity>(state_); }
    // Points into this object, so the pointer must not outlive it; null when an issue is held.
    const ResolvedIdentity* identity() const { return std::get_if<ResolvedIdentity>(&state_); }
    const IdentityIssue* issue() const { return std::get_if<IdentityIssue>(&state_); }

    bool operator==(const IdentityResolution&) const = default;

private:
    explicit IdentityResolution(ResolvedIdentity identity) : state_(std::move(identity)) {}
    explicit IdentityResolution(IdentityIssue issue) : state_(std::move(issue)) {}
    std::variant<ResolvedIdentity, IdentityIssue> state_;
};

}  // namespace vantel
