/*
 * Maps a placeholder's severity to the tint of its empty state; a value outside the enum passes
 * the switch and comes out neutral.
 */
#include "Appearance/States/UnavailableContent.h"

namespace vantel {

VantelStateSeverity UnavailableContent::stateSeverity(Severity severity) {
    switch (severity) {
        case Severity::waiting:
            return VantelStateSeverity::neutral;
        case Severity::attention:
            return VantelStateSeverity::attention;
        case Severity::error:
            return VantelStateSeverity::error;
    }
    return VantelStateSeverity::neutral;
}

}  // namespace vantel
