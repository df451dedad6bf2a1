// Ending an environment in a test the way the running app's event loop sees it end.
#pragma once

#include "App/Environment/AppEnvironment.h"

#include <QCoreApplication>
#include <QEvent>

#include <memory>

namespace vantel::test {

// Ends the environment, then delivers what its stores answered meanwhile. The launch's
// loads await those answers on the main thread; once the environment and its store
// threads are gone every answer has been posted, and each load, resumed, sees its model
// gone and ends. A test that ended right after the launch without this leaked the loads
// still waiting when the store answered late.
inline void endEnvironment(std::unique_ptr<AppEnvironment>& environment) {
    environment.reset();
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace vantel::test
