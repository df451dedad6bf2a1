// The one way a model reaches a store that lives on its own thread: each call runs on
// the store's thread (its Actor in the application), one at a time in the order made,
// and hands its result or its exception back to the awaiting coroutine on the main
// thread. `Services` is what a job is given there: the store's protocols, by reference.
// The stores are synchronous; only the jobs posted here touch them.
#pragma once

#include "Support/Actor.h"

#include <QFuture>
#include <QPromise>

#include <QCoroFuture>
#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace vantel {

template <typename Services>
class ServiceCaller {
public:
    using Job = std::function<void(Services)>;

    virtual ~ServiceCaller() = default;

    // Runs the job on the store's thread after every job posted earlier.
    virtual void post(Job job) = 0;

    // Ends the way to the store before its owner tears the store down: a coroutine that
    // resumes later (a reload that was in flight) gets an error from its next call
    // instead of posting to a store that is gone. Main thread only.
    void close() { closed_ = true; }
    bool isClosed() const { return closed_; }

    // Runs `body(Services)` there and awaits it; rethrows what the body threw. The result is
    // moved to the caller, not copied out of a future: a list of 100,000 rows was held twice.
    template <typename Body>
    auto call(Body body) -> QCoro::Task<std::invoke_result_t<Body&, Services>> {
        using R = std::invoke_result_t<Body&, Services>;
        using Held = std::conditional_t<std::is_void_v<R>, std::monostate, std::optional<R>>;
        if (closed_) throw std::runtime_error("The store has closed.");
        auto promise = std::make_shared<QPromise<void>>();
        // Written before the promise finishes, read after the future has: never at once.
        auto result = std::make_shared<Held>();
        QFuture<void> future = promise->future();
        promise->start();
        post([promise, result, body = std::move(body)](Services services) mutable {
            try {
                if constexpr (std::is_void_v<R>) {
                    body(services);
                } else {
                    result->emplace(body(services));
                }
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        // Named before the await: see NoteStoreActor.cpp on g++ 12 and coroutine copies.
        // Resuming rethrows what the body threw.
        if constexpr (std::is_void_v<R>) {
            co_await future;
        } else {
            co_await future;
            // Finished without a throw: the body's result is there.
            co_return std::move(**result);
        }
    }

private:
    bool closed_ = false;
};

// A caller over a store hosted in an Actor, for services the store converts to (a
// reference to one of its bases). The actor must outlive the caller.
template <typename Services, typename Store>
class ActorServiceCaller final : public ServiceCaller<Services> {
public:
    explicit ActorServiceCaller(Actor<Store>& actor) : actor_(actor) {}

    void post(typename ServiceCaller<Services>::Job job) override {
        actor_.call([job = std::move(job)](Store& store) { job(store); });
    }

private:
    Actor<Store>& actor_;
};

}  // namespace vantel
