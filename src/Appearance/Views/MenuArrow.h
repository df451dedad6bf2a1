// Room for the down arrow of a tool button that opens its menu on a press: the style draws
// that arrow in the button's bottom corner over the label, flush with the edge; the label
// here keeps clear of it and the arrow sits centred at the trailing end.
#pragma once

class QToolButton;

namespace vantel::MenuArrow {

constexpr int room = 14;  // pixels beside the label for the arrow

void giveRoom(QToolButton* button);

}  // namespace vantel::MenuArrow
