// The two separators of the mail client's replies: the unit separator between the fields
// of a record and the record separator between records (ASCII 31 and 30).
#pragma once

namespace vantel {

inline constexpr char16_t unitSeparator = 31;
inline constexpr char16_t recordSeparator = 30;

}  // namespace vantel
