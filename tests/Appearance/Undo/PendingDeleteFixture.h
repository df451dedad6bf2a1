// A PendingDelete over manual timers and a recording announcer, with actions that
// write what they did into `log`. Shared by the model's and the toast's tests.
#pragma once

#include "Appearance/Undo/PendingDelete.h"
#include "Doubles/ManualTimers.h"
#include "Doubles/RecordingAnnouncer.h"

#include <gtest/gtest.h>

#include <QFuture>
#include <QStringList>

#include <qcoro/qcorofuture.h>

namespace vantel::test {

struct PendingDeleteFixture : ::testing::Test {
    ManualTimers timers;
    RecordingAnnouncer announcer;
    PendingDelete deletes{announcer, timers};
    QStringList log;

    PendingDelete::Action record(const QString& what) {
        return [this, what]() -> QCoro::Task<void> {
            log << what;
            co_return;
        };
    }
    // An action that logs only once `done` has finished (a store call still running).
    PendingDelete::Action recordAfter(QFuture<void> done, const QString& what) {
        return [this, done, what]() -> QCoro::Task<void> {
            co_await done;
            log << what;
        };
    }
};

}  // namespace vantel::test
