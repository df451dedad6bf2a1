// The verdict on the contrast of an editor colour against the editor background.
#pragma once

namespace vantel {

enum class ContrastLevel { good, low, poor };

struct Contrast {
    double ratio = 1;
    ContrastLevel level = ContrastLevel::good;

    bool operator==(const Contrast&) const = default;
};

// Text needs 4.5 to be good and 3 to be low; the accent needs 3 and is never low.
Contrast textContrast(double ratio);
Contrast accentContrast(double ratio);

}  // namespace vantel
