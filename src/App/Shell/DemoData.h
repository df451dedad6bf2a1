// The demo switch and the demo run's storage. Demo mode runs on made-up data in a
// fresh database of its own and never opens the user's notes or settings.
#pragma once

#include <QString>
#include <QStringList>

namespace vantel {

class DemoData {
public:
    // On when the launch arguments hold "-VantelDemoData" followed by "yes", "true"
    // or "1" (any letter case). Decided once per process from the application's arguments.
    static bool isOn();
    static bool isOnForArguments(const QStringList& arguments);

    // A new demo database location: <private temporary folder>/vantel-demo-<UUID>/vantel.sqlite,
    // its folder created owner-only. Every call names a new folder.
    static QString databaseURL();
    // The first databaseURL() of this run; every store of the run opens this file.
    static QString launchDatabase();

    static constexpr const char* argumentKey = "VantelDemoData";
};

}  // namespace vantel
