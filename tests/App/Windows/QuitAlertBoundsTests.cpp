// The question before quitting with an unsaved note keeps its buttons inside a window on
// its screen, also for the longest subjects: a long sentence and one without spaces.
#include "App/Windows/QuitAlerts.h"
#include "ViewSnapshot/SheetBounds.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace vantel {
namespace {

TEST(QuitAlertBounds, LongSubjectsKeepTheButtonsInside) {
    const QString sentence = QStringLiteral(
        "Re: Your application for Senior Product Designer, Platform and Design "
        "Systems, at Northwind Studio: next steps, the interview schedule and "
        "what to bring on the day");
    for (const QString& subject : {sentence, QString(300, QLatin1Char('x'))}) {
        SystemQuitAlerts alerts;
        auto asking = alerts.askUser(true, subject);
        QMessageBox* box = SheetBounds::shownMessageBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(SheetBounds::report(*box), "") << subject.left(20).toStdString();
        box->buttons().back()->click();
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace
}  // namespace vantel
