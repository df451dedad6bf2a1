// The ScanError a scan task ends with, or none when it gives a result. Catches inside
// the awaiting coroutine, so waitFor never sees an exception.
#pragma once

#include "Mail/ScanError.h"

#include <QCoroTask>

#include <optional>

namespace vantel::test {

template <typename T>
std::optional<ScanError> errorOf(QCoro::Task<T>&& task) {
    std::optional<ScanError> error;
    auto await = [](QCoro::Task<T> t, std::optional<ScanError>& out) -> QCoro::Task<> {
        try {
            (void)co_await t;
        } catch (const ScanError& e) {
            out = e;
        }
    };
    QCoro::waitFor(await(std::move(task), error));
    return error;
}

}  // namespace vantel::test
