#include "Mail/Bridge/Views/OutlookConnectAlertBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace vantel {
namespace {

// Ends whatever modal dialog is open, so that its exec() returns.
void closeModalDialog() {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->done(-1);
}

// Answers the next modal box with the given key, or by clicking the named button. A box
// that does not come within a minute, or that the answer leaves open, fails the test
// and is closed, so a broken alert fails instead of hanging in its exec().
void answerNextBox(std::function<void(QMessageBox&)> answer) {
    auto* poll = new QTimer;
    const QDeadlineTimer deadline(60000);
    QObject::connect(poll, &QTimer::timeout, [poll, deadline, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box && !deadline.hasExpired()) return;
        poll->stop();
        poll->deleteLater();
        if (!box) {
            ADD_FAILURE() << "no message box came up";
            closeModalDialog();
            return;
        }
        answer(*box);
        if (box->isVisible()) {
            ADD_FAILURE() << "the answer left the message box open";
            box->done(-1);
        }
    });
    poll->start(10);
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
