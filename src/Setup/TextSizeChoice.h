// The editor text size as setup offers it: three steps of 11, 12 and 14 points.
#pragma once

#include <array>
#include <cmath>

namespace vantel {

enum class TextSizeChoice { small, medium, large };

inline constexpr std::array<TextSizeChoice, 3> allTextSizeChoices{
    TextSizeChoice::small, TextSizeChoice::medium, TextSizeChoice::large};

constexpr double points(TextSizeChoice size) {
    switch (size) {
        case TextSizeChoice::small:
            return 11.0;
        case TextSizeChoice::medium:
            return 12.0;
        case TextSizeChoice::large:
            return 14.0;
    }
    return 12.0;
}

// The nearest step; a size exactly between two steps takes the smaller one.
inline TextSizeChoice textSizeChoice(double size) {
    TextSizeChoice candidate =
        std::abs(12.0 - size) < std::abs(11.0 - size) ? TextSizeChoice::medium : TextSizeChoice::small;
    if (std::abs(14.0 - size) < std::abs(points(candidate) - size)) candidate = TextSizeChoice::large;
    return candidate;
}

}  // namespace vantel
