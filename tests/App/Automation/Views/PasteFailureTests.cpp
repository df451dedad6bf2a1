// A wl-paste that cannot read the selection on this compositor is told apart from one that
// found nothing selected, and the user is told what to do instead.
#include "App/Automation/Views/LiveAutomation.h"

#include <gtest/gtest.h>

namespace vantel {
namespace {

TEST(PasteFailure, AFailingWlPasteIsNoEmptySelection) {
    struct Case {
        bool crashed;
        int exitCode;
        QByteArray standardError;
        bool failure;
    };
    const Case cases[] = {
        {false, 0, "", false},
        {false, 1, "No selection\n", false},
        {false, 1, "Nothing is copied\n", false},
        {false, 1, "No suitable type of content copied\n", false},
        {false, 1, "The compositor does not seem to support primary selection\n", true},
        {false, 1, "Failed to connect to a Wayland server\n", true},
        {false, 1, "", true},
        {true, 0, "", true},
    };
    for (const Case& c : cases) {
        const std::optional<QString> said =
            LiveAutomation::pasteFailure(c.crashed, c.exitCode, c.standardError);
        EXPECT_EQ(said.has_value(), c.failure) << c.standardError.constData();
        if (!said) continue;
        EXPECT_TRUE(
            said->startsWith(QStringLiteral("Vantel couldn't read the text selected in another app")));
        EXPECT_TRUE(said->endsWith(QStringLiteral(
            "Copy the text, bring a Vantel window to the front and run Add Selection again.")));
        if (!c.standardError.isEmpty())
            EXPECT_TRUE(said->contains(QString::fromUtf8(c.standardError.trimmed()))) << said->toStdString();
    }
}

}  // namespace
}  // namespace vantel
