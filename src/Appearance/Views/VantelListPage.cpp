/*
 * Replaces a list's side margins and removes its frame, keeping the top and bottom margins it had.
 */
#include "Appearance/Views/VantelListPage.h"

#include <QAbstractScrollArea>

namespace vantel {

void vantelListPage(QAbstractScrollArea* list) {
    list->setFrameShape(QFrame::NoFrame);
    const QMargins margins = list->contentsMargins();
    list->setContentsMargins(16, margins.top(), 16, margins.bottom());
}

}  // namespace vantel
