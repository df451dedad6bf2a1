// Runs a program with the script on its standard input and gives back its output,
// the error number in its standard error, a time-out or a launch failure.
//
// Each run has one supervising thread that drains standard output and standard
// error together (so a chatty child never blocks), writes the script, and ends the
// child at the deadline: SIGTERM, then SIGKILL after killGrace. The child is only
// ever signalled through a pidfd (or, on kernels without one, after waitid(WNOWAIT)
// shows it unreaped), so a pid reused by another process is never hit. SIGPIPE is
// ignored process-wide from the first run on. The caller is resumed exactly once;
// after a time-out the child is still being ended in the background.
#pragma once

#include "Mail/ScriptRunner.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace vantel {

class ProcessScriptRunner final : public ScriptRunner {
public:
    static constexpr qsizetype defaultMaxOutputBytes = 65536;
    static constexpr std::chrono::nanoseconds defaultKillGrace = std::chrono::milliseconds(200);

    ProcessScriptRunner(QString executable, QStringList arguments,
                        qsizetype maxOutputBytes = defaultMaxOutputBytes,
                        std::chrono::nanoseconds killGrace = defaultKillGrace);

    // Needs an event loop on the calling thread, where the caller is resumed.
    QCoro::Task<RunnerOutcome> run(QString script, std::chrono::nanoseconds deadline) override;

    // Blocks the calling thread until the child has been reaped. `deliver` is called
    // exactly once, possibly before this returns (a time-out is delivered at the
    // deadline, while the child is still being ended).
    void runBlocking(const QString& script, std::chrono::nanoseconds deadline,
                     const std::function<void(RunnerOutcome)>& deliver) const;

    // The number in the last parenthesised part of an error text: the text between the
    // last ")" and the nearest "(" before it, an optional sign and digits only.
    static std::optional<int> errorCode(const QString& text);

    const QString& executable() const { return executable_; }
    const QStringList& arguments() const { return arguments_; }
    qsizetype maxOutputBytes() const { return maxOutputBytes_; }
    std::chrono::nanoseconds killGrace() const { return killGrace_; }

private:
    QString executable_;
    QStringList arguments_;
    qsizetype maxOutputBytes_;
    std::chrono::nanoseconds killGrace_;
};

}  // namespace vantel
