#include "App/Launch/CommandLineMode.h"

namespace vantel {

CommandLineMode commandLineMode(const QStringList& arguments) {
    if (arguments.contains(QStringLiteral("--mail-helper"))) return CommandLineMode::mailHelper;
    if (arguments.contains(QStringLiteral("--teams-status"))) return CommandLineMode::teamsStatus;
    if (arguments.contains(QStringLiteral("--probe-once"))) return CommandLineMode::probeOnce;
    if (arguments.contains(QStringLiteral("--probe-loop"))) return CommandLineMode::probeLoop;
    return CommandLineMode::application;
}

}  // namespace vantel
