/*
 * Queues work on an Actor from the test's thread and checks the order and thread it runs on, how
 * its results come back and what a throwing call does. The Recorder is built by the factory given
 * to the actor and notes the threads that build and destroy it. Each call gives a future, read
 * here by blocking in result() or by co_await in a coroutine.
 */
#include "AwaitTask.h"
#include "Support/Actor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <stdexcept>
#include <thread>
#include <vector>

using namespace vantel;
using vantel::test::await;

namespace {

struct Recorder {
    std::thread::id builtOn = std::this_thread::get_id();
    std::vector<int> calls;
    std::thread::id* destroyedOn = nullptr;
    ~Recorder() {
        // Writes through a pointer to the test's variable, since the Recorder itself is gone when
        // the test looks.
        if (destroyedOn) *destroyedOn = std::this_thread::get_id();
    }
};

}  // namespace

TEST(Actor, CallsRunInOrderOnOneWorkerThread) {
    std::thread::id destroyedOn;
    std::thread::id workerId;
    {
        Actor<Recorder> actor([&] {
            auto r = std::make_unique<Recorder>();
            r->destroyedOn = &destroyedOn;
            return r;
        });
        std::vector<QFuture<void>> pending;
        for (int i = 0; i < 100; ++i)
            pending.push_back(actor.call([i](Recorder& r) { r.calls.push_back(i); }));
        // Queued after the 100 numbered calls, so its result also waits for them; it returns
        // copies, so the test never reads the Recorder's own vector from another thread.
        auto snapshot = actor.call([](Recorder& r) { return std::pair(r.calls, r.builtOn); });
        const auto [calls, builtOn] = snapshot.result();
        ASSERT_EQ(calls.size(), 100u);
        for (int i = 0; i < 100; ++i) EXPECT_EQ(calls[static_cast<size_t>(i)], i);
        EXPECT_NE(builtOn, std::this_thread::get_id());
        workerId = builtOn;
    }
    EXPECT_EQ(destroyedOn, workerId);
}

TEST(Actor, ExceptionsReachTheCaller) {
    Actor<Recorder> actor([] { return std::make_unique<Recorder>(); });
    auto failing = actor.call([](Recorder&) -> int { throw std::runtime_error("store failed"); });
    EXPECT_THROW(failing.result(), std::runtime_error);
    EXPECT_EQ(actor.call([](Recorder&) { return 7; }).result(), 7);  // the actor goes on
}

TEST(Actor, ResultsCanBeAwaitedOnTheCallingThread) {
    Actor<Recorder> actor([] { return std::make_unique<Recorder>(); });
    const auto caller = std::this_thread::get_id();
    auto task = [&]() -> QCoro::Task<bool> {
        const int value = co_await actor.call([](Recorder&) { return 41; });
        co_return value == 41 && std::this_thread::get_id() == caller;
    };
    EXPECT_TRUE(await(task()));
}
