// The unit of an inbox scan's date range.
#pragma once

#include "Support/RawValues.h"

#include <QString>

#include <array>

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

inline constexpr std::array<ScanUnit, 4> allScanUnits{ScanUnit::days, ScanUnit::weeks, ScanUnit::months,
                                                      ScanUnit::years};

// The raw value with its first character upper-cased: Days, Weeks, Months, Years.
inline QString title(ScanUnit unit) {
    QString text = rawValue(unit);
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

}  // namespace vantel
