// The tags bar's layout: children at their ideal size, left to right, wrapping onto the
// next line when the width runs out (the same line breaking as WrapRow). One spacing
// serves between neighbours and between lines; children share their line's top edge,
// and the layout asks for its widest line even when a lone child overflows the width.
#pragma once

#include "Appearance/Views/WrapRow.h"

namespace vantel {

class FlowLayout : public WrapRow {
    Q_OBJECT
public:
    explicit FlowLayout(int spacing, QWidget* parent = nullptr);
};

}  // namespace vantel
