// The note window's default content size.
#pragma once

#include "Support/RawValues.h"

#include <QSize>

namespace vantel {

enum class WindowSizePreset { compact, comfortable, large };

// The array's length is written out, so a new preset needs it raised along with a new row here and
// a case in size().
template <>
struct RawValues<WindowSizePreset> {
    static constexpr std::array<std::pair<WindowSizePreset, const char*>, 3> table{{
        {WindowSizePreset::compact, "compact"},
        {WindowSizePreset::comfortable, "comfortable"},
        {WindowSizePreset::large, "large"},
    }};
};

inline QSize size(WindowSizePreset preset) {
    switch (preset) {
        case WindowSizePreset::compact:
            return {400, 460};
        case WindowSizePreset::comfortable:
            return {480, 560};
        case WindowSizePreset::large:
            return {640, 720};
    }
    // Reached only by a value outside the enumerators; a default QSize is invalid, (-1, -1),
    // rather than empty at zero.
    return {};
}

}  // namespace vantel
