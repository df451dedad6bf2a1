// Whether a change of the note window's placeholder text is worth announcing.
#pragma once

#include <QString>

#include <optional>

namespace vantel::UnavailableStateAnnouncement {

// The new text, unless it is absent, empty, or the same as the previous one.
std::optional<QString> message(const std::optional<QString>& previous, const std::optional<QString>& next);

}  // namespace vantel::UnavailableStateAnnouncement
