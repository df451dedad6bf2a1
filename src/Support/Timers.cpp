/*
 * Runs an action once after a delay unless its ticket is cancelled first. The ticket and the Qt
 * callback share one state, so cancelling leaves the timer running but its callback finds `done`
 * set.
 */
#include "Support/Timers.h"

#include <QTimer>

#include <algorithm>

namespace vantel {

TimerTicket& TimerTicket::operator=(TimerTicket&& other) noexcept {
    if (this != &other) {
        cancel();
        state_ = std::move(other.state_);
    }
    return *this;
}

void TimerTicket::cancel() {
    if (!state_) return;
    state_->done = true;
    state_->action = nullptr;  // lets go of what the action captured
    state_.reset();
}

void TimerTicket::fire(const std::shared_ptr<State>& state) {
    if (state->done) return;
    // Set before the action runs, so an action that cancels its own ticket or fires again does
    // nothing more.
    state->done = true;
    auto action = std::move(state->action);
    state->action = nullptr;
    if (action) action();
}

Timers& Timers::system() {
    static SystemTimers timers;
    return timers;
}

TimerTicket SystemTimers::after(std::chrono::nanoseconds delay, std::function<void()> action) {
    auto state = std::make_shared<TimerTicket::State>();
    state->action = std::move(action);
    // Rounded up so as not to fire early: 1.2 ms becomes 2 ms, and a negative delay becomes 0.
    const auto ms =
        std::chrono::ceil<std::chrono::milliseconds>(std::max(delay, std::chrono::nanoseconds(0)));
    QTimer::singleShot(ms, Qt::PreciseTimer, [state] { TimerTicket::fire(state); });
    return TimerTicket(state);
}

}  // namespace vantel
