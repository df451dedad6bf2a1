// The user's consent to reading job emails. It lives with Mail so that the mail bridge, which
// asks for it, and the preferences, which store it, both reach it from below.
#pragma once

#include "Support/RawValues.h"

namespace vantel {

enum class ReadingConsent { unasked, allowed, declined };

template <>
struct RawValues<ReadingConsent> {
    static constexpr std::array<std::pair<ReadingConsent, const char*>, 3> table{{
        {ReadingConsent::unasked, "unasked"},
        {ReadingConsent::allowed, "allowed"},
        {ReadingConsent::declined, "declined"},
    }};
};

}  // namespace vantel
