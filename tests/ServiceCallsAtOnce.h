// Service calls for model tests: each body runs at once, on this thread, and the future
// carries what it threw.
#pragma once

#include "Support/ServiceCalls.h"

#include <QPromise>

namespace vantel::test {

template <typename Service>
ServiceCalls<Service> atOnce(Service& service) {
    return [&service](std::function<void(Service&)> body) {
        QPromise<void> promise;
        promise.start();
        try {
            body(service);
        } catch (...) {
            promise.setException(std::current_exception());
        }
        promise.finish();
        return promise.future();
    };
}

}  // namespace vantel::test
