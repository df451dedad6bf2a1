// The demo switch and the demo run's storage. Demo mode runs on made-up data in a
// fresh database of its own and never opens the user's notes or settings.
#pragma once

#include "Platform/Defaults.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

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

    // The demo settings: the suite named after the bundle identifier plus ".demo",
    // emptied when first used, so each demo launch starts with empty settings.
    static std::shared_ptr<Defaults> defaults();
    static QString suiteName();
    // A launch argument given as "-Key value" (the last one wins), or none.
    static std::optional<QString> argument(const QString& key);
    static std::optional<QString> argumentIn(const QStringList& arguments, const QString& key);

    static constexpr const char* argumentKey = "VantelDemoData";
};

}  // namespace vantel
