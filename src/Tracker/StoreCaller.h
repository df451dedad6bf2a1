// The one way the tracker model reaches the organizer store: each call runs on the
// store's own thread (its Actor in the application), one at a time in the order made,
// and hands its result or its exception back to the awaiting coroutine on the main
// thread. The store's protocols are synchronous; only the jobs posted here touch them.
#pragma once

#include "Notes/Chains/ApplicationServing.h"
#include "Notes/Chains/ApprovalServing.h"
#include "Support/Actor.h"

#include <QFuture>
#include <QPromise>

#include <QCoroFuture>
#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

namespace vantel {

// What a job is given: the tracker service, and the approval service when the store
// also serves it.
struct TrackerServices {
    ApplicationServing& applications;
    ApprovalServing* approvals;
};

class StoreCaller {
public:
    using Job = std::function<void(TrackerServices)>;

    virtual ~StoreCaller() = default;

    // Whether the store serves ApprovalServing besides ApplicationServing.
    virtual bool servesApprovals() const = 0;
    // Runs the job on the store's thread after every job posted earlier.
    virtual void post(Job job) = 0;

    // Runs `body(TrackerServices)` there and awaits it; rethrows what the body threw.
    template <typename Body>
    auto call(Body body) -> QCoro::Task<std::invoke_result_t<Body&, TrackerServices>> {
        using R = std::invoke_result_t<Body&, TrackerServices>;
        auto promise = std::make_shared<QPromise<R>>();
        QFuture<R> future = promise->future();
        promise->start();
        post([promise, body = std::move(body)](TrackerServices services) mutable {
            try {
                if constexpr (std::is_void_v<R>) {
                    body(services);
                } else {
                    promise->addResult(body(services));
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
            co_return co_await future;
        }
    }

    // A caller over a store hosted in an Actor; the actor must outlive the caller.
    template <typename Store>
    static std::unique_ptr<StoreCaller> over(Actor<Store>& actor);
};

template <typename Store>
class ActorStoreCaller final : public StoreCaller {
public:
    explicit ActorStoreCaller(Actor<Store>& actor) : actor_(actor) {}

    bool servesApprovals() const override { return std::is_base_of_v<ApprovalServing, Store>; }
    void post(Job job) override {
        actor_.call([job = std::move(job)](Store& store) {
            ApprovalServing* approvals = nullptr;
            if constexpr (std::is_base_of_v<ApprovalServing, Store>) approvals = &store;
            job(TrackerServices{store, approvals});
        });
    }

private:
    Actor<Store>& actor_;
};

template <typename Store>
std::unique_ptr<StoreCaller> StoreCaller::over(Actor<Store>& actor) {
    return std::make_unique<ActorStoreCaller<Store>>(actor);
}

}  // namespace vantel
