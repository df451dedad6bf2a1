// What the user's mail is mostly about; jobs and both count as job hunting, work and
// both as work.
#pragma once

#include "Support/RawValues.h"

namespace vantel {

enum class MailUsage { everything, jobs, work, both };

template <>
struct RawValues<MailUsage> {
    static constexpr std::array<std::pair<MailUsage, const char*>, 4> table{{
        {MailUsage::everything, "everything"},
        {MailUsage::jobs, "jobs"},
        {MailUsage::work, "work"},
        {MailUsage::both, "both"},
    }};
};

constexpr bool jobHunting(MailUsage usage) {
    return usage == MailUsage::jobs || usage == MailUsage::both;
}

constexpr bool forWork(MailUsage usage) {
    return usage == MailUsage::work || usage == MailUsage::both;
}

}  // namespace vantel
