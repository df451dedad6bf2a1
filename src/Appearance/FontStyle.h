// The editor's font: the system font in one of three designs, or the user's own font.
#pragma once

#include "Support/RawValues.h"

namespace vantel {

enum class FontStyle { system, serif, monospaced, own };

template <>
struct RawValues<FontStyle> {
    static constexpr std::array<std::pair<FontStyle, const char*>, 4> table{{
        {FontStyle::system, "system"},
        {FontStyle::serif, "serif"},
        {FontStyle::monospaced, "monospaced"},
        {FontStyle::own, "own"},
    }};
};

}  // namespace vantel
