// The "Save Job to Applications" dialog keeps its buttons inside at its largest: a link
// longer than a line, with no space to wrap at.
#include "App/Automation/Views/LiveAutomation.h"
#include "ViewSnapshot/SheetBounds.h"

#include <QDialog>

#include <gtest/gtest.h>

namespace vantel {
namespace {

TEST(JobDialog, KeepsItsButtonsInsideWithoutOrWithALongLink) {
    const QString link = QStringLiteral(
                             "https://jobs.example.com/careers/openings/senior-product-designer-"
                             "platform-and-design-systems?source=newsletter&campaign=") +
                         QString(120, QLatin1Char('x'));
    for (const std::optional<QString>& shown : {std::optional<QString>(), std::optional<QString>(link)}) {
        const std::unique_ptr<QDialog> dialog = LiveAutomation::jobDialog(shown);
        dialog->show();
        EXPECT_EQ(SheetBounds::report(*dialog), "") << (shown ? "a long link" : "no link");
    }
}

}  // namespace
}  // namespace vantel
