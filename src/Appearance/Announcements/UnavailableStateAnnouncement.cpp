/*
 * Filters placeholder changes: "A" to "B" yields "B", while "A" to "A", or to an empty text,
 * yields nothing.
 */
#include "Appearance/Announcements/UnavailableStateAnnouncement.h"

namespace vantel::UnavailableStateAnnouncement {

std::optional<QString> message(const std::optional<QString>& previous, const std::optional<QString>& next) {
    if (!next || next->isEmpty()) return std::nullopt;
    if (previous == next) return std::nullopt;
    return next;
}

}  // namespace vantel::UnavailableStateAnnouncement
