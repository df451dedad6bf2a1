// One-shot delays on the calling thread's event loop. Models that wait (debounces,
// undo windows) take a Timers so tests move time by hand instead of sleeping (the
// tests' ManualTimers fires only when told to).
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace vantel {

// A started delay. Cancelling, or dropping the ticket, keeps its action from running;
// a ticket whose action ran is inert.
class TimerTicket {
public:
    struct State {
        std::function<void()> action;
        bool done = false;
    };

    TimerTicket() = default;
    explicit TimerTicket(std::shared_ptr<State> state) : state_(std::move(state)) {}
    TimerTicket(TimerTicket&&) noexcept = default;
    TimerTicket& operator=(TimerTicket&& other) noexcept;
    TimerTicket(const TimerTicket&) = delete;
    TimerTicket& operator=(const TimerTicket&) = delete;
    ~TimerTicket() { cancel(); }

    void cancel();
    bool isPending() const { return state_ && !state_->done; }

    // Runs the action unless it was cancelled or ran already; used by the Timers.
    static void fire(const std::shared_ptr<State>& state);

private:
    std::shared_ptr<State> state_;
};

class Timers {
public:
    virtual ~Timers() = default;
    // Runs `action` once, on this thread, after `delay` on a monotonic clock.
    virtual TimerTicket after(std::chrono::nanoseconds delay, std::function<void()> action) = 0;

    static Timers& system();
};

// Qt's precise timers on the calling thread's event loop.
class SystemTimers final : public Timers {
public:
    TimerTicket after(std::chrono::nanoseconds delay, std::function<void()> action) override;
};

}  // namespace vantel
