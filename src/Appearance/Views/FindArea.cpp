/*
 * Ties a find action to a widget by being its child, so that in() can discover it among a window's
 * children and it is destroyed along with the widget.
 */
#include "Appearance/Views/FindArea.h"

#include <QApplication>
#include <QWidget>

namespace vantel {

FindArea::FindArea(QWidget* area, std::function<void()> open) : QObject(area), open_(std::move(open)) {}

QWidget* FindArea::area() const {
    // The constructor accepts only a QWidget as parent, so the cast holds unless this object is
    // reparented.
    return static_cast<QWidget*>(parent());
}

FindArea* FindArea::in(QWidget* window) {
    if (!window) return nullptr;
    const QList<FindArea*> areas = window->findChildren<FindArea*>();
    QWidget* focus = QApplication::focusWidget();
    for (FindArea* area : areas)
        if (focus && focus->window() == window && area->area()->isAncestorOf(focus)) return area;
    for (FindArea* area : areas)
        if (area->area()->isVisible()) return area;
    return nullptr;
}

}  // namespace vantel
