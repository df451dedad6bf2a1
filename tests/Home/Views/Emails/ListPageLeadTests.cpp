// A list page's header and count heading are the list's first row: they scroll with the
// emails, take no selection, and every row command still names emails by their position.
#include "EmailListFixture.h"

#include "Appearance/Views/VantelPageHeader.h"
#include "Home/Views/Emails/HomeEmailList.h"
#include "Home/Views/Emails/HomeEmailListModel.h"
#include "Home/Views/Emails/HomeEmailListView.h"
#include "Home/Views/Emails/ScrollingLead.h"

#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

namespace vantel::test {
namespace {

// Turns the event loop until `done` holds; queued placing needs a few turns, never a clock.
template <typename Done>
bool until(Done done) {
    for (int i = 0; i < 500 && !done(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
    return done();
}

class ListPageTest : public EmailListTest {
protected:
    ListPageTest() {
        for (int i = 0; i < 30; ++i) file(QStringLiteral("m%1@x").arg(i), QStringLiteral("Acme"));
        for (int i = 0; i < 30; ++i) emails.push_back(email(QStringLiteral("m%1@x").arg(i)));
    }
    // The page as the Waiting page builds it, short enough to scroll.
    std::unique_ptr<HomeEmailListView> page(std::vector<ThreadItem> items) {
        header = new VantelPageHeader(QStringLiteral("Home"), QStringLiteral("Waiting"));
        const std::optional<QString> title =
            items.empty() ? std::nullopt : std::optional(HomeEmailListView::countText(int(items.size())));
        auto shown = std::make_unique<HomeEmailListView>(services, title, std::move(items), true, header);
        shown->resize(500, 300);
        shown->show();
        processEvents();
        return shown;
    }
    // Where the header stands, in the list's coordinates.
    static QPoint headerTop(HomeEmailList& list, QWidget& header) {
        return header.mapTo(list.window(), QPoint()) - list.mapTo(list.window(), QPoint());
    }
    std::vector<ThreadItem> emails;
    VantelPageHeader* header = nullptr;
};

TEST_F(ListPageTest, TheHeaderAndCountHeadingScrollAsTheFirstRow) {
    auto shown = page(emails);
    HomeEmailList& list = *shown->list();
    ASSERT_TRUE(list.lead());
    EXPECT_EQ(list.rows().rowCount(), 31) << "one lead row before the emails";
    EXPECT_EQ(list.rows().items().size(), 30u);
    const QModelIndex lead = list.rows().index(0);
    EXPECT_EQ(list.rows().flags(lead), Qt::NoItemFlags) << "the lead row cannot be selected";
    EXPECT_EQ(list.rowAt(lead), std::nullopt);
    EXPECT_EQ(list.rowAt(list.indexOf(3)), 3);
    EXPECT_EQ(list.titleLabel()->text(), "30 EMAILS");
    EXPECT_TRUE(list.lead()->lead()->isAncestorOf(list.titleLabel())) << "the count heading scrolls too";
    EXPECT_TRUE(list.lead()->lead()->isAncestorOf(header));

    // The lead row is as tall as header and heading; the first email starts under it.
    ASSERT_TRUE(until([&] { return list.rows().leadHeight() == list.lead()->height(); }));
    EXPECT_GT(list.lead()->height(), header->sizeHint().height());
    EXPECT_EQ(list.visualRect(list.indexOf(0)).top(), list.visualRect(lead).bottom() + 1);
    EXPECT_EQ(list.viewport()->y(), 0) << "nothing stands fixed above the rows";
    const int before = headerTop(list, *header).y();
    EXPECT_LE(before, list.visualRect(lead).top() + 1);

    // Scrolled down the header moves up with the rows; the wheel over it scrolls the list.
    QScrollBar* bar = list.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(40);
    EXPECT_EQ(headerTop(list, *header).y(), before - 40);
    EXPECT_LT(list.lead()->lead()->parentWidget()->width(), list.width()) << "the scroll bar stays in sight";
    QWheelEvent wheel(QPointF(20, 20), header->mapToGlobal(QPointF(20, 20)), {}, QPoint(0, -120),
                      Qt::NoButton, {}, Qt::NoScrollPhase, false);
    // Sent, a wheel event goes to its receiver alone: to where it arrives after passing up the header.
    QApplication::sendEvent(list.lead()->lead()->parentWidget(), &wheel);
    EXPECT_GT(bar->value(), 40);
    bar->setValue(bar->maximum());
    EXPECT_FALSE(list.lead()->lead()->parentWidget()->isVisible()) << "scrolled out of sight";

    // The accessible lead row reads the header's texts and the heading; email rows read themselves.
    const QString spoken = list.rows().data(lead, Qt::AccessibleTextRole).toString();
    EXPECT_TRUE(spoken.contains("Waiting")) << spoken.toStdString();
    EXPECT_TRUE(spoken.contains("30 EMAILS")) << spoken.toStdString();
    EXPECT_EQ(list.rows().data(list.indexOf(0), Qt::AccessibleTextRole).toString().section(", ", 0, 0),
              emails[0].title.value_or("No Subject"));
}

TEST_F(ListPageTest, KeysClicksAndPanelsNameEmailsNotListRows) {
    auto shown = page(emails);
    HomeEmailList& list = *shown->list();
    list.setFocus();
    list.setCurrentIndex(list.indexOf(1));
    EXPECT_EQ(list.selectedPick(), TodayPick::email(list.rowKey(1)));
    QTest::keyClick(&list, Qt::Key_Up);
    EXPECT_EQ(list.selectedPick(), TodayPick::email(list.rowKey(0)));
    QTest::keyClick(&list, Qt::Key_Up);
    EXPECT_EQ(list.selectedPick(), TodayPick::email(list.rowKey(0))) << "up from the first email stays there";
    EXPECT_EQ(list.verticalScrollBar()->value(), 0) << "with the header back in sight";
    QTest::keyClick(&list, Qt::Key_End);
    QTest::keyClick(&list, Qt::Key_Home);
    EXPECT_EQ(list.selectedPick(), TodayPick::email(list.rowKey(0)));
    EXPECT_EQ(list.quickActionRow(), 0);

    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_EQ(shown->editing().value(), list.rowKey(0));
    ASSERT_TRUE(until([&] { return list.panel() != nullptr; }));
    EXPECT_EQ(list.panel()->itemID(), emails[0].id);
    list.panelPopover()->close();
    processEvents();

    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(list.indexOf(2)).center());
    EXPECT_EQ(list.selectedPick(), TodayPick::email(list.rowKey(2)));
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(list.indexOf(2)).center());
    ASSERT_TRUE(until([&] { return list.panel() != nullptr; }));
    EXPECT_EQ(list.panel()->itemID(), emails[2].id);
    list.panelPopover()->close();
    processEvents();

    list.pointerEntered(emails[4].id);
    EXPECT_EQ(list.quickActionRow(), 4);
    EXPECT_NEAR(list.quickActionBar()->geometry().center().y(), list.visualRect(list.indexOf(4)).center().y(),
                1);
    EXPECT_EQ(list.rowAccess()->geometry().top(),
              list.viewport()->mapTo(list.parentWidget(), list.visualRect(list.indexOf(2)).topLeft()).y())
        << "the row's actions stand by the selected email";
}

TEST_F(ListPageTest, WithoutEmailsTheHeaderStaysAndTheHeadingGoes) {
    auto shown = page({});
    HomeEmailList& list = *shown->list();
    EXPECT_TRUE(list.isVisible()) << "the header is still the page's first row";
    EXPECT_FALSE(list.titleLabel()->isVisibleTo(list.lead()->lead()));
    EXPECT_EQ(list.rows().rowCount(), 1);
    ASSERT_TRUE(until([&] { return list.lead()->lead()->parentWidget()->isVisible(); }));
    EXPECT_TRUE(header->isVisible());
    list.setFocus();
    QTest::keyClick(&list, Qt::Key_Down);
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_EQ(list.selectedPick(), std::nullopt);
    EXPECT_EQ(shown->editing().value(), std::nullopt);

    // Emails arriving later come under the header, with their heading.
    list.setTitle(HomeEmailListView::countText(2));
    list.setItems({emails[0], emails[1]});
    EXPECT_TRUE(list.titleLabel()->isVisibleTo(list.lead()->lead()));
    EXPECT_EQ(list.rows().rowCount(), 3);
    ASSERT_TRUE(until([&] { return list.rows().leadHeight() == list.lead()->height(); }));
    EXPECT_EQ(list.visualRect(list.indexOf(0)).top(), list.rows().leadHeight());
}

}  // namespace
}  // namespace vantel::test
