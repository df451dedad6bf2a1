// The fill of a selected row in the painted lists: the accent, stronger while the list
// has the keyboard, in a rounded box just inside the row.
#pragma once

class QPainter;
class QStyleOptionViewItem;

namespace vantel {

// Paints nothing unless the option's row is selected.
void paintRowSelection(QPainter& painter, const QStyleOptionViewItem& option);

}  // namespace vantel
