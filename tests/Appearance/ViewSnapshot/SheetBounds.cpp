#include "ViewSnapshot/SheetBounds.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <set>
#include <vector>

namespace vantel::SheetBounds {

namespace {

// A button in a scroll area is reached by scrolling it into view.
bool scrolls(const QWidget* button, const QWidget& window) {
    for (const QWidget* up = button->parentWidget(); up != nullptr && up != &window; up = up->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(up) != nullptr) return true;
    return false;
}

// The one button order and form of every sheet: Cancel, OK and the default in a button row
// (QDialogButtonBox) in their roles, no icons there, and the fields that start a row at one
// left edge (a combo box's or spin box's own line belongs to it).
bool isField(const QWidget* widget) {
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return !qobject_cast<const QComboBox*>(line->parentWidget()) &&
               !qobject_cast<const QAbstractSpinBox*>(line->parentWidget());
    return qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
}

QString describe(const QWidget* widget) {
    QString name = widget->accessibleName();
    if (name.isEmpty())
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) name = button->text();
    if (name.isEmpty()) name = widget->objectName();
    return QStringLiteral("%1 \u201C%2\u201D")
        .arg(QString::fromLatin1(widget->metaObject()->className()), name);
}

QStringList looks(const QWidget& window) {
    QStringList found;
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        if (!button->isVisibleTo(&window)) continue;
        const auto* box = qobject_cast<const QDialogButtonBox*>(button->parentWidget());
        const QString title = button->text().remove(QLatin1Char('&'));
        // A dialog makes the focused button its default for the while (Return presses it).
        const bool focused = button->window()->focusWidget() == button;
        const bool isDefault = button->isDefault() && !(button->autoDefault() && focused);
        // Buttons of a list's rows (in a scroll area) are the list's, not the sheet's answers.
        if (!box && scrolls(button, window)) continue;
        if (!box) {
            if (title == QStringLiteral("Cancel") || title == QStringLiteral("OK") || isDefault)
                found << describe(button) + QStringLiteral(" is outside the button row");
            continue;
        }
        const QDialogButtonBox::ButtonRole role = box->buttonRole(button);
        if (title == QStringLiteral("Cancel") && role != QDialogButtonBox::RejectRole)
            found << describe(button) + QStringLiteral(" does not cancel");
        if (isDefault && (role == QDialogButtonBox::ResetRole || role == QDialogButtonBox::ActionRole ||
                          role == QDialogButtonBox::HelpRole))
            found << describe(button) + QStringLiteral(" is the default but does not answer");
        if (!button->icon().isNull()) found << describe(button) + QStringLiteral(" has an icon");
    }

    // The fields that start a row: no other field left of them on the same line.
    struct Field {
        const QWidget* widget;
        QRect box;
    };
    std::vector<Field> fields;
    for (const QWidget* widget : window.findChildren<QWidget*>())
        if (isField(widget) && widget->isVisibleTo(&window) && !scrolls(widget, window))
            fields.push_back({widget, QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size())});
    const Field* first = nullptr;
    std::set<int> edges;
    for (const Field& field : fields) {
        const bool follows = std::any_of(fields.begin(), fields.end(), [&](const Field& other) {
            return &other != &field && other.box.right() < field.box.left() &&
                   other.box.top() < field.box.bottom() && field.box.top() < other.box.bottom();
        });
        if (follows) continue;
        if (!first) first = &field;
        if (edges.insert(field.box.left()).second && edges.size() > 1)
            found << QStringLiteral("%1 starts at x %2, %3 at x %4")
                         .arg(describe(field.widget))
                         .arg(field.box.left())
                         .arg(describe(first->widget))
                         .arg(first->box.left());
    }
    return found;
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
    found += looks(window);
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
