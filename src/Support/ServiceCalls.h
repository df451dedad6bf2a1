// How the models reach an organiser service: each body runs on the service's own thread
// (the organizer store's actor in the application) and the future finishes when it has
// run, carrying what it threw. Bodies run one at a time, in the order given.
#pragma once

#include <QFuture>

#include <QCoroFuture>
#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace vantel {

template <typename Service>
using ServiceCalls = std::function<QFuture<void>(std::function<void(Service&)>)>;

// Runs `body(Service&)` through `calls` and answers its result; throws what it threw.
template <typename Service, typename Body>
auto askService(ServiceCalls<Service> calls, Body body)
    -> QCoro::Task<std::invoke_result_t<Body&, Service&>> {
    using Result = std::invoke_result_t<Body&, Service&>;
    auto result = std::make_shared<std::optional<Result>>();
    QFuture<void> running =
        calls([result, body](Service& service) mutable { result->emplace(body(service)); });
    co_await running;
    co_return std::move(**result);
}

}  // namespace vantel
