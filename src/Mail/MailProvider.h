// The selection source for the mail client. Each reading starts one short-lived
// reader process through a ScriptRunner (our own executable in helper mode, or the
// script runner with an AppleScript text) that answers one reply line; with
// Thunderbird as the client, its reader answers in process (ChosenMailClient).
//
// Used from the GUI thread only; its coroutines keep all state on that thread, which
// plays the part of an actor: one reader at a time, callers that arrive meanwhile are
// answered together by the next reading, and after readings that time out no reader
// is started for 1, 2, 4, 8, 16 and then 30 seconds, so a hung client is not hammered.
#pragma once

#include "Mail/MailBackend.h"
#include "Mail/RunnerOutcome.h"
#include "Mail/ScriptRunner.h"
#include "Mail/SelectionSource.h"

#include <functional>
#include <memory>
#include <optional>

namespace vantel {

struct BackoffPolicy {
    double base = 1.0;  // seconds paused after the first time-out
    double cap = 30.0;  // the longest pause
    bool operator==(const BackoffPolicy&) const = default;
};

class MailProvider final : public SelectionSource {
public:
    using RunningCheck = std::function<bool()>;          // callable from any thread
    using WallClock = std::function<Clock::WallTime()>;  // callable from any thread

    static constexpr std::chrono::nanoseconds standardDeadline = std::chrono::seconds(4);

    MailProvider(std::shared_ptr<ScriptRunner> runner, RunningCheck isMailRunning, WallClock now,
                 std::chrono::nanoseconds deadline, BackoffPolicy backoff, MailBackend backend);
    ~MailProvider() override;

    // The provider of the app and the probe modes: the reader for `backend`, the
    // stand-in's "running" answer, the system clock and the standard back-off.
    static std::unique_ptr<MailProvider> make(MailBackend backend, std::chrono::nanoseconds deadline);
    // The reader programs make() uses.
    static QString ownExecutable();
    static std::shared_ptr<ScriptRunner> runnerFor(MailBackend backend);
    // The stand-in's script mode (Thunderbird's reader when that is the client).
    static std::shared_ptr<ScriptRunner> scriptRunner(qsizetype maxOutputBytes);

    static bool systemIsMailRunning();

    QCoro::Task<MailObservation> observe(bool includeContent) override;
    void nudge() override;
    // One reading; nothing when the client answered, else how the reading failed.
    QCoro::Task<std::optional<MailAccess>> requestPermission();

    MailBackend backend() const;
    int consecutiveTimeouts() const;
    Clock::WallTime suppressUntil() const;
    bool isBusy() const;

    // One reading of the selection: the helper's request or the script.
    static MailReading reading(MailBackend backend, bool includeContent);
    // The selection reply format shared with the readers.
    static QString script(bool includeContent);
    static QString escapeField(const QString& text);
    static QString unescapeField(const QString& text);
    static MailAccess interpret(const RunnerOutcome& outcome, bool includeContent);
    static std::optional<MailAccess> parse(const QString& reply, bool includeContent);

private:
    struct Core;
    static QCoro::Task<MailObservation> execute(std::shared_ptr<Core> core, bool includeContent);
    static QCoro::Task<> handOut(std::shared_ptr<Core> core);
    std::shared_ptr<Core> core_;
};

}  // namespace vantel
