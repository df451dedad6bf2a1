// The unit of an inbox scan's date range.
#pragma once

#include "Support/RawValues.h"

namespace vantel {

enum class ScanUnit { days, weeks, months, years };

template <>
struct RawValues<ScanUnit> {
    static constexpr std::array<std::pair<ScanUnit, const char*>, 4> table{{
        {ScanUnit::days, "days"},
        {ScanUnit::weeks, "weeks"},
        {ScanUnit::months, "months"},
        {ScanUnit::years, "years"},
    }};
};

}  // namespace vantel
