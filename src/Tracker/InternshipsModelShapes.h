// The first two operation shapes of InternshipsModel, shared by its operation files.
// Internal to the model.
#pragma once

#include "Tracker/InternshipsModel.h"

namespace vantel {

// No result: without a store nothing happens; a failure raises actionFailed; then refresh.
template <typename Body>
QCoro::Task<void> InternshipsModel::noResult(Body body) {
    if (!store_) co_return;
    const Alive alive = alive_;
    bool failedCall = false;
    try {
        auto call = store_->call(std::move(body));
        co_await call;
    } catch (...) {
        failedCall = true;
    }
    if (!*alive) co_return;
    if (failedCall) setActionFailed(true);
    auto pass = refresh();
    co_await pass;
}

// Result: without a store none at once; a failure answers none; refresh either way.
template <typename Body>
QCoro::Task<std::optional<std::invoke_result_t<Body&, TrackerServices>>> InternshipsModel::withResult(
    Body body) {
    using R = std::invoke_result_t<Body&, TrackerServices>;
    if (!store_) co_return std::optional<R>();
    const Alive alive = alive_;
    std::optional<R> result;
    try {
        auto call = store_->call(std::move(body));
        result = co_await call;
    } catch (...) {
        result.reset();
    }
    if (!*alive) co_return result;
    auto pass = refresh();
    co_await pass;
    co_return result;
}

}  // namespace vantel
