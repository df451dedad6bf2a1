/*
 * Checks what assistive technology sees of a button that opens a menu or a popover: the open popup
 * is the button's accessible child, and a closed or deleted one is not. The popup reaches the
 * button either through setMenu() or through MenuAccessibility::expose(). Each test shows a real
 * window, lets events settle, and keeps one interface or action pointer while the popup's state
 * changes under it.
 */
#include "Appearance/Views/MenuAccessibility.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QFrame>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace vantel {
namespace {

// Handling one event can post another, so a single pass may stop halfway through a show or a
// close. Five passes are a fixed number, not a wait for a condition.
void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

QStringList itemNames(QAccessibleInterface* menu) {
    QStringList names;
    for (int i = 0; i < menu->childCount(); ++i) names << menu->child(i)->text(QAccessible::Name);
    return names;
}

TEST(MenuAccessibility, AnOpenMenuIsTheButtonsChildAndShowMenuOpensIt) {
    QWidget window;
    auto* more = new MenuToolButton(&window);
    more->setAccessibleName(QStringLiteral("More"));
    more->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(more);
    menu->addAction(QStringLiteral("History…"));
    menu->addAction(QStringLiteral("Delete"));
    more->setMenu(menu);
    window.show();
    settle();

    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(more);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(QAccessible::Name), QStringLiteral("More"));
    EXPECT_EQ(button->childCount(), 0) << "nothing while closed";
    QAccessibleActionInterface* actions = button->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));

    // An instant-popup button's press opens its menu, as a pointer press does.
    actions->doAction(QAccessibleActionInterface::pressAction());
    settle();
    ASSERT_TRUE(menu->isVisible());
    ASSERT_EQ(button->childCount(), 1);
    QAccessibleInterface* shown = button->child(0);
    EXPECT_EQ(shown->object(), menu);
    EXPECT_EQ(button->indexOfChild(shown), 0);
    EXPECT_EQ(itemNames(shown), (QStringList{"History…", "Delete"}));
    // The same interface pointer is asked again after the close, so the child count has to follow
    // the menu's visibility and not what was found at the first query.
    menu->close();
    settle();
    EXPECT_EQ(button->childCount(), 0);
}

// A popover made for one opening is deleted when it closes; the button's interface must not
// read it afterwards (assistive technologies ask again at any time).
TEST(MenuAccessibility, APopoverDeletedOnCloseIsForgotten) {
    QWidget window;
    auto* chip = new QPushButton(&window);
    MenuAccessibility::expose(chip, nullptr);  // before anything makes the button's interface
    chip->setText(QStringLiteral("Details"));
    window.show();
    settle();
    auto* popover = new QFrame(&window, Qt::Tool);  // the app's is a popup, which offscreen closes at once
    popover->setAttribute(Qt::WA_DeleteOnClose);
    // A second call for the same button replaces the null given above, even though the text was
    // set in between.
    MenuAccessibility::expose(chip, popover);
    popover->show();
    settle();
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(chip);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->childCount(), 1);
    EXPECT_TRUE(button->state().expanded);

    QPointer<QFrame> watched(popover);
    popover->close();
    // With WA_DeleteOnClose, close() only posts the deletion. No event loop is running here to
    // deliver it, so it is sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(watched.isNull());
    EXPECT_EQ(button->childCount(), 0);
    EXPECT_FALSE(button->state().expanded);
    EXPECT_TRUE(button->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
}

TEST(MenuAccessibility, AnOtherButtonKeepsItsClickAndOpensItsMenuOnShowMenu) {
    QWidget window;
    auto* chip = new MenuToolButton(&window);
    auto* menu = new QMenu(chip);
    MenuAccessibility::expose(chip, menu);  // a menu of its own, not setMenu()
    chip->setText(QStringLiteral("notes.txt"));
    menu->addAction(QStringLiteral("Open"));
    int clicks = 0;
    QObject::connect(chip, &QToolButton::clicked, [&] { ++clicks; });
    window.show();
    settle();
    QAccessibleActionInterface* actions = QAccessible::queryAccessibleInterface(chip)->actionInterface();
    // The menu was not given through setMenu() and the popup mode was left alone, so a press is an
    // ordinary click: the counter goes to 1 and the menu stays shut.
    actions->doAction(QAccessibleActionInterface::pressAction());
    settle();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(menu->isVisible());
    actions->doAction(QAccessibleActionInterface::showMenuAction());
    settle();
    EXPECT_TRUE(menu->isVisible());
    // No accessible name was set here, so the name comes from the button's text.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(chip)->text(QAccessible::Name),
              QStringLiteral("notes.txt"));
    menu->close();
}

}  // namespace
}  // namespace vantel
