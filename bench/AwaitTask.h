// Runs a model's task to its end on the calling thread's event loop, as the GUI thread
// would, so a benchmark times the whole awaited operation.
#pragma once

#include <QEventLoop>

#include <QCoroTask>

namespace vantel {

inline void await(QCoro::Task<void> task) {
    bool done = false;
    QEventLoop loop;
    auto wrapper = [&]() -> QCoro::Task<void> {
        co_await task;
        done = true;
        loop.quit();
    };
    auto running = wrapper();
    if (!done) loop.exec();
}

}  // namespace vantel
