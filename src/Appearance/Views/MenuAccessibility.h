// Menus and popovers that open from a button (a "More" button, a context menu, a popover)
// are popups, and an accessibility client walking the application's tree never meets
// them: popups are not among the application's windows, and a plain button lists no
// children. expose() makes such a popup, while it is open, the button's child, so its
// controls can be found and pressed like those of the menu bar; for a menu the button also
// gets a "ShowMenu" action that opens it (its own press keeps what a click does). Main
// thread only.
#pragma once

#include "Appearance/Views/MenuCommand.h"

#include <QPushButton>
#include <QToolButton>

class QAbstractButton;

namespace vantel {

namespace MenuAccessibility {

// Call first thing after making the button (its accessible interface is made once, at the
// first query: setting its accessible name already queries it); the menu should be the
// button's child. The button must be of a class of its own (a Q_OBJECT subclass): for Qt's
// own classes the toolkit's interfaces are found first.
// The popup may be none at first and given when it opens (a popover made each time).
void expose(QAbstractButton* button, QWidget* popup);
// Further named accessibility actions of an exposed button, after its press (and
// ShowMenu): the commands of its menu an assistive technology may run directly.
void setActions(QAbstractButton* button, std::vector<AccessibilityAction> actions);
void install();

}  // namespace MenuAccessibility

// A tool button whose own menu (setMenu) is exposed this way, without expose().
class MenuToolButton final : public QToolButton {
    Q_OBJECT
public:
    explicit MenuToolButton(QWidget* parent = nullptr);
};

// A push button whose popover is given with expose() when it opens.
class PopupPushButton final : public QPushButton {
    Q_OBJECT
public:
    explicit PopupPushButton(const QString& text, QWidget* parent = nullptr);
};

}  // namespace vantel
