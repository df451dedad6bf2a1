// The update alert for a user many releases behind, each with its notes, important lines
// and team lines, keeps its buttons inside a window that fits the screen.
#include "Updates/Views/SystemUpdateAlerts.h"
#include "ViewSnapshot/SheetBounds.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace vantel {
namespace {

TEST(UpdateAlertBounds, ManyReleasesKeepTheButtonsOnScreen) {
    UpdateNotice notice;
    for (int i = 30; i > 0; --i) {
        ReleaseInfo release;
        release.version = QStringLiteral("1.%1.0").arg(i);
        for (int n = 0; n < 4; ++n)
            release.notes << QStringLiteral(
                                 "Note %1 of this release, a sentence long enough to wrap once in the alert "
                                 "box that shows it.")
                                 .arg(n + 1);
        release.important << QStringLiteral(
            "Back up before you update: this release changes how notes are stored.");
        release.teams = QStringLiteral("Teammates on older versions see shared trackers read-only.");
        notice.releases.push_back(release);
    }
    notice.version = notice.releases.front().version;
    SystemUpdateAlerts alerts(QStringLiteral("updates.example"));
    auto asking = alerts.present(notice, true);
    QMessageBox* box = SheetBounds::shownMessageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(SheetBounds::report(*box), "");
    box->buttons().back()->click();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace vantel
