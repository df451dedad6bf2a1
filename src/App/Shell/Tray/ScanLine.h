// The tray menu's line about a running inbox scan: its text and whether "Resume" (a
// paused scan) or "Pause" follows. A finished or idle scan has no line.
#pragma once

#include <QString>

#include <optional>

namespace vantel {

struct ScanLine {
    QString text;
    bool paused = false;
    bool operator==(const ScanLine&) const = default;

    static ScanLine scanning(int done, int total);
    static ScanLine counting();
    // The reason, or "Paused" when there is none.
    static ScanLine pausedBecause(const std::optional<QString>& reason);
};

}  // namespace vantel
