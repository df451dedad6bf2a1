/*
 * Checks the accessible interface that ScrollAreaAccessibility gives a plain scroll area: the
 * viewport comes first, then a visible scroll bar's container, and an index outside that range
 * gives null. The first test keeps one interface while the content shrinks and the bar hides; the
 * second looks up children by screen position and confirms that other scrolling widgets keep their
 * own roles.
 */
#include "Appearance/Views/ScrollAreaAccessibility.h"

#include <QAccessible>
#include <QApplication>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace vantel {
namespace {

void settleScroll() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// The page is returned without a parent; the scroll area takes ownership in setWidget().
QWidget* tallPage(int height) {
    auto* made = new QWidget;
    made->setFixedSize(150, height);
    return made;
}

// A screen reader counted the area's children while its page was tall, then asks for the
// last of them after a short page replaced it and the scroll bar hid.
TEST(ScrollAreaAccessibility, AChildAskedForPastTheLastIsNoneOnceTheBarHides) {
    // Comes before the first query, because Qt caches an object's interface once it is made. Both
    // tests call it in one process, so a repeated call has to be harmless.
    ScrollAreaAccessibility::install();
    QScrollArea area;
    // With the horizontal bar ruled out, the child count can only be the viewport plus the
    // vertical bar: 2 or 1.
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.resize(200, 120);
    area.setWidget(tallPage(1000));
    area.show();
    settleScroll();
    ASSERT_TRUE(area.verticalScrollBar()->isVisible());

    QAccessibleInterface* scroll = QAccessible::queryAccessibleInterface(&area);
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->role(), QAccessible::Client);
    ASSERT_EQ(scroll->childCount(), 2);
    EXPECT_EQ(scroll->child(0)->object(), area.viewport());
    // The child is the container Qt puts around the bar, not the bar itself.
    EXPECT_EQ(scroll->child(1)->object(), area.verticalScrollBar()->parentWidget());
    EXPECT_EQ(scroll->indexOfChild(scroll->child(1)), 1);

    // takeWidget() hands ownership back, so the old page has to be deleted here.
    delete area.takeWidget();
    area.setWidget(tallPage(40));
    settleScroll();
    ASSERT_FALSE(area.verticalScrollBar()->isVisible());
    EXPECT_EQ(scroll->childCount(), 1);
    EXPECT_EQ(scroll->child(1), nullptr);
    EXPECT_EQ(scroll->child(2), nullptr);
    EXPECT_EQ(scroll->child(-1), nullptr);
    EXPECT_EQ(scroll->child(0)->object(), area.viewport());
    EXPECT_EQ(scroll->child(0)->parent(), scroll);
}

// The point a client asks about finds the viewport; text edits and lists keep Qt's interfaces.
TEST(ScrollAreaAccessibility, ChildAtFindsTheViewportAndOtherAreasKeepTheirOwn) {
    ScrollAreaAccessibility::install();
    QScrollArea area;
    area.setWidget(tallPage(1000));
    area.resize(200, 120);
    area.show();
    settleScroll();
    QAccessibleInterface* scroll = QAccessible::queryAccessibleInterface(&area);
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->childAt(-10000, -10000), nullptr);
    // childAt() takes screen coordinates, so the viewport's centre is mapped to global ones first.
    const QPoint middle = area.viewport()->mapToGlobal(area.viewport()->rect().center());
    QAccessibleInterface* hit = scroll->childAt(middle.x(), middle.y());
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->object(), area.viewport());

    QTextEdit edit;
    QListView list;
    // Both classes derive from QAbstractScrollArea, as QScrollArea does, so an interface chosen by
    // that base would have changed their roles as well.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&edit)->role(), QAccessible::EditableText);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&list)->role(), QAccessible::List);
}

}  // namespace
}  // namespace vantel
