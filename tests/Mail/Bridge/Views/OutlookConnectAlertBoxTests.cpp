#include "Mail/Bridge/Views/OutlookConnectAlertBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace vantel {
namespace {

// Answers the next modal box with the given key, or by clicking the named button.
void answerNextBox(std::function<void(QMessageBox&)> answer) {
    QTimer::singleShot(50, [answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        answer(*box);
    });
}

TEST(OutlookConnectAlertBox, ReturnAndEscapeSayNotNowOnlyConnectConnects) {
    OutlookConnectAlertBox alert;
    answerNextBox([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); });
    EXPECT_FALSE(alert.askToConnect("Let Outlook show you which email is open?", ""));
    answerNextBox([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); });
    EXPECT_FALSE(alert.askToConnect("Let Outlook show you which email is open?", ""));
    answerNextBox([](QMessageBox& box) {
        EXPECT_EQ(box.text(), "Let Outlook show you which email is open?");
        EXPECT_EQ(box.defaultButton()->text(), "Not Now");
        for (QAbstractButton* button : box.buttons())
            if (button->text() == "Connect") button->click();
    });
    EXPECT_TRUE(alert.askToConnect("Let Outlook show you which email is open?", ""));
}

}  // namespace
}  // namespace vantel
