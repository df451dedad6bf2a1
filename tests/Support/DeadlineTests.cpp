/*
 * Runs operations under Deadline::run with a 20 second limit and checks what reaches the caller:
 * the result, none when the limit passes or the operation throws, or nothing when the caller is
 * gone. The tests move time with ManualTimers::advance, and a Gate holds an operation suspended
 * until open() resumes it, so each test fixes the order of events itself. Caller owns the waiting
 * coroutine's frame, while a shared Outcome outlives that frame and shows whether it went on.
 */
#include "Doubles/ManualTimers.h"
#include "Support/Deadline.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

using namespace vantel;
using namespace std::chrono_literals;

namespace {

// An operation that ends only when the test says so.
struct Gate {
    struct Wait {
        Gate* gate;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { gate->waiting = handle; }
        void await_resume() const noexcept {}
    };
    std::coroutine_handle<> waiting;
    Wait wait() { return Wait{this}; }
    // The handle is emptied before resuming, so a gate once opened keeps no stale handle. An
    // operation must already be waiting: resuming an empty handle is undefined.
    void open() { std::exchange(waiting, {}).resume(); }
};

// Tells a caller resumed with none from one never resumed, as value is empty in both cases.
struct Outcome {
    bool resumed = false;
    std::optional<int> value;
};

// A caller whose frame the test can destroy while it waits.
struct Caller {
    struct promise_type {
        Caller get_return_object() {
            return Caller{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_never initial_suspend() noexcept { return {}; }
        // Keeps the finished frame so that ~Caller destroys it exactly once; a frame that freed
        // itself would leave handle dangling.
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { std::terminate(); }
    };
    std::coroutine_handle<promise_type> handle;
    Caller(Caller&& other) noexcept : handle(std::exchange(other.handle, {})) {}
    explicit Caller(std::coroutine_handle<promise_type> h) : handle(h) {}
    ~Caller() {
        if (handle) handle.destroy();
    }
};

Caller awaitRun(Gate& gate, ManualTimers& timers, std::shared_ptr<Outcome> outcome) {
    auto operation = [&gate]() -> QCoro::Task<std::optional<int>> {
        // Nothing after this wait uses the capture: the operation may resume when the caller's
        // frame, and this lambda in it, are gone.
        co_await gate.wait();
        co_return 7;
    };
    outcome->value = co_await Deadline::run(20.0, operation, timers);
    outcome->resumed = true;
}

}  // namespace

TEST(Deadline, TheOperationFinishingFirstGivesItsResult) {
    ManualTimers timers;
    Gate gate;
    auto outcome = std::make_shared<Outcome>();
    Caller caller = awaitRun(gate, timers, outcome);
    timers.advance(2s);
    EXPECT_FALSE(outcome->resumed);
    gate.open();
    EXPECT_TRUE(outcome->resumed);
    EXPECT_EQ(outcome->value, 7);
    EXPECT_EQ(timers.pendingCount(), 0);  // the finished run's timer does nothing
    timers.advance(30s);
    EXPECT_EQ(outcome->value, 7);
}

TEST(Deadline, AnOperationThatFinishesAtOnceNeedsNoTimer) {
    ManualTimers timers;
    std::optional<int> value;
    // Nothing here waits, so the coroutine ends within this statement; its captures live in a
    // temporary lambda and would not last past it.
    [&]() -> QCoro::Task<> {
        value =
            co_await Deadline::run(20.0, []() -> QCoro::Task<std::optional<int>> { co_return 3; }, timers);
    }();
    EXPECT_EQ(value, 3);
    EXPECT_EQ(timers.pendingCount(), 0);
}

TEST(Deadline, TheLimitFirstGivesNoneAndTheLateResultIsIgnored) {
    ManualTimers timers;
    Gate gate;
    auto outcome = std::make_shared<Outcome>();
    Caller caller = awaitRun(gate, timers, outcome);
    timers.advance(19s);
    EXPECT_FALSE(outcome->resumed);
    timers.advance(1s);
    EXPECT_TRUE(outcome->resumed);
    EXPECT_EQ(outcome->value, std::nullopt);
    outcome->resumed = false;
    gate.open();  // 25 seconds in, say: nobody is resumed again
    EXPECT_FALSE(outcome->resumed);
    EXPECT_EQ(outcome->value, std::nullopt);
}

TEST(Deadline, ACallerGoneBeforeTheLateResultIsNeverResumed) {
    ManualTimers timers;
    Gate gate;
    auto outcome = std::make_shared<Outcome>();
    {
        Caller caller = awaitRun(gate, timers, outcome);
        EXPECT_EQ(timers.pendingCount(), 1);
    }  // the waiting frame is destroyed
    EXPECT_EQ(timers.pendingCount(), 0);
    timers.advance(30s);
    gate.open();  // the operation still ends, and finds no one to wake
    EXPECT_FALSE(outcome->resumed);
}

TEST(Deadline, AFailingOperationGivesNone) {
    ManualTimers timers;
    std::optional<int> value = 1;
    bool resumed = false;
    [&]() -> QCoro::Task<> {
        value = co_await Deadline::run(
            20.0,
            []() -> QCoro::Task<std::optional<int>> {
                throw std::runtime_error("unavailable");
                // Never reached, but it makes the lambda a coroutine, so the exception is thrown
                // inside the task and not straight out of the call.
                co_return 1;
            },
            timers);
        resumed = true;
    }();
    EXPECT_TRUE(resumed);
    EXPECT_EQ(value, std::nullopt);
}

TEST(Deadline, AnOperationIsAskedToStopOnlyWhenNoOneWaitsForIt) {
    // Finished first, passed by the limit, and left by its caller.
    for (const int ending : {0, 1, 2}) {
        ManualTimers timers;
        Gate gate;
        auto stopped = std::make_shared<bool>(false);
        auto outcome = std::make_shared<Outcome>();
        auto operation = [&gate, stopped](std::stop_token stop) -> QCoro::Task<std::optional<int>> {
            std::stop_callback noticed(stop, [stopped] { *stopped = true; });
            co_await gate.wait();
            co_return 7;
        };
        // The lambda takes parameters instead of captures because the coroutine frame keeps its
        // parameters, while the lambda dies with this expression. The optional lets ending 2
        // destroy the caller early.
        auto caller = std::make_optional(
            [](auto operation, ManualTimers& timers, std::shared_ptr<Outcome> outcome) -> Caller {
                outcome->value = co_await Deadline::run(20.0, operation, timers);
                outcome->resumed = true;
            }(operation, timers, outcome));
        if (ending == 0) gate.open();
        if (ending == 1) timers.advance(20s);
        if (ending == 2) caller.reset();
        EXPECT_EQ(*stopped, ending != 0) << ending;
        EXPECT_EQ(outcome->resumed, ending != 2) << ending;
        // Endings 1 and 2 leave the operation at the gate, so it is let finish; after ending 0 no
        // handle is left to resume.
        if (ending != 0) gate.open();
    }
}
