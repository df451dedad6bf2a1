// The selection source for the mail client. Each reading is one typed reading of the
// chosen client's reader (MailReader: Thunderbird's, or the mail stand-in's), answered
// by one reply line.
//
// Used from the GUI thread only; its coroutines keep all state on that thread, which
// plays the part of an actor: one reader at a time, callers that arrive meanwhile are
// answered together by the next reading, and after readings that time out no reader
// is started for 1, 2, 4, 8, 16 and then 30 seconds, so a hung client is not hammered.
#pragma once

#include "Mail/MailReader.h"
#include "Mail/RunnerOutcome.h"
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

    MailProvider(std::shared_ptr<MailReader> reader, RunningCheck isMailRunning, WallClock now,
                 std::chrono::nanoseconds deadline, BackoffPolicy backoff);
    ~MailProvider() override;

    // The provider of the app and the probe modes: the chosen client's reader, its
    // "running" answer, the system clock and the standard back-off.
    static std::unique_ptr<MailProvider> make(std::chrono::nanoseconds deadline);
    // The chosen client's reader: Thunderbird's, else the stand-in's, whose replies may be
    // this long.
    static std::shared_ptr<MailReader> reader(qsizetype maxReplyBytes);

    static bool systemIsMailRunning();

    QCoro::Task<MailObservation> observe(bool includeContent) override;
    void nudge() override;
    // One reading; nothing when the client answered, else how the reading failed.
    QCoro::Task<std::optional<MailAccess>> requestPermission();

    int consecutiveTimeouts() const;
    Clock::WallTime suppressUntil() const;
    bool isBusy() const;

    // One reading of the selection.
    static MailReading reading(bool includeContent);
    // The selection reply format shared with the readers.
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
