/*
 * Gives a button that opens a popup an accessible interface which adds the popup as its last child
 * while it is visible. expose() records the popup in a dynamic property and setActions() keeps
 * further actions in a table keyed by button. The factory accepts a button that has the property
 * or is a MenuToolButton, and the MenuOwner it makes reads property and table afresh at each
 * query. The actions MenuOwner handles itself are queued on the button, not run inside the
 * client's call.
 */
#include "Appearance/Views/MenuAccessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>

#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <algorithm>

namespace vantel::MenuAccessibility {

namespace {

constexpr const char* menuProperty = "vantelExposedMenu";

// The further actions of each exposed button, dropped with the button.
QHash<const QObject*, std::vector<AccessibilityAction>>& extraActions() {
    static QHash<const QObject*, std::vector<AccessibilityAction>> table;
    return table;
}

// The popup given to expose(), else a MenuToolButton's own menu.
QWidget* exposedMenu(const QObject* object) {
    // A null popup fails this cast as an unset property does, so a MenuToolButton then falls back
    // to its own menu.
    if (auto* popup = qobject_cast<QWidget*>(object->property(menuProperty).value<QObject*>())) return popup;
    if (auto* button = qobject_cast<const MenuToolButton*>(object)) return button->menu();
    return nullptr;
}

class MenuOwner final : public QAccessibleWidget {
public:
    MenuOwner(QAbstractButton* button, QAccessible::Role role) : QAccessibleWidget(button, role) {}

    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
    QWidget* openMenu() const {
        QWidget* menu = exposedMenu(object());
        return menu != nullptr && menu->isVisible() ? menu : nullptr;
    }

    QString text(QAccessible::Text t) const override {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty()) text = button()->text();
        return text;
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.hasPopup = true;
        s.expanded = openMenu() != nullptr;
        s.pressed = button()->isDown();
        return s;
    }
    // The popup sits one past the widget's own children: with two of those, an open popup makes
    // the count 3 and is child 2; once hidden, the count is 2 and child 2 is null. child() and
    // indexOfChild() must keep to the same numbering.
    int childCount() const override {
        return QAccessibleWidget::childCount() + (openMenu() != nullptr ? 1 : 0);
    }
    QAccessibleInterface* child(int index) const override {
        const int own = QAccessibleWidget::childCount();
        if (index < own) return QAccessibleWidget::child(index);
        if (index == own)
            if (QWidget* menu = openMenu()) return QAccessible::queryAccessibleInterface(menu);
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (QWidget* menu = openMenu(); menu != nullptr && child != nullptr && child->object() == menu)
            return QAccessibleWidget::childCount();
        return QAccessibleWidget::indexOfChild(child);
    }

    QStringList actionNames() const override {
        QStringList names{pressAction()};
        // Only a QMenu gets this action; any other popup is opened by the press, which clicks the
        // button.
        if (qobject_cast<QMenu*>(exposedMenu(object())) != nullptr) names << showMenuAction();
        for (const AccessibilityAction& extra : extraActions().value(object())) names << extra.name;
        return names;
    }
    void doAction(const QString& action) override {
        // Guarded pointers, because the button or its menu may be deleted before the queued call
        // runs.
        QPointer<QAbstractButton> target = button();
        QPointer<QMenu> menu = qobject_cast<QMenu*>(exposedMenu(object()));
        // Queued: the client's call returns at once instead of waiting for the menu to close.
        const bool instant =
            qobject_cast<QToolButton*>(target.data()) != nullptr &&
            static_cast<QToolButton*>(target.data())->popupMode() == QToolButton::InstantPopup;
        // The order of the branches matters: on an instant-popup button a press opens the menu
        // here and never reaches click() below, and a further action is matched before the plain
        // press.
        if (menu && (action == showMenuAction() || (action == pressAction() && instant))) {
            QMetaObject::invokeMethod(
                target,
                [target, menu] {
                    if (target && menu) menu->popup(target->mapToGlobal(QPoint(0, target->height())));
                },
                Qt::QueuedConnection);
        } else if (const auto extras = extraActions().value(object());
                   std::any_of(extras.begin(), extras.end(),
                               [&](const AccessibilityAction& a) { return a.name == action; })) {
            for (const AccessibilityAction& extra : extras)
                if (extra.name == action) {
                    // The button is the call's context, so deleting it first drops the call. Of
                    // several actions with the same name, the first one runs.
                    QMetaObject::invokeMethod(target, extra.run, Qt::QueuedConnection);
                    break;
                }
        } else if (action == pressAction()) {
            QMetaObject::invokeMethod(
                target,
                [target] {
                    if (target) target->click();
                },
                Qt::QueuedConnection);
        } else {
            QAccessibleWidget::doAction(action);
        }
    }
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    auto* button = qobject_cast<QAbstractButton*>(object);
    // The property counts as set even when it holds a null popup, so a button exposed before its
    // popover exists is still taken. Returning null leaves other buttons to Qt's own interfaces.
    if (button == nullptr ||
        !(button->property(menuProperty).isValid() || qobject_cast<MenuToolButton*>(button)))
        return nullptr;
    const bool instant = qobject_cast<QToolButton*>(button) != nullptr &&
                         static_cast<QToolButton*>(button)->popupMode() == QToolButton::InstantPopup;
    // The role is fixed when the interface is made, so the popup mode has to be set before the
    // first query.
    return new MenuOwner(button, instant ? QAccessible::ButtonMenu : QAccessible::Button);
}

}  // namespace

void install() {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

void expose(QAbstractButton* button, QWidget* popup) {
    install();
    button->setProperty(menuProperty, QVariant::fromValue<QObject*>(popup));
    // A popover made for one opening is deleted when it closes: the button forgets it then,
    // or the next query by an assistive technology would read the freed popover.
    if (popup == nullptr) return;
    QObject::connect(popup, &QObject::destroyed, button, [button, popup] {
        // Clears the property only if it still names this popup: a newer one may have been given
        // before the old one was destroyed, and it must stay.
        if (button->property(menuProperty).value<QObject*>() == popup)
            button->setProperty(menuProperty, QVariant::fromValue<QObject*>(nullptr));
    });
}

void setActions(QAbstractButton* button, std::vector<AccessibilityAction> actions) {
    // Later calls replace the list and reuse the first call's cleanup. Without that removal, a new
    // button at the same address would inherit the old one's actions.
    const bool first = !extraActions().contains(button);
    extraActions().insert(button, std::move(actions));
    if (first) QObject::connect(button, &QObject::destroyed, [button] { extraActions().remove(button); });
}

}  // namespace vantel::MenuAccessibility

namespace vantel {

MenuToolButton::MenuToolButton(QWidget* parent) : QToolButton(parent) {
    MenuAccessibility::install();
}

PopupPushButton::PopupPushButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    // Marks the button for the factory from the start, so an early query already makes a
    // MenuOwner, which finds the popover once it is given.
    MenuAccessibility::expose(this, nullptr);
}

}  // namespace vantel
