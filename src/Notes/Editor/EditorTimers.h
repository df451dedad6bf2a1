// A delay the note editor awaits (autosave, the quit guard's polls), started on the
// shared Timers so tests move time by hand. It ends with true when its time is up and
// false when cancelled, and resumes its waiter on the thread that ends it.
#pragma once

#include "Support/Timers.h"

#include <chrono>
#include <memory>
#ifndef Q_MOC_RUN  // moc cannot parse the coroutine header
#include <coroutine>
#endif

namespace vantel {

class EditorDelay {
public:
    static std::shared_ptr<EditorDelay> start(Timers& timers, std::chrono::nanoseconds duration) {
        auto delay = std::make_shared<EditorDelay>();
        delay->ticket_ = timers.after(duration, [weak = std::weak_ptr<EditorDelay>(delay)] {
            if (auto delay = weak.lock()) delay->finish(true);
        });
        return delay;
    }

    bool isDone() const { return done_; }
    void cancel() {
        ticket_.cancel();
        finish(false);
    }
    void finish(bool elapsed) {
        if (done_) return;
        done_ = true;
        elapsed_ = elapsed;
#ifndef Q_MOC_RUN
        if (auto waiter = std::exchange(waiter_, {})) waiter.resume();
#endif
    }

#ifndef Q_MOC_RUN
    auto operator co_await() {
        struct Awaiter {
            EditorDelay& delay;
            bool await_ready() const noexcept { return delay.done_; }
            void await_suspend(std::coroutine_handle<> handle) noexcept { delay.waiter_ = handle; }
            bool await_resume() const noexcept { return delay.elapsed_; }
        };
        return Awaiter{*this};
    }
#endif

private:
    bool done_ = false;
    bool elapsed_ = false;
    TimerTicket ticket_;
#ifndef Q_MOC_RUN
    std::coroutine_handle<> waiter_;
#endif
};

}  // namespace vantel
