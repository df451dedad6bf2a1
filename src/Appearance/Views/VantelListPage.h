// Dresses a list as a full page: no frame, 16 pixels at the leading and trailing edges.
#pragma once

class QAbstractScrollArea;

namespace vantel {

void vantelListPage(QAbstractScrollArea* list);

}  // namespace vantel
