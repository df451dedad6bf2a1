/*
 * Turns requests for the mail selection into one reading at a time. observe() runs execute()
 * itself or, while a reading is under way, queues a promise that handOut() fulfils from a later
 * one. execute() checks that the client runs and that no pause is on, awaits the reader, has the
 * outcome interpreted and updates the time-out count and the pause. This state sits in Core
 * without a lock, so callers must stay on one thread.
 */
#include "Mail/MailProvider.h"

#include "Mail/ChosenMailClient.h"
#include "Mail/StandInReader.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantel {

namespace {

double secondsBetween(Clock::WallTime from, Clock::WallTime to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace

// Shared with the running coroutines, so a reading can finish after its MailProvider is destroyed.
struct MailProvider::Core {
    struct Waiter {
        std::shared_ptr<QPromise<MailObservation>> promise;
        bool content = false;
    };

    std::shared_ptr<MailReader> reader;
    RunningCheck isMailRunning;
    WallClock now;
    std::chrono::nanoseconds deadline;
    BackoffPolicy backoff;
    bool busy = false;
    std::vector<Waiter> pending;
    int consecutiveTimeouts = 0;
    // The minimum means no pause, as no start time lies before it.
    Clock::WallTime suppressUntil = Clock::WallTime::min();
};

MailProvider::MailProvider(std::shared_ptr<MailReader> reader, RunningCheck isMailRunning, WallClock now,
                           std::chrono::nanoseconds deadline, BackoffPolicy backoff)
    : core_(std::make_shared<Core>()) {
    core_->reader = std::move(reader);
    core_->isMailRunning = std::move(isMailRunning);
    core_->now = now ? std::move(now) : WallClock([] { return Clock::system().now(); });
    core_->deadline = deadline;
    core_->backoff = backoff;
}

MailProvider::~MailProvider() = default;

std::shared_ptr<MailReader> MailProvider::reader(qsizetype maxReplyBytes) {
    if (std::shared_ptr<MailReader> chosen = ChosenMailClient::current().reader) return chosen;
    return std::make_shared<StandInReader>(maxReplyBytes);
}

std::unique_ptr<MailProvider> MailProvider::make(std::chrono::nanoseconds deadline) {
    return std::make_unique<MailProvider>(reader(StandInReader::defaultMaxReplyBytes),
                                          &MailProvider::systemIsMailRunning, nullptr, deadline,
                                          BackoffPolicy{});
}

bool MailProvider::systemIsMailRunning() {
    if (const ChosenMailClient::Client client = ChosenMailClient::current(); client.isRunning)
        return client.isRunning();
    return StandInReader::isRunning();
}

MailReading MailProvider::reading(bool includeContent) {
    MailReading reading;
    reading.kind = MailReading::Kind::selection;
    reading.content = includeContent;
    return reading;
}

int MailProvider::consecutiveTimeouts() const {
    return core_->consecutiveTimeouts;
}
Clock::WallTime MailProvider::suppressUntil() const {
    return core_->suppressUntil;
}
bool MailProvider::isBusy() const {
    return core_->busy;
}

void MailProvider::nudge() {
    // Lifts the pause but keeps the count: after three time-outs and a nudge, a fourth still
    // pauses 8 seconds with the default policy.
    core_->suppressUntil = Clock::WallTime::min();
}

QCoro::Task<MailObservation> MailProvider::observe(bool includeContent) {
    std::shared_ptr<Core> core = core_;  // the coroutine keeps the state alive while suspended
    if (core->busy) {
        auto promise = std::make_shared<QPromise<MailObservation>>();
        promise->start();
        QFuture<MailObservation> future = promise->future();
        // The reading under way began before this caller asked, so the caller waits for the next
        // one.
        core->pending.push_back({promise, includeContent});
        co_await future;
        co_return future.result();
    }
    core->busy = true;
    MailObservation result = co_await execute(core, includeContent);
    // `busy` stays set while waiters remain, so callers arriving between batches queue up and do
    // not start a second reading.
    if (core->pending.empty())
        core->busy = false;
    else
        handOut(core);  // runs on; answers the waiters batch by batch
    co_return result;
}

QCoro::Task<> MailProvider::handOut(std::shared_ptr<Core> core) {
    for (;;) {
        std::vector<Core::Waiter> batch;
        // Empties the queue before the reading starts; whoever arrives during it lands in the next
        // batch.
        batch.swap(core->pending);
        if (batch.empty()) {
            core->busy = false;
            co_return;
        }
        // One waiter that wants content is enough to read it, and the whole batch gets that same
        // observation.
        const bool content =
            std::any_of(batch.begin(), batch.end(), [](const Core::Waiter& w) { return w.content; });
        const MailObservation observation = co_await execute(core, content);
        for (Core::Waiter& waiter : batch) {
            waiter.promise->addResult(observation);
            waiter.promise->finish();
        }
    }
}

QCoro::Task<MailObservation> MailProvider::execute(std::shared_ptr<Core> core, bool includeContent) {
    // Taken before the running check, so the latency of a completed reading includes that check.
    const Clock::WallTime start = core->now();
    // Asking the client whether it runs is a local round trip that can take a while; it
    // runs off the caller's (GUI) thread.
    const bool running = co_await QtConcurrent::run([check = core->isMailRunning] { return check(); });
    if (!running) co_return MailObservation{MailAccess::mailNotRunning(), 0, start};
    // Tested after the running check, so a closed client is reported as not running even during a
    // pause. Neither early return changes the time-out count.
    if (start < core->suppressUntil) co_return MailObservation{MailAccess::timedOut(), 0, start};

    const RunnerOutcome outcome = co_await core->reader->read(reading(includeContent), core->deadline);
    const MailAccess access = interpret(outcome, includeContent);

    if (access.which() == MailAccess::Case::timedOut) {
        const int n = ++core->consecutiveTimeouts;
        // With base 1 and cap 30 the first time-out gives 1 * 2^0 = 1 second, the fifth 16, and
        // the sixth 30 in place of 32. The limit of 29 keeps the power bounded however long the
        // client hangs.
        const double pause = std::min(core->backoff.cap, core->backoff.base * std::exp2(std::min(n - 1, 29)));
        // Counted from the end of the reading: from its start, a 4 second time-out would already
        // have used up a 1 second pause.
        core->suppressUntil = core->now() + std::chrono::duration_cast<Clock::WallTime::duration>(
                                                std::chrono::duration<double>(pause));
    } else {
        // Any other ending, a failed reading included, ends the series of time-outs.
        core->consecutiveTimeouts = 0;
        core->suppressUntil = Clock::WallTime::min();
    }
    const Clock::WallTime end = core->now();
    co_return MailObservation{access, secondsBetween(start, end), start};
}

// Goes through observe(), so it queues like other callers, and during a pause it returns timedOut
// without the reader being asked.
QCoro::Task<std::optional<MailAccess>> MailProvider::requestPermission() {
    const MailObservation observation = co_await observe(false);
    switch (observation.access.which()) {
        case MailAccess::Case::message:
        case MailAccess::Case::multipleSelected:
        case MailAccess::Case::noSelection:
            co_return std::nullopt;
        case MailAccess::Case::failed:
        case MailAccess::Case::mailNotRunning:
        case MailAccess::Case::permissionDenied:
        case MailAccess::Case::timedOut:
        case MailAccess::Case::starting:
            break;
    }
    co_return observation.access;
}

}  // namespace vantel
