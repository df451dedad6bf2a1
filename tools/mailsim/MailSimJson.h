// Numbers of the stand-in's JSON, read without converting a value that does not fit:
// a whole number within the given bounds, or none for a fraction, another type or a
// number out of range.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <optional>

namespace vantel {

inline std::optional<std::int64_t> wholeNumber(const nlohmann::json& value,
                                               std::int64_t low = std::numeric_limits<std::int64_t>::min(),
                                               std::int64_t high = std::numeric_limits<std::int64_t>::max()) {
    std::int64_t number = 0;
    if (value.is_number_unsigned()) {
        const std::uint64_t unsignedNumber = value.get<std::uint64_t>();
        if (unsignedNumber > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        number = static_cast<std::int64_t>(unsignedNumber);
    } else if (value.is_number_integer()) {
        number = value.get<std::int64_t>();
    } else {
        return std::nullopt;
    }
    if (number < low || number > high) return std::nullopt;
    return number;
}

// A member's whole number, `fallback` when the member is absent, none when it is there
// but not such a number.
inline std::optional<std::int64_t> wholeNumberMember(const nlohmann::json& object, const char* key,
                                                     std::int64_t fallback, std::int64_t low,
                                                     std::int64_t high) {
    if (!object.is_object()) return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end()) return fallback;
    return wholeNumber(*found, low, high);
}

}  // namespace vantel
