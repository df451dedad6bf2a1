// Answers one reading of the mail client within a time limit. Never throws: every
// ending is a RunnerOutcome. A reader program (ProcessScriptRunner) is given the
// reading's request on its standard input; a client that reads in process answers the
// typed reading itself. Models hold this interface so tests can give another
// implementation.
#pragma once

#include "Mail/MailReading.h"
#include "Mail/RunnerOutcome.h"

#include <QCoroTask>

#include <chrono>

namespace vantel {

class ScriptRunner {
public:
    virtual ~ScriptRunner() = default;
    virtual QCoro::Task<RunnerOutcome> run(QString script, std::chrono::nanoseconds deadline) = 0;
    virtual QCoro::Task<RunnerOutcome> read(MailReading reading, std::chrono::nanoseconds deadline) {
        return run(std::move(reading.request), deadline);
    }
};

}  // namespace vantel
