// The sidebar modes, in their order: notes, lists and the status board.
#pragma once

#include <QString>

#include <array>
#include <optional>

namespace vantel {

enum class SidebarMode { notes, chains, tracker };

inline constexpr std::array<SidebarMode, 3> allSidebarModes{SidebarMode::notes, SidebarMode::chains,
                                                            SidebarMode::tracker};

QString rawValue(SidebarMode mode);
// Exactly one of the raw values, letter case included; nothing otherwise.
std::optional<SidebarMode> sidebarModeFromRaw(const QString& raw);

}  // namespace vantel
