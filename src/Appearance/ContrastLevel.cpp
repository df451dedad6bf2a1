/*
 * Grades a contrast ratio against inclusive thresholds: a ratio of exactly 3 is low for text but
 * good for the accent.
 */
#include "Appearance/ContrastLevel.h"

namespace vantel {

Contrast textContrast(double ratio) {
    const ContrastLevel level = ratio >= 4.5 ? ContrastLevel::good
                                : ratio >= 3 ? ContrastLevel::low
                                             : ContrastLevel::poor;
    return {ratio, level};
}

Contrast accentContrast(double ratio) {
    return {ratio, ratio >= 3 ? ContrastLevel::good : ContrastLevel::poor};
}

}  // namespace vantel
