// Small helpers of the mail tests: running the event loop until something holds, and
// a gate that holds a fake reading until the test opens it.
#pragma once

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDeadlineTimer>
#include <QFuture>
#include <QPromise>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace vantel::test {

inline bool spinUntil(const std::function<bool()>& condition, int timeoutMs = 60000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// QCoro::waitFor for results that have no default value.
template <typename T>
T resultOf(QCoro::Task<T>& task) {
    std::optional<T> result;
    auto await = [](QCoro::Task<T>& t, std::optional<T>& out) -> QCoro::Task<> { out.emplace(co_await t); };
    QCoro::waitFor(await(task, result));
    return std::move(*result);
}

template <typename T>
T resultOf(QCoro::Task<T>&& task) {
    QCoro::Task<T> owned = std::move(task);
    return resultOf(owned);
}

class Gate {
public:
    Gate() { promise_->start(); }
    QFuture<void> future() const { return promise_->future(); }
    void open() {
        if (!promise_->future().isFinished()) promise_->finish();
    }

private:
    std::shared_ptr<QPromise<void>> promise_ = std::make_shared<QPromise<void>>();
};

}  // namespace vantel::test
