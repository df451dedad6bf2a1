// Stopping the listener after the Outlook add-in was disconnected.
#include "Mail/Bridge/OutlookBridge.h"

#include <gtest/gtest.h>

using namespace vantel;

TEST(BridgeListener, StopsOnlyWhenNeitherClientIsInUse) {
    OutlookBridge bridge(0);
    bridge.stop();  // no handlers, no listener: nothing
    OutlookBridge::Handlers handlers;
    bool outlook = true, gmail = true;
    handlers.outlook = [&] { return outlook; };
    handlers.gmail = [&] { return gmail; };
    bridge.install(handlers);
    bridge.startIfNeeded();
    ASSERT_TRUE(bridge.isListening());

    outlook = false;  // disconnected while Gmail is still in use
    bridge.stop();
    EXPECT_TRUE(bridge.isListening());

    gmail = false;
    bridge.stop();
    EXPECT_FALSE(bridge.isListening());
    EXPECT_EQ(bridge.port(), 0);

    outlook = true;
    bridge.startIfNeeded();
    EXPECT_TRUE(bridge.isListening());
}
