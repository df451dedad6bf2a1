/*
 * Ends the delays that coroutines wait on, either through a Qt timer or by hand through advance. A
 * delay ends once, by time or by cancel, and its waiter runs on inside the call that ends it.
 */
#include "Notes/Editor/EditorTimers.h"

#include <QTimer>

#include <algorithm>

namespace vantel {

void EditorDelay::finish(bool elapsed) {
    if (done_) return;
    done_ = true;
    elapsed_ = elapsed;
    // Emptied before the resume, so the handle cannot be resumed twice.
    if (auto waiter = std::exchange(waiter_, {})) waiter.resume();
}

EditorTimers& EditorTimers::system() {
    static SystemEditorTimers timers;
    return timers;
}

std::shared_ptr<EditorDelay> SystemEditorTimers::start(std::chrono::nanoseconds duration) {
    auto delay = std::make_shared<EditorDelay>();
    // Rounded up, so a wait is not cut short: 1.2 ms becomes 2 ms.
    const auto ms =
        std::chrono::ceil<std::chrono::milliseconds>(std::max(duration, std::chrono::nanoseconds(0)));
    QTimer::singleShot(ms, Qt::PreciseTimer, [weak = std::weak_ptr<EditorDelay>(delay)] {
        if (auto delay = weak.lock()) delay->finish(true);
    });
    return delay;
}

std::shared_ptr<EditorDelay> ManualEditorTimers::start(std::chrono::nanoseconds duration) {
    auto delay = std::make_shared<EditorDelay>();
    entries_.push_back({now_ + std::max(duration, std::chrono::nanoseconds(0)), sequence_++, delay});
    return delay;
}

void ManualEditorTimers::advance(std::chrono::nanoseconds by) {
    const auto end = now_ + by;
    // Picks afresh in each round, since a resumed waiter may start or cancel delays. With by = 10
    // s, a delay ending at 2 s whose waiter starts one of 3 s sees that end too, at 5 s.
    for (;;) {
        std::erase_if(entries_, [](const Entry& entry) { return entry.delay->isDone(); });
        auto next = std::min_element(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
            return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
        });
        if (next == entries_.end() || next->due > end) break;
        now_ = std::max(now_, next->due);
        auto delay = next->delay;
        entries_.erase(next);
        delay->finish(true);
    }
    now_ = end;
}

int ManualEditorTimers::pendingCount() const {
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
                                          [](const Entry& entry) { return !entry.delay->isDone(); }));
}

}  // namespace vantel
