// How a test starts a session bus of its own.
#pragma once

#include "TestSupport.h"

#include <QStringList>

namespace vantel::test {

// The configuration of a test's private session bus. It names no service folder, so an
// installed daemon (a notification server, a keyring, a portal) is never started by
// activation: only what the test starts answers.
inline QString privateSessionBusConfig() {
    return sourceDir() + QStringLiteral("/tests/private-session-bus.conf");
}

// The arguments that start dbus-daemon as such a bus; its address is its first line of output.
inline QStringList privateSessionBusArguments() {
    return {QStringLiteral("--config-file=") + privateSessionBusConfig(), QStringLiteral("--nofork"),
            QStringLiteral("--print-address=1")};
}

}  // namespace vantel::test
