// The user's consent to reading job emails.
#pragma once

#include "Appearance/RawValues.h"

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
