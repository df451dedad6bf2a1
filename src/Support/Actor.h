// Hosts one object on its own worker thread. Calls run one at a time, in the order
// they were made, and only on that thread; each returns a QFuture (co_await-able with
// QCoro) that carries the call's result or its exception. The object is built by the
// first call and destroyed on the worker thread when the actor ends, after every call
// already made has run.
#pragma once

#include <QFuture>
#include <QPromise>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

namespace vantel {

template <typename T>
class Actor {
public:
    explicit Actor(std::function<std::unique_ptr<T>()> factory) {
        enqueue([this, factory = std::move(factory)] { object_ = factory(); });
        worker_ = std::thread([this] { runLoop(); });
    }

    ~Actor() {
        enqueue([this] { object_.reset(); });
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        worker_.join();
    }

    Actor(const Actor&) = delete;
    Actor& operator=(const Actor&) = delete;

    // Runs `body(T&)` on the worker thread after every earlier call.
    template <typename Body>
    auto call(Body body) -> QFuture<std::invoke_result_t<Body&, T&>> {
        using R = std::invoke_result_t<Body&, T&>;
        auto promise = std::make_shared<QPromise<R>>();
        QFuture<R> future = promise->future();
        promise->start();  // a future of an unstarted promise is not waited for
        enqueue([this, promise, body = std::move(body)]() mutable {
            try {
                if constexpr (std::is_void_v<R>) {
                    body(*object_);
                } else {
                    promise->addResult(body(*object_));
                }
            } catch (...) {
                promise->setException(std::current_exception());
            }
            // Before the caller can resume, so it sees what the watch made of its call.
            if (afterEach_ && object_) afterEach_(*object_);
            promise->finish();
        });
        return future;
    }

    // Runs `watch(T&)` on the worker thread now and after each later call (before its
    // result is handed back), while the object exists: for seeing what a call changed
    // without each caller reporting it.
    void afterEachCall(std::function<void(T&)> watch) {
        enqueue([this, watch = std::move(watch)]() mutable {
            afterEach_ = std::move(watch);
            if (object_) afterEach_(*object_);
        });
    }

private:
    void enqueue(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

    void runLoop() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::unique_ptr<T> object_;
    std::function<void(T&)> afterEach_;  // worker thread only
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace vantel
