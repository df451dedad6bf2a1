// The edge of Mail's main window that the note window snaps to.
#pragma once

#include "Support/RawValues.h"

namespace vantel {

enum class MailSnapSide { off, left, right, top, bottom };

template <>
struct RawValues<MailSnapSide> {
    static constexpr std::array<std::pair<MailSnapSide, const char*>, 5> table{{
        {MailSnapSide::off, "off"},
        {MailSnapSide::left, "left"},
        {MailSnapSide::right, "right"},
        {MailSnapSide::top, "top"},
        {MailSnapSide::bottom, "bottom"},
    }};
};

}  // namespace vantel
