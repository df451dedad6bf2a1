// How tightly the editor sets its text.
#pragma once

#include "Appearance/DensityMetrics.h"
#include "Support/RawValues.h"

namespace vantel {

// Names the editor densities, the strings they are stored under and the spacing each one stands
// for.
enum class EditorDensity { compact, relaxed, spacious };

template <>
struct RawValues<EditorDensity> {
    static constexpr std::array<std::pair<EditorDensity, const char*>, 3> table{{
        {EditorDensity::compact, "compact"},
        {EditorDensity::relaxed, "relaxed"},
        {EditorDensity::spacious, "spacious"},
    }};
};

// The numbers follow the field order of DensityMetrics: relaxed has 20 at the sides, 12 above and
// below, 3 between lines and 2 after paragraphs.
constexpr DensityMetrics metrics(EditorDensity density) {
    switch (density) {
        case EditorDensity::compact:
            return {16, 8, 8, 1, 0};
        case EditorDensity::relaxed:
            return {20, 12, 12, 3, 2};
        case EditorDensity::spacious:
            return {28, 18, 18, 6, 4};
    }
    return {};
}

}  // namespace vantel
