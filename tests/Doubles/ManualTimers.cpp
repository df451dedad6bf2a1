/*
 * Runs delayed actions against a stored time that moves when advance() is called. after() turns a
 * delay into an absolute due time and shares the entry's state with the returned ticket; once that
 * state is done, the entry is no longer counted and is dropped at the next advance.
 */
#include "Doubles/ManualTimers.h"

#include <algorithm>

namespace vantel {

TimerTicket ManualTimers::after(std::chrono::nanoseconds delay, std::function<void()> action) {
    auto state = std::make_shared<TimerTicket::State>();
    state->action = std::move(action);
    // A negative delay counts as zero and is due at the current time, though it still waits for
    // advance().
    entries_.push_back({now_ + std::max(delay, std::chrono::nanoseconds(0)), sequence_++, state});
    return TimerTicket(state);
}

void ManualTimers::advance(std::chrono::nanoseconds by) {
    const auto target = now_ + by;
    for (;;) {
        // Swept on every pass, because an action that fires may finish other entries.
        std::erase_if(entries_, [](const Entry& entry) { return entry.state->done; });
        auto next = std::min_element(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
            return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
        });
        if (next == entries_.end() || next->due > target) break;
        // Time stands at the due moment while the action runs, so a delay of 5 started by an
        // action due at 10 is due at 15.
        now_ = next->due;
        auto state = next->state;
        // The entry leaves the list before firing, since the action may call after(), and growing
        // the vector would invalidate the iterator.
        entries_.erase(next);
        TimerTicket::fire(state);
    }
    now_ = target;
}

int ManualTimers::pendingCount() const {
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
                                          [](const Entry& entry) { return !entry.state->done; }));
}

}  // namespace vantel
