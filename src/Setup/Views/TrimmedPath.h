// The start of a path up to a fraction of its length, as a polyline: how the choice
// word's wave and the logo's strokes are drawn in.
#pragma once

#include <QPainterPath>

#include <algorithm>

namespace vantel {

inline QPainterPath trimmedPath(const QPainterPath& path, double fraction) {
    QPainterPath part;
    if (fraction <= 0 || path.isEmpty()) return part;
    const int steps = std::max(16, static_cast<int>(path.length() * 2));
    part.moveTo(path.pointAtPercent(0));
    for (int i = 1; i <= steps; ++i) {
        const double t = std::min(fraction, static_cast<double>(i) / steps);
        part.lineTo(path.pointAtPercent(t));
        if (t >= fraction) break;
    }
    return part;
}

}  // namespace vantel
