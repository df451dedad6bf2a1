/*
 * Sets up WrapRow with one spacing for both directions and fixed rules.
 */
#include "Notes/Organizer/Views/FlowLayout.h"

namespace vantel {

FlowLayout::FlowLayout(int spacing, QWidget* parent)
    : WrapRow(spacing, spacing, Rules{.centresOnLine = false, .limitsWidthToOffered = false}, parent) {}

}  // namespace vantel
