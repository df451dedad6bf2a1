// Runs one asynchronous operation under a time limit:
//
//     std::optional<Answer> answer = co_await Deadline::run(20.0, [=] { return ask(email); });
//
// The caller gets the operation's result when it finishes within the limit, otherwise none.
// The operation returns an awaitable (a QCoro::Task) whose result is a std::optional; it is
// started when the caller awaits. An operation that takes a std::stop_token is asked to stop
// when the limit passes first or the caller stops waiting; one that runs on regardless has
// its late result dropped.
//
// The caller is resumed exactly once, by whichever of the operation and the timer comes
// first, on the thread where that happens (the timer fires on the awaiting thread's event
// loop). Nothing holds the caller itself: the operation and the timer share only a small
// record that the caller's await lets go of when it ends, so a caller whose frame is
// destroyed while it waits is never resumed, and a late result finds no one to wake.
#pragma once

#include "Support/Timers.h"

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace vantel {

class Deadline {
    template <typename T>
    struct IsOptional : std::false_type {};
    template <typename T>
    struct IsOptional<std::optional<T>> : std::true_type {};

    // The one place the caller can be resumed from; the first to settle it wins.
    template <typename Result>
    struct Once {
        std::mutex lock;
        std::coroutine_handle<> caller;
        bool settled = false;
        Result result{};
        std::stop_source stop;

        // The limit passed first: the operation is asked to stop.
        void expire() {
            stop.request_stop();
            settle(Result{});
        }

        void settle(Result value) {
            std::coroutine_handle<> waiting;
            {
                const std::lock_guard guard(lock);
                if (settled) return;
                settled = true;
                result = std::move(value);
                waiting = std::exchange(caller, {});
            }
            if (waiting) waiting.resume();
        }

        void abandon() {
            {
                const std::lock_guard guard(lock);
                settled = true;
                caller = {};
            }
            stop.request_stop();  // no one waits for its result any more
        }
    };

    // A coroutine that frees itself when it ends; it carries the operation to completion
    // whether or not anyone still waits for it.
    struct Detached {
        struct promise_type {
            Detached get_return_object() noexcept { return {}; }
            std::suspend_never initial_suspend() noexcept { return {}; }
            std::suspend_never final_suspend() noexcept { return {}; }
            void return_void() noexcept {}
            void unhandled_exception() noexcept { std::terminate(); }
        };
    };

    template <typename Result, typename Operation>
    static Detached carry(Operation operation, std::shared_ptr<Once<Result>> once) {
        Result result{};
        try {
            if constexpr (std::is_invocable_v<Operation&, std::stop_token>)
                result = co_await operation(once->stop.get_token());
            else
                result = co_await operation();
        } catch (...) {
            // A failed operation is no answer.
        }
        once->settle(std::move(result));
    }

public:
    Deadline() = delete;

    template <typename Result, typename Operation>
    class Awaiter {
    public:
        Awaiter(std::chrono::nanoseconds limit, Operation operation, Timers& timers)
            : limit_(limit), operation_(std::move(operation)), timers_(&timers) {}
        Awaiter(Awaiter&&) noexcept = default;
        Awaiter(const Awaiter&) = delete;
        Awaiter& operator=(const Awaiter&) = delete;
        Awaiter& operator=(Awaiter&&) = delete;
        ~Awaiter() {
            if (once_) once_->abandon();
        }

        bool await_ready() const noexcept { return false; }

        bool await_suspend(std::coroutine_handle<> caller) {
            auto once = std::make_shared<Once<Result>>();
            once_ = once;
            carry<Result>(std::move(operation_), once);
            {
                const std::lock_guard guard(once->lock);
                if (once->settled) return false;  // finished at once
            }
            ticket_ = timers_->after(limit_, [once] { once->expire(); });
            // Held until the end of this scope: the caller may run (and drop this awaiter) on
            // another thread as soon as it is stored.
            const std::lock_guard guard(once->lock);
            if (once->settled) return false;
            once->caller = caller;
            return true;
        }

        Result await_resume() { return std::move(once_->result); }

    private:
        std::chrono::nanoseconds limit_;
        Operation operation_;
        Timers* timers_;
        std::shared_ptr<Once<Result>> once_;
        TimerTicket ticket_;  // dropped with the await, so the timer of a finished run does nothing
    };

    template <typename Operation>
    static auto run(double seconds, Operation operation, Timers& timers = Timers::system()) {
        using Task = typename std::conditional_t<std::is_invocable_v<Operation&, std::stop_token>,
                                                 std::invoke_result<Operation&, std::stop_token>,
                                                 std::invoke_result<Operation&>>::type;
        using Result = typename Task::value_type;
        static_assert(IsOptional<Result>::value, "the operation's result must be a std::optional");
        const auto limit = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::duration<double>(seconds > 0 ? seconds : 0.0));
        return Awaiter<Result, Operation>(limit, std::move(operation), timers);
    }
};

}  // namespace vantel
