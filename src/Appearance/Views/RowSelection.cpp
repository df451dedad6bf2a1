/*
 * Fills a selected row with a translucent accent, stronger with keyboard focus, and leaves the
 * painter's state as it found it.
 */
#include "Appearance/Views/RowSelection.h"

#include "Appearance/VantelTheme.h"
#include "Appearance/Views/KitEnvironment.h"

#include <QPainter>
#include <QStyleOptionViewItem>
#include <QWidget>

namespace vantel {

void paintRowSelection(QPainter& painter, const QStyleOptionViewItem& option) {
    if (!(option.state & QStyle::State_Selected)) return;
    const QWidget* widget = option.widget;
    // The row's own focus state or the widget's is enough, so several selected rows share one
    // strength while the list has the keyboard.
    const bool focused = option.state & QStyle::State_HasFocus || (widget && widget->hasFocus());
    const ThemeAppearance appearance = widget ? KitEnvironment::appearance(widget) : ThemeAppearance{};
    QColor fill = VantelTheme::color(VantelTheme::Token::accent, appearance);
    fill.setAlphaF(focused ? 0.22 : 0.12);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    // A row of 200 by 24 gets a box of 196 by 22.
    painter.drawRoundedRect(QRectF(option.rect).adjusted(2, 1, -2, -1), 6, 6);
    painter.restore();
}

}  // namespace vantel
