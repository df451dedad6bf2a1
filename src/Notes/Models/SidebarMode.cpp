/*
 * Converts sidebar modes to and from their raw text, with rawValue() as the single table for both
 * directions.
 */
#include "Notes/Models/SidebarMode.h"

namespace vantel {

QString rawValue(SidebarMode mode) {
    switch (mode) {
        case SidebarMode::notes:
            return QStringLiteral("notes");
        case SidebarMode::chains:
            return QStringLiteral("chains");
        case SidebarMode::tracker:
            return QStringLiteral("tracker");
    }
    return {};
}

std::optional<SidebarMode> sidebarModeFromRaw(const QString& raw) {
    // Comparing against rawValue() keeps both directions in step; "Notes" or empty text matches no
    // mode.
    for (SidebarMode mode : allSidebarModes)
        if (rawValue(mode) == raw) return mode;
    return std::nullopt;
}

}  // namespace vantel
