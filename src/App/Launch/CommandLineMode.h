// What a launch is for, read from its arguments. Each switch counts only as a whole
// argument equal to it, wherever it stands; the first mode in this order wins.
#pragma once

#include <QStringList>

namespace vantel {

enum class CommandLineMode { teamsStatus, probeOnce, probeLoop, application };

CommandLineMode commandLineMode(const QStringList& arguments);

// A launch of the application itself carries only vantel: links (the desktop entry's
// %u, or a later launch's hand-over), "-VantelKey value" launch settings and Qt's own
// options. Anything else is a mistake, answered without starting the application.
struct LaunchArguments {
    enum class Kind { run, help, version, mistake };
    Kind kind = Kind::run;
    QString mistake;  // the first argument that is neither, for the error line
};

LaunchArguments checkLaunchArguments(const QStringList& arguments);

}  // namespace vantel
