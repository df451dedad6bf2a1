// The edge of the mail client's main window that the note window snaps to.
#pragma once

#include "Support/RawValues.h"

#include <QString>

#include <optional>

namespace vantel {

namespace MailSnapping {

// Whether the note window can be moved beside the mail client's: only where Vantel's own
// windows are X11 windows (an X11 session, or Vantel on Xwayland).
bool available();
// A test's desktop in place of the platform's answer (none: ask the platform again).
void setAvailableForTesting(std::optional<bool> available);
// Names the chosen mail client.
QString unavailableNotice();

}  // namespace MailSnapping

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
