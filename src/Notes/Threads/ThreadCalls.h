// How the models reach the company-thread service: each body runs on the service's own
// thread (the organizer store's actor in the application) and the future finishes when
// it has run, carrying what it threw. Bodies run one at a time, in the order given.
#pragma once

#include "Notes/Chains/ThreadServing.h"

#include <QFuture>

#include <functional>

namespace vantel {

using ThreadCalls = std::function<QFuture<void>(std::function<void(ThreadServing&)>)>;

}  // namespace vantel
