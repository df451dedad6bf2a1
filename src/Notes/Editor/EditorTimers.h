// Delays the note editor awaits (autosave, the undo window of a delete, the quit guard's
// polls). A delay is awaited once; it ends with true when its time is up and false when
// cancelled, and resumes its waiter on the thread that ends it. ManualEditorTimers ends
// delays only from advance(), so tests move time by hand.
#pragma once

#include <chrono>
#ifndef Q_MOC_RUN  // moc cannot parse the coroutine header
#include <coroutine>
#endif
#include <memory>
#include <vector>

namespace vantel {

class EditorDelay {
public:
    bool isDone() const { return done_; }
    void cancel() { finish(false); }
    void finish(bool elapsed);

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
#ifndef Q_MOC_RUN
    std::coroutine_handle<> waiter_;
#endif
};

class EditorTimers {
public:
    virtual ~EditorTimers() = default;
    virtual std::shared_ptr<EditorDelay> start(std::chrono::nanoseconds duration) = 0;
    static EditorTimers& system();
};

// Qt's precise timers on the calling thread's event loop.
class SystemEditorTimers final : public EditorTimers {
public:
    std::shared_ptr<EditorDelay> start(std::chrono::nanoseconds duration) override;
};

class ManualEditorTimers final : public EditorTimers {
public:
    std::shared_ptr<EditorDelay> start(std::chrono::nanoseconds duration) override;
    // Ends every delay due by then, in order of due time (ties in start order),
    // including delays started by the waiters that resume.
    void advance(std::chrono::nanoseconds by);
    int pendingCount() const;

private:
    struct Entry {
        std::chrono::nanoseconds due;
        long sequence;
        std::shared_ptr<EditorDelay> delay;
    };
    std::chrono::nanoseconds now_{0};
    long sequence_ = 0;
    std::vector<Entry> entries_;
};

}  // namespace vantel
