#include "App/Launch/CommandLineMode.h"
#include "App/Launch/TeamsHost.h"

#include <gtest/gtest.h>

namespace vantel {
namespace {

TEST(CommandLineMode, TheFirstModeInOrderWinsWhereverItStands) {
    using Mode = CommandLineMode;
    struct Row {
        QStringList arguments;
        Mode mode;
    };
    const Row rows[] = {
        {{"vantel"}, Mode::application},
        {{"vantel", "--probe-once", "--mail-helper"}, Mode::mailHelper},
        {{"vantel", "--probe-loop", "--teams-status"}, Mode::teamsStatus},
        {{"vantel", "--probe-loop", "--probe-once"}, Mode::probeOnce},
        {{"vantel", "--probe-loop"}, Mode::probeLoop},
        {{"vantel", "--content"}, Mode::application},
        {{"vantel", "--probe-once=1", "-probe-loop", "--Mail-Helper"}, Mode::application},
        {{"vantel", "-VantelDemoData", "YES", "--probe-once"}, Mode::probeOnce},
        {{"vantel", "vantel://connect?app=outlook&token=x"}, Mode::application},
    };
    for (const Row& row : rows)
        EXPECT_EQ(commandLineMode(row.arguments), row.mode) << row.arguments.join(' ').toStdString();
}

TEST(TeamsHost, ProductionUnlessTheAddressInUseDiffers) {
    EXPECT_EQ(TeamsHost::status(), "production");
    EXPECT_TRUE(TeamsHost::production().isValid());
    EXPECT_EQ(TeamsHost::production().scheme(), "https");
    EXPECT_EQ(TeamsHost::status(QUrl("https://staging.example"), QUrl("https://teams.example")), "staging");
}

}  // namespace
}  // namespace vantel
