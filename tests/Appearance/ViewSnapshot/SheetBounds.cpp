#include "ViewSnapshot/SheetBounds.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace vantel::SheetBounds {

namespace {

// A button in a scroll area is reached by scrolling it into view.
bool scrolls(const QWidget* button, const QWidget& window) {
    for (const QWidget* up = button->parentWidget(); up != nullptr && up != &window; up = up->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(up) != nullptr) return true;
    return false;
}

}  // namespace

QStringList problems(QWidget& window) {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    QStringList found;
    const QRect inside = window.rect();
    if (const QScreen* screen = window.screen()) {
        const QSize room = screen->availableGeometry().size();
        if (window.width() > room.width() || window.height() > room.height())
            found << QStringLiteral("the window (%1×%2) is larger than its screen (%3×%4)")
                         .arg(window.width())
                         .arg(window.height())
                         .arg(room.width())
                         .arg(room.height());
        // Shown, its title bar and its bottom edge are on the screen, and it stands no further
        // past a side than its frame's thin border.
        const QRect frame = window.frameGeometry();
        const QRect area = screen->availableGeometry();
        const int side = 2 * std::max(0, window.geometry().left() - frame.left());
        if (window.isVisible() && (frame.top() < area.top() || frame.bottom() > area.bottom() ||
                                   frame.left() < area.left() - side || frame.right() > area.right() + side))
            found << QStringLiteral("the window's frame at %1,%2 %3×%4 leaves its screen (%5,%6 %7×%8)")
                         .arg(frame.x())
                         .arg(frame.y())
                         .arg(frame.width())
                         .arg(frame.height())
                         .arg(area.x())
                         .arg(area.y())
                         .arg(area.width())
                         .arg(area.height());
    }
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&window) || button->size().isEmpty() || scrolls(button, window)) continue;
        const QRect at(button->mapTo(&window, QPoint(0, 0)), button->size());
        if (!inside.contains(at))
            found << QStringLiteral("\"%1\" at %2,%3 %4×%5 in a window %6×%7")
                         .arg(button->text().isEmpty() ? button->accessibleName() : button->text())
                         .arg(at.x())
                         .arg(at.y())
                         .arg(at.width())
                         .arg(at.height())
                         .arg(inside.width())
                         .arg(inside.height());
    }
    return found;
}

std::string report(QWidget& window) {
    return problems(window).join(QLatin1Char('\n')).toStdString();
}

QMessageBox* shownMessageBox() {
    for (int i = 0; i < 50; ++i) {
        QApplication::processEvents();
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible())
                return box;
    }
    return nullptr;
}

}  // namespace vantel::SheetBounds
