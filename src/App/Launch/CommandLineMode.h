// What a launch is for, read from its arguments. Each switch counts only as a whole
// argument equal to it, wherever it stands; the first mode in this order wins.
#pragma once

#include <QStringList>

namespace vantel {

enum class CommandLineMode { mailHelper, teamsStatus, probeOnce, probeLoop, application };

CommandLineMode commandLineMode(const QStringList& arguments);

}  // namespace vantel
