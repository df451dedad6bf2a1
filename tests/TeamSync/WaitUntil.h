// Turns the event loop until a condition holds, with a limit far beyond any pass.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <chrono>

namespace vantel::test {

// False when `done` never held within the limit.
template <typename Condition>
bool waitUntil(Condition done) {
    QDeadlineTimer limit(std::chrono::seconds(60));
    while (!done()) {
        if (limit.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

}  // namespace vantel::test
