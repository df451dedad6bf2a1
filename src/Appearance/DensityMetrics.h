// The editor's spacing in points: text insets, and extra space between lines and after
// paragraphs.
#pragma once

#include <QtGlobal>

namespace vantel {

struct DensityMetrics {
    qreal gutter = 0;       // left and right text inset
    qreal topInset = 0;     // top text inset
    qreal bottomInset = 0;  // space below the text, always equal to topInset
    qreal lineSpacing = 0;
    qreal paragraphSpacing = 0;

    bool operator==(const DensityMetrics&) const = default;
};

}  // namespace vantel
