/*
 * Builds the scan line for each state, setting the text and the paused flag together so that they
 * agree.
 */
#include "App/Shell/Tray/ScanLine.h"

namespace vantel {

ScanLine ScanLine::scanning(int done, int total) {
    return {QStringLiteral("Scanning… %1 of %2").arg(done).arg(total), false};
}

ScanLine ScanLine::counting() {
    return {QStringLiteral("Scanning…"), false};
}

ScanLine ScanLine::pausedBecause(const std::optional<QString>& reason) {
    return {reason.value_or(QStringLiteral("Paused")), true};
}

}  // namespace vantel
